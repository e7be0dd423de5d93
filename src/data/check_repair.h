// `billhour check` and `billhour repair`: the way back from a damaged file.
//
// check reads both data files as a reading command does (beside a running
// program, writing nothing), lists every damaged record by number and says
// whether each key file matches its data. Exit 0: no damage; 3: damage
// found or a file could not be read; 1: no BillHour files in the folder.
//
// repair refuses while the files are in use (exit 1, nothing written).
// For each data file found damaged it writes a new file holding every
// readable record at its record number (a lost record's number stays
// used, as a deleted record, so no number can come to name another
// record), keeps the damaged original beside it under a dated name
// (never deleted or overwritten), puts the new file in its place and
// builds its key; it prints what was lost. A damaged or stale key file
// alone is rebuilt. Exit 0: done (or nothing to repair); 3: a fault.
#ifndef BILLHOUR_DATA_CHECK_REPAIR_H_
#define BILLHOUR_DATA_CHECK_REPAIR_H_

#include <cstdio>
#include <ctime>
#include <string>

#include "data/file_system.h"

namespace billhour {

// `dir` is the data folder; `now` dates the names of kept originals.
int RunCheck(FileSystem& fs, const std::string& dir, FILE* out, FILE* err);
int RunRepair(FileSystem& fs, const std::string& dir, std::time_t now,
              FILE* out, FILE* err);

// The same on the real file system, with damage found while reading ending
// the command (exit 3). For the app's command dispatch.
int RunCheckCommand(const std::string& dir);
int RunRepairCommand(const std::string& dir);

// One line for standard error when the program stops on a damaged file.
std::string DamageAdvice(const std::string& dir);

}  // namespace billhour

#endif  // BILLHOUR_DATA_CHECK_REPAIR_H_
