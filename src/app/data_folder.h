// The data folder: where the program and every command keep LOG.DAT,
// CLIENT.DAT and their keys, and where printed reports go (BILLHOUR.PRN)
// when BILLHOUR_PRINTER is unset.
//
// It is named by `--dir DIR` before the command, else by BILLHOUR_DIR when
// that is set and not empty, else it is the current directory. The folder
// must exist: BillHour never creates it, so a mistyped name stops with a
// message instead of starting a new, empty log somewhere unexpected.
#ifndef BILLHOUR_APP_DATA_FOLDER_H_
#define BILLHOUR_APP_DATA_FOLDER_H_

#include <string>

namespace billhour {

// `dir_option`: the value of --dir, null when not given; `environment`:
// the value of BILLHOUR_DIR, null when unset. True with the folder in
// *dir ("." for the current directory); false with the reason in *why,
// for a folder that does not exist or cannot be used.
bool ResolveDataFolder(const char* dir_option, const char* environment,
                       std::string* dir, std::string* why);

}  // namespace billhour

#endif  // BILLHOUR_APP_DATA_FOLDER_H_
