// A fresh folder for one test, removed with everything in it at the end of
// its scope.
//
// The folder is made under $TMPDIR (else /tmp), or under a parent the test
// names: DiskParent() for tests of what reaches the disk, since /tmp may be
// held in memory. A folder that cannot be made throws, so a test never runs
// in a folder it does not own.
#ifndef BILLHOUR_TESTING_TEMP_DIR_H_
#define BILLHOUR_TESTING_TEMP_DIR_H_

#include <string>
#include <string_view>

namespace billhour {

class TempDir {
 public:
  TempDir();
  explicit TempDir(const std::string& parent);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // /var/tmp where there is one (a disk), else /tmp.
  static std::string DiskParent();

  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string File(std::string_view name) const;
  // The whole content of a file in it ("" when missing).
  std::string Read(std::string_view name) const;

 private:
  std::string path_;
};

}  // namespace billhour

#endif  // BILLHOUR_TESTING_TEMP_DIR_H_
