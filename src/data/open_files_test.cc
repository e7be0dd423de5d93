// Opening the data files at start: create, rebuild, and the stop paths.
#include "data/open_files.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/storage.h"
#include "testing/mem_fs.h"

namespace billhour {
namespace {

// Records what G_OPENFILES shows. The Program Stop box "continues" a few
// times and then quits, as the user pressing Enter and then Esc would.
class RecordingUi : public OpenFilesUi {
 public:
  struct Quit {};
  void OverrideColour(int fg, int bg) override { colours = {fg, bg}; }
  void WriteText(int row, int col, const std::string& text) override {
    lines.push_back(std::to_string(row) + ":" + std::to_string(col) + " " +
                    std::to_string(colours.first) + "/" +
                    std::to_string(colours.second) + " [" + Trim(text) + "]");
  }
  void ClearScreen() override { lines.push_back("clear"); }
  void ProgramStop(const std::string& message) override {
    stops.push_back(message);
    if (static_cast<int>(stops.size()) > enters_before_quit) throw Quit{};
  }
  static std::string Trim(const std::string& s) {
    size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
  }

  std::pair<int, int> colours{7, 0};
  std::vector<std::string> lines;
  std::vector<std::string> stops;
  int enters_before_quit = 2;
};

class OpenFilesTest : public ::testing::Test {
 public:
  // Runs G_OPENFILES on fresh file objects; true when it returned.
  bool Run() {
    LogFile log(*fs, errors, "d");
    ClientFile client(*fs, errors, "d");
    try {
      G_OPENFILES(log, client, ui, errors);
    } catch (const RecordingUi::Quit&) {
      return false;
    }
    return log.IsOpen() && client.IsOpen();
  }
  void MakeFiles() {
    RecordingUi quiet;
    LogFile log(*fs, errors, "d");
    ClientFile client(*fs, errors, "d");
    G_OPENFILES(log, client, quiet, errors);
    client.buffer().id = "AC";
    ASSERT_TRUE(client.Add());
  }

  std::unique_ptr<MemFileSystem> fs = std::make_unique<MemFileSystem>();
  ErrorState errors;
  RecordingUi ui;
  std::unique_ptr<LogFile> holder;
};

TEST_F(OpenFilesTest, EmptyFolderCreatesBothFiles) {
  EXPECT_TRUE(Run());
  EXPECT_EQ(ui.lines, (std::vector<std::string>{
                          "25:1 7/0 [OPENING FILE: LOG.DAT]",
                          "25:1 7/0 [OPENING FILE: CLIENT.DAT]", "clear"}));
  EXPECT_TRUE(fs->Exists("d/LOG.DAT"));
  EXPECT_TRUE(fs->Exists("d/CLIENT.DAT"));
  EXPECT_TRUE(ui.stops.empty());
}

TEST_F(OpenFilesTest, StatusLineIsCentredIn80Columns) {
  // 22 characters: 29 blanks before (an odd spare blank on the left).
  EXPECT_EQ(CentreIn80("OPENING FILE: LOG.DAT"),
            std::string(30, ' ') + "OPENING FILE: LOG.DAT" +
                std::string(29, ' '));
  EXPECT_EQ(CentreIn80("OPENING FILE: CLIENT.DAT").find('O'), 28u);
}

TEST_F(OpenFilesTest, MissingKeyIsRebuiltWithItsStatusLine) {
  MakeFiles();
  fs->Remove("d/CLIENT.KEY");
  EXPECT_TRUE(Run());
  EXPECT_EQ(ui.lines,
            (std::vector<std::string>{
                "25:1 7/0 [OPENING FILE: LOG.DAT]",
                "25:1 7/0 [OPENING FILE: CLIENT.DAT]",
                "25:1 0/7 [REBUILDING KEY FILES FOR CLIENT.DAT]",
                "25:1 7/0 []", "clear"}));
  ClientFile client(*fs, errors, "d");
  ASSERT_TRUE(client.Open());
  client.buffer().id = "ac";
  EXPECT_TRUE(client.GetByKey());
}

// The stop message names the file without padding, so the error text is
// inside the 46 characters the box shows; Enter shows it again.
TEST_F(OpenFilesTest, StopMessagesNameTheFileAndTheError) {
  struct Case {
    const char* name;
    std::function<void(OpenFilesTest*)> setup;
    const char* message;
  } cases[] = {
      {"in use",
       [](OpenFilesTest* t) {
         t->MakeFiles();
         t->holder = std::make_unique<LogFile>(*t->fs, t->errors, "d");
         ASSERT_TRUE(t->holder->Open());
       },
       "Cannot Open LOG.DAT - Error: FILE IN USE"},
      {"create on a read-only medium",
       [](OpenFilesTest* t) { t->fs->SetReadOnly(true); },
       "Cannot Create LOG.DAT - Error: READ ONLY"},

  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs = std::make_unique<MemFileSystem>();
    holder.reset();
    ui = RecordingUi();
    c.setup(this);
    const std::string before = fs->Contents("d/LOG.DAT");
    EXPECT_FALSE(Run());
    EXPECT_EQ(ui.stops, std::vector<std::string>(3, c.message));
    EXPECT_TRUE(fs->Contents("d/LOG.DAT") == before);  // nothing written
    holder.reset();
  }
}

}  // namespace
}  // namespace billhour
