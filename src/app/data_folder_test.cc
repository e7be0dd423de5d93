// Which folder the program and the commands use.
#include "app/data_folder.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "gtest/gtest.h"
#include "testing/temp_dir.h"

namespace billhour {
namespace {

namespace fs = std::filesystem;

// Each case runs ResolveDataFolder with --dir and BILLHOUR_DIR each absent or given, inside a
// temporary root that holds the folders a and "b b" and a plain file.
TEST(DataFolderTest, OptionThenEnvironmentThenTheCurrentDirectory) {
  TempDir tmp;
  const std::string root = tmp.path();
  // b holds a space, which shows that the path is used whole, with no splitting.
  const std::string a = root + "/a", b = root + "/b b";
  fs::create_directory(a);
  fs::create_directory(b);
  std::ofstream(root + "/file") << "x";

  const std::optional<std::string> none;
  struct Case {
    std::optional<std::string> option;       // --dir
    std::optional<std::string> environment;  // BILLHOUR_DIR
    // An empty dir marks a case that must fail; only the success flag and why are then compared.
    std::string dir;                         // "" when refused
    std::string why;
  } cases[] = {
      {none, none, ".", ""},
      {none, "", ".", ""},  // set but empty: as unset
      {none, b, b, ""},
      {a, b, a, ""},
      {a, none, a, ""},
      {root + "/missing", b, "",
       "the data folder " + root + "/missing (--dir) does not exist; "
       "BillHour does not create it: make it with mkdir first, or name the "
       "folder that holds your log"},
      {none, root + "/missing", "",
       "the data folder " + root + "/missing (BILLHOUR_DIR) does not exist; "
       "BillHour does not create it: make it with mkdir first, or name the "
       "folder that holds your log"},
      {root + "/file", none, "",
       "the data folder " + root + "/file (--dir) is not a folder"},
      {root + "/file/x", none, "",
       "cannot use the data folder " + root + "/file/x (--dir): Not a "
       "directory"},
  };
  for (const Case& c : cases) {
    // Failures are labelled by the option and environment, with "-" for an absent one.
    SCOPED_TRACE(c.option.value_or("-") + " / " + c.environment.value_or("-"));
    std::string dir, why;
    const bool ok =
        ResolveDataFolder(c.option ? c.option->c_str() : nullptr,
                          c.environment ? c.environment->c_str() : nullptr,
                          &dir, &why);
    // The root/file/x case goes through a plain file, so stat itself fails and the strerror text
    // is expected, not the not-a-folder message.
    EXPECT_EQ(ok, !c.dir.empty());
    if (ok) {
      EXPECT_EQ(dir, c.dir);
    }
    // why is compared on success too, so a success must leave it empty.
    EXPECT_EQ(why, c.why);
  }
  // Nothing was created on the way.
  EXPECT_FALSE(fs::exists(root + "/missing"));
}

}  // namespace
}  // namespace billhour
