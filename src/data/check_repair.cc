/*
 * Runs the check and repair commands over the entries and clients data files and their key files.
 * RunCheck surveys each file with CheckOne, prints what it found to `out`, and turns the findings
 * into an exit code. RunRepair first takes the lock on every existing data file, then RepairOne
 * writes a repaired copy of each damaged file, links the original aside under a stamped name,
 * renames the copy into place and rebuilds the key. Each file's lock is held until just before its
 * key rebuild opens it. The command entry points install a fatal handler that prints the message
 * and exits with the fault code.
 */
#include "data/check_repair.h"

#include <errno.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "data/exit_codes.h"
#include "data/open_files.h"
#include "data/storage.h"

namespace billhour {
namespace {

template <class R>
const char* Noun() {
  return std::is_same_v<R, LogRecord> ? "entries" : "clients";
}

const char* KeyStateText(KeyState k) {
  switch (k) {
    case KeyState::kCurrent:
      return "matches its data file";
    case KeyState::kStale:
      return "out of date (after a crash, or while BillHour runs); rebuilt at "
             "the next start";
    case KeyState::kMissing:
      return "missing; rebuilt at the next start";
    case KeyState::kDamaged:
      return "DAMAGED; rebuilt at the next start";
    case KeyState::kUnreadable:
      return "CANNOT BE READ";
    case KeyState::kDisagrees:
      return "DOES NOT MATCH its data file";
  }
  return "";
}

// Stale and missing keys, which the texts above say are rebuilt at the next start, do not count as
// damage.
bool KeyIsDamage(KeyState k) {
  return k == KeyState::kDamaged || k == KeyState::kUnreadable ||
         k == KeyState::kDisagrees;
}

// "133-164, 200" from sorted record numbers.
std::string Ranges(const std::vector<DamagedRecord>& damaged) {
  std::string out;
  // Sorted numbers 133, 134, 135, 200 give "133-135, 200": j walks to the end of each consecutive
  // run. A repeated number breaks the run and is listed again.
  for (size_t i = 0; i < damaged.size();) {
    size_t j = i;
    while (j + 1 < damaged.size() && damaged[j + 1].recno == damaged[j].recno + 1) ++j;
    if (!out.empty()) out += ", ";
    out += std::to_string(damaged[i].recno);
    if (j > i) out += "-" + std::to_string(damaged[j].recno);
    i = j + 1;
  }
  return out;
}

// What check found in one data file and its key.
struct Finding {
  bool present = false;
  bool unreadable = false;
  bool data_damaged = false;
  bool key_damaged = false;
  KeyState key = KeyState::kMissing;
};

template <class R>
Finding CheckOne(FileSystem& fs, const std::string& dir, FILE* out) {
  Finding f;
  ErrorState errors;
  RecordFile<R> file(fs, errors, dir);
  const char* name = RecordFile<R>::FileName();
  const char* key_name = RecordFile<R>::KeyFileName();
  // A file that is not found counts as absent; any other open failure counts as present and
  // unreadable, and the survey is skipped.
  if (!file.OpenForReading()) {
    if (errors.code == err::kFileNotFound) {
      std::fprintf(out, "%s: not found\n", name);
      return f;
    }
    f.present = f.unreadable = true;
    std::fprintf(out, "%s: CANNOT BE READ: %s\n", name, errors.text.c_str());
    return f;
  }
  f.present = true;
  const FileSurvey& s = file.Survey();
  if (s.header_damaged)
    std::fprintf(out, "%s: HEADER DAMAGED; records found by their own numbers\n", name);
  std::fprintf(out, "%s: %u record numbers in use: %u %s, %u deleted\n", name,
               s.extent, s.live, Noun<R>(), s.deleted);
  for (const DamagedRecord& d : s.damaged)
    std::fprintf(out, "%s: record %u DAMAGED (%s)\n", name, d.recno, d.why.c_str());
  f.data_damaged = s.header_damaged || !s.damaged.empty();
  if (f.data_damaged) {
    std::fprintf(out, "%s: %zu damaged %s\n", name, s.damaged.size(),
                 s.damaged.size() == 1 ? "record" : "records");
  } else {
    std::fprintf(out, "%s: no damage\n", name);
  }
  f.key = file.CheckKeyFile();
  // Key damage is counted only beside a sound data file; with damaged data the file is already
  // reported and its key is expected not to match.
  f.key_damaged = KeyIsDamage(f.key) && !f.data_damaged;
  // With damaged data a disagreeing key gets its own explanation rather than the DOES NOT MATCH
  // text.
  if (f.data_damaged && f.key == KeyState::kDisagrees) {
    std::fprintf(out, "%s: lists the records as they were before the damage\n",
                 key_name);
  } else {
    std::fprintf(out, "%s: %s\n", key_name, KeyStateText(f.key));
  }
  return f;
}

// Takes the lock on an existing data file, as the program does, without
// reading it: held while repair works. 0, ENOENT, EWOULDBLOCK or errno.
int LockData(FileSystem& fs, const std::string& path, std::unique_ptr<File>* f) {
  // The file stays open in `*f`, so the lock lasts until the caller resets the pointer.
  if (int e = fs.Open(path, OpenMode::kRead, f)) return e;
  return (*f)->TryLock();
}

// A name for the kept original that exists nowhere yet, made by link()
// so that nothing is ever overwritten: NAME.damaged-YYYYMMDD-HHMMSS[-n].
int KeepAside(FileSystem& fs, const std::string& path, std::time_t now,
              std::string* kept) {
  std::tm tm{};
  localtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
  // Starting at EEXIST makes the loop run once. The first try has no suffix, later ones add "-2"
  // up to "-99"; the loop stops at the first link that does not fail with EEXIST, so EEXIST comes
  // back when all 99 names are taken.
  int e = EEXIST;
  for (int n = 1; n < 100 && e == EEXIST; ++n) {
    *kept = path + ".damaged-" + stamp + (n > 1 ? "-" + std::to_string(n) : "");
    e = fs.Link(path, *kept);
  }
  return e;
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

template <class R>
bool RepairOne(FileSystem& fs, const std::string& dir, std::time_t now,
               std::unique_ptr<File>& lock, FILE* out, FILE* err) {
  ErrorState errors;
  const char* name = RecordFile<R>::FileName();
  const std::string path = JoinPath(dir, name);
  const std::string key_path = JoinPath(dir, RecordFile<R>::KeyFileName());
  RecordFile<R> file(fs, errors, dir);
  // A missing data file needs no repair and counts as success.
  if (!file.OpenForReading()) {
    if (errors.code == err::kFileNotFound) return true;
    std::fprintf(err, "billhour repair: cannot read %s: %s\n", name, errors.text.c_str());
    return false;
  }
  const FileSurvey s = file.Survey();
  const KeyState key = file.CheckKeyFile();
  const bool damaged = s.header_damaged || !s.damaged.empty();
  // Sound data with a current key ends here; sound data with any other key state skips the copy
  // and goes straight to the key rebuild.
  if (!damaged) {
    file.Close();
    if (key == KeyState::kCurrent) {
      std::fprintf(out, "%s: no damage; nothing to repair\n", name);
      return true;
    }
  } else {
    std::string fresh;
    // The repaired copy is written before anything at `path` changes, so a failure here leaves
    // both files as they were.
    if (!file.SaveRepairedCopy(&fresh)) {
      std::fprintf(err, "billhour repair: cannot write the repaired %s: %s; "
                        "nothing changed\n", name, errors.text.c_str());
      return false;
    }
    file.Close();
    std::string kept;
    // The original is linked aside before the rename replaces `path`, and the directory is synced
    // after each step, so the original stays reachable under the kept name. Any failure removes
    // the fresh copy.
    int e = KeepAside(fs, path, now, &kept);
    if (e == 0) e = fs.SyncDir(dir);
    if (e == 0) e = fs.Rename(fresh, path);
    if (e == 0) e = fs.SyncDir(dir);
    if (e != 0) {
      fs.Remove(fresh);
      std::fprintf(err, "billhour repair: cannot put the repaired %s in place: "
                        "%s; %s is unchanged\n", name, std::strerror(e), name);
      return false;
    }
    std::fprintf(out, "%s: the damaged file is kept as %s\n", name, BaseName(kept).c_str());
    std::fprintf(out, "%s: %u %s kept at their record numbers\n", name, s.live, Noun<R>());
    if (!s.damaged.empty()) {
      std::fprintf(out, "%s: LOST %zu damaged %s: %s\n", name, s.damaged.size(),
                   s.damaged.size() == 1 ? "record" : "records", Ranges(s.damaged).c_str());
    }
    if (s.header_damaged)
      std::fprintf(out, "%s: the header was damaged; records that lay after the "
                        "last readable one cannot be known\n", name);
    // The old key belongs with the kept original.
    std::string kept_key;
    // The old key is removed only when its link aside succeeded; otherwise it stays at key_path.
    if (KeepAside(fs, key_path, now, &kept_key) == 0) fs.Remove(key_path);
  }
  // The key, built from the records and written at close. The lock on the
  // file found at the start goes first: it would refuse this open.
  lock.reset();
  RecordFile<R> fixed(fs, errors, dir);
  bool ok = MakeReady(fixed, errors, {.create_missing = false}).ok;
  if (ok) fixed.Close();
  // An error recorded during Close also fails the repair, since `errors` is checked after it.
  if (!ok || errors.code != 0) {
    std::fprintf(err, "billhour repair: cannot build the key of %s: %s\n", name,
                 errors.text.c_str());
    return false;
  }
  std::fprintf(out, "%s: key rebuilt\n", RecordFile<R>::KeyFileName());
  return true;
}

}  // namespace

std::string DamageAdvice(const std::string& dir) {
  // The --dir option is left out for "." or an empty dir; dir "data" gives "'billhour --dir data
  // check'".
  const std::string where = dir == "." || dir.empty() ? "" : " --dir " + dir;
  return "billhour: a data file is damaged; 'billhour" + where +
         " check' lists the damaged records and 'billhour" + where +
         " repair' keeps every readable one (README: When a file is damaged)";
}

int RunCheck(FileSystem& fs, const std::string& dir, FILE* out, FILE* err) {
  // Both files are checked and printed before any verdict, and `out` is flushed so the findings
  // come before the message on `err`.
  const Finding log = CheckOne<LogRecord>(fs, dir, out);
  const Finding client = CheckOne<ClientRecord>(fs, dir, out);
  std::fflush(out);
  // Neither data file present, not even unreadable, is bad input rather than damage.
  if (!log.present && !client.present) {
    std::fprintf(err, "billhour check: no BillHour files in %s\n", dir.c_str());
    return kExitBadInput;
  }
  const bool damage = log.unreadable || client.unreadable || log.data_damaged ||
                      client.data_damaged || log.key_damaged || client.key_damaged;
  if (!damage) {
    std::fprintf(out, "billhour check: no damage found\n");
    return kExitDone;
  }
  std::fprintf(err, "billhour check: damage found; 'billhour repair' keeps every "
                    "readable record (README: When a file is damaged)\n");
  return kExitFault;
}

int RunRepair(FileSystem& fs, const std::string& dir, std::time_t now, FILE* out,
              FILE* err) {
  // Both locks first: a running program, or another command, keeps its
  // files; nothing is written unless both are free.
  std::unique_ptr<File> locks[2];
  const char* names[2] = {LogFile::FileName(), ClientFile::FileName()};
  int present = 0;
  for (int i = 0; i < 2; ++i) {
    // A missing file is skipped; a lock held elsewhere stops the command as bad input and any
    // other open error as a fault, before anything is written.
    const int e = LockData(fs, JoinPath(dir, names[i]), &locks[i]);
    if (e == ENOENT) continue;
    if (e == EWOULDBLOCK) {
      std::fprintf(err, "billhour repair: %s is in use: BillHour (or another "
                        "billhour command) is working in this folder; nothing "
                        "written\n", names[i]);
      return kExitBadInput;
    }
    if (e != 0) {
      std::fprintf(err, "billhour repair: cannot open %s: %s; nothing written\n",
                   names[i], std::strerror(e));
      return kExitFault;
    }
    ++present;
  }
  if (present == 0) {
    std::fprintf(err, "billhour repair: no BillHour files in %s\n", dir.c_str());
    return kExitBadInput;
  }
  // The client repair runs even after the log repair fails, because RepairOne is called before `&&
  // ok` is evaluated.
  bool ok = RepairOne<LogRecord>(fs, dir, now, locks[0], out, err);
  ok = RepairOne<ClientRecord>(fs, dir, now, locks[1], out, err) && ok;
  std::fflush(out);
  return ok ? kExitDone : kExitFault;
}

namespace {

void InstallCommandFatal() {
  // std::_Exit skips stdio flushing, so stderr is flushed by hand before leaving with the fault
  // code.
  SetFatalHandler([](const std::string& message) {
    std::fprintf(stderr, "billhour: %s\n", message.c_str());
    std::fflush(stderr);
    std::_Exit(kExitFault);
  });
}

}  // namespace

int RunCheckCommand(const std::string& dir) {
  InstallCommandFatal();
  PosixFileSystem fs;
  return RunCheck(fs, dir, stdout, stderr);
}

int RunRepairCommand(const std::string& dir) {
  InstallCommandFatal();
  PosixFileSystem fs;
  // The current time stamps the names under which damaged originals and old keys are kept.
  return RunRepair(fs, dir, std::time(nullptr), stdout, stderr);
}

}  // namespace billhour
