/*
 * Chooses the data folder from --dir, then from a non-empty BILLHOUR_DIR, else ".". Only a named
 * folder is checked with stat, and a failure message in *why names where the folder came from.
 */
#include "app/data_folder.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace billhour {

bool ResolveDataFolder(const char* dir_option, const char* environment,
                       std::string* dir, std::string* why) {
  std::string from;
  if (dir_option != nullptr) {
    *dir = dir_option;
    from = "--dir";
  } else if (environment != nullptr && *environment != '\0') {
    *dir = environment;
    from = "BILLHOUR_DIR";
  } else {
    // "." is returned without stat: the current directory is used as it is.
    dir->assign(1, '.');
    return true;
  }
  struct stat st;
  if (stat(dir->c_str(), &st) != 0) {
    // A missing folder gets the advice to create it with mkdir. Other errors, such as ENOTDIR for
    // a path through a plain file, report strerror.
    if (errno == ENOENT) {
      *why = "the data folder " + *dir + " (" + from +
             ") does not exist; BillHour does not create it: make it with "
             "mkdir first, or name the folder that holds your log";
    } else {
      *why = "cannot use the data folder " + *dir + " (" + from +
             "): " + std::strerror(errno);
    }
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    *why = "the data folder " + *dir + " (" + from + ") is not a folder";
    return false;
  }
  return true;
}

}  // namespace billhour
