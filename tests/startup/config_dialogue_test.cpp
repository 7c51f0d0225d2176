#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>

#include "console/failure.h"
#include "console/text.h"
#include "startup/startup.h"
#include "startup_fixtures.h"
#include "support/fakes.h"

namespace quaymark {
namespace {

using testing::FakeConsole;
using testing::KeysExhausted;
using testing::RowGlyphs;

const std::string kPrompts[] = {
    "Is your system C)olor or M)onochrome:",
    "Default Communications Port (1 to 8):",
    "Default Communications Speed (300 to 4000000):",
    "Do you want sound? [Y/N]: ",
    "Automatic Quit after Send/Receive? [Y)es/N)o/A)sk]: ",
};

// Row 18 as it looks while question `index` waits for its answer.
std::string Asking(int index) { return FitTo("    " + kPrompts[index], 80); }

class ConfigDialogueTest : public ::testing::Test {
 protected:
  void SetUp() override { state.ConfigDir = dir.Prefix(); }

  void Answer(const std::vector<std::string>& answers) {
    for (const auto& answer : answers) fake.keys.TypeLine(answer);
  }
  // Runs the dialogue until the scripted answers run out.
  void RunUntilKeysRunOut() { EXPECT_THROW(ConfigDialogue(fake.console, state), KeysExhausted); }

  testing::TempDir dir;
  FakeConsole fake;
  ProgramState state;
};

TEST_F(ConfigDialogueTest, WritesTheAcceptedAnswersAsFiveCrLfLines) {
  struct Case {
    std::vector<std::string> answers;
    std::string file;
  } cases[] = {
      {{"c", "2", "2400", "y", "a"}, "C\r\n2\r\n2400\r\nY\r\nA\r\n"},
      {{" m ", "8", "", "n", "y"}, "M\r\n8\r\n\r\nN\r\nY\r\n"},
      {{"\"c\"", "\"1\"", "00", "N", "n"}, "C\r\n1\r\n00\r\nN\r\nN\r\n"},
  };
  for (const auto& c : cases) {
    FakeConsole run;
    for (const auto& answer : c.answers) run.keys.TypeLine(answer);
    ConfigDialogue(run.console, state);
    EXPECT_EQ(dir.ReadFile("quaymark.cfg"), c.file);
    EXPECT_TRUE(run.speaker.sounds.empty());
    EXPECT_EQ(run.screen.Attribute(), 0x07);
  }
}

// Without a protocol table the first Send would end the program: the last
// words say how to start from the demo's; with one, nothing is added.
TEST_F(ConfigDialogueTest, WithoutAProtocolTableTellsHowToStartFromTheDemos) {
  for (const char* table : {"", "empty", "one record"}) {
    SCOPED_TRACE(table);
    if (std::string(table) == "empty") dir.WriteFile("proto.cfg", "");
    if (std::string(table) == "one record") dir.WriteFile("proto.cfg", std::string(192, ' '));
    FakeConsole run;
    for (const char* answer : {"m", "1", "2400", "n", "n"}) run.keys.TypeLine(answer);
    ConfigDialogue(run.console, state);
    const bool told = std::string(table) != "one record";
    EXPECT_EQ(TrimRight(run.screen.RowText(19)),
              told ? "No protocol table yet. To start from the demo's, copy its proto.cfg, in" : "");
    EXPECT_EQ(TrimRight(run.screen.RowText(20)),
              told ? "share/quaymark/examples of the install (man quaymark), beside quaymark.cfg." : "");
  }
}

TEST_F(ConfigDialogueTest, RefusesAnUnusableAnswerWithABeepAndAsksAgainOnRow18) {
  const std::vector<std::string> good = {"c", "2", "2400", "y", "a"};
  struct Case {
    int question;
    std::string answer;
    bool accepted;
  } cases[] = {
      {0, "x", false},   {0, "CM", false}, {1, "1", true},     {1, "8", true},    {1, "9", false},    {1, "0", false},
      {1, "12", false},  {1, "x", false},  {1, "", false},     {2, "2400", true}, {2, "19200", true}, {2, "600", true},
      {2, "00", true},   {2, "", true},    {2, "38400", true}, {2, "110", false}, {3, "n", true},     {3, "a", false},
      {3, "yes", false}, {4, "a", true},   {4, "q", false},
  };
  for (const auto& c : cases) {
    FakeConsole run;
    for (int i = 0; i < c.question; ++i) run.keys.TypeLine(good[i]);
    run.keys.TypeLine(c.answer);
    const std::string label = "question " + std::to_string(c.question + 1) + " answer \"" + c.answer + "\"";
    if (c.accepted && c.question == 4) {
      ConfigDialogue(run.console, state);
      continue;
    }
    EXPECT_THROW(ConfigDialogue(run.console, state), KeysExhausted) << label;
    const int asking = c.accepted ? c.question + 1 : c.question;
    // The refused answer is blanked away and the prompt waits at row 18.
    EXPECT_EQ(RowGlyphs(run.screen, 18), Asking(asking)) << label;
    EXPECT_EQ(run.screen.Row(), 18) << label;
    EXPECT_EQ(run.screen.Column(), 5 + static_cast<int>(kPrompts[asking].size())) << label;
    EXPECT_EQ(run.speaker.sounds, c.accepted ? std::vector<std::string>{} : std::vector<std::string>{"beep"}) << label;
  }
}

TEST_F(ConfigDialogueTest, ASecondItemIsRefusedByRedoFromStartNotByABeep) {
  Answer({"C,M", "c"});
  RunUntilKeysRunOut();
  EXPECT_EQ(RowGlyphs(fake.screen, 19), FitTo("Redo from start", 80));
  EXPECT_EQ(RowGlyphs(fake.screen, 20), FitTo(kPrompts[0] + "c", 80));
  EXPECT_EQ(RowGlyphs(fake.screen, 18), Asking(1));
  EXPECT_TRUE(fake.speaker.sounds.empty());
}

TEST_F(ConfigDialogueTest, LeavesTheLastQuestionAndAnswerOnRow18) {
  dir.WriteFile("proto.cfg", std::string(192, ' '));  // with a table nothing follows the answer
  Answer({"m", "3", "1200", "n", "n"});
  ConfigDialogue(fake.console, state);
  EXPECT_EQ(RowGlyphs(fake.screen, 18), FitTo("    " + kPrompts[4] + "n", 80));
  EXPECT_EQ(fake.screen.Row(), 19);
  EXPECT_EQ(fake.screen.Column(), 1);
}

TEST_F(ConfigDialogueTest, LeavesAnExistingFileAloneUntilTheFifthAnswer) {
  dir.WriteFile("quaymark.cfg", "M\r\n1\r\n300\r\nN\r\nN\r\n");
  chmod(dir.PathOf("quaymark.cfg").c_str(), 0640);
  Answer({"c", "2", "2400", "y"});
  RunUntilKeysRunOut();
  EXPECT_EQ(dir.ReadFile("quaymark.cfg"), "M\r\n1\r\n300\r\nN\r\nN\r\n");
  EXPECT_EQ(dir.List(), std::vector<std::string>{"quaymark.cfg"});

  Answer({"c", "2", "2400", "y", "a"});
  ConfigDialogue(fake.console, state);
  EXPECT_EQ(dir.ReadFile("quaymark.cfg"), "C\r\n2\r\n2400\r\nY\r\nA\r\n");
  // A colour system without a colour file gets the demo's beside it.
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"quayclr.cfg", "quaymark.cfg"}));
  // The replaced file keeps its permissions.
  struct stat info {};
  ASSERT_EQ(stat(dir.PathOf("quaymark.cfg").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST_F(ConfigDialogueTest, AFailedWriteIsAFileErrorAndLeavesNoTemporaryFile) {
  dir.WriteFile("file", "not a directory");
  struct Case {
    std::string config_dir;
    std::string report;
    bool asked;  // the questions were asked before the failure
  } cases[] = {
      // A directory that cannot take a file is named before the first question.
      {dir.Prefix() + "missing/", "Path not found in configuration of " + dir.Prefix() + "missing/", false},
      {dir.Prefix() + "file/", "Path not found in configuration of " + dir.Prefix() + "file/", false},
      // A relative directory is shown from the current directory.
      {"quaymark-missing/", "Path not found in configuration of /home/user/quaymark-missing/", false},
      // A directory where the file should be: the rename over it fails.
      {dir.Prefix() + "blocked/", "Path/File access error", true},
  };
  std::filesystem::create_directories(dir.PathOf("blocked/quaymark.cfg/inside"));
  for (const auto& c : cases) {
    FakeConsole run;
    for (const char* answer : {"c", "2", "2400", "y", "a"}) run.keys.TypeLine(answer);
    const std::size_t keys = run.keys.Remaining();
    state.ConfigDir = c.config_dir;
    try {
      ConfigDialogue(run.console, state);
      ADD_FAILURE() << c.config_dir << " was written";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.Report(), c.report);
    }
    EXPECT_EQ(run.keys.Remaining(), c.asked ? 0 : keys) << c.config_dir;
    EXPECT_EQ(RowGlyphs(run.screen, 18) == FitTo("", 80), !c.asked) << c.config_dir;
  }
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"blocked", "file"}));
  EXPECT_EQ(dir.List("blocked"), std::vector<std::string>{"quaymark.cfg"});
}

TEST_F(ConfigDialogueTest, AColourSystemGetsTheDemoColoursWhereItHasNone) {
  const std::string demo = *testing::ReadBytes(QUAYMARK_TESTS_DIR "/../examples/quayclr.cfg");
  const std::string own = "Backdrop=1;3\r\nFrame=14;1\r\nText=15;1\r\nHighlight=1;7\r\nmine\r\n";
  enum class Before { kNone, kOwnFile, kDirectory, kDanglingLink };
  struct Case {
    const char* name;
    const char* video_kind;
    Before before;
    std::optional<std::string> after;  // the colour file's bytes; nothing: none to read
  } cases[] = {
      {"colour, none", "c", Before::kNone, demo},
      {"monochrome, none", "m", Before::kNone, std::nullopt},
      {"colour, its own", "C", Before::kOwnFile, own},
      // What stands there is the user's, even what the reader would refuse.
      {"colour, a directory", "c", Before::kDirectory, std::nullopt},
      {"colour, a dangling link", "c", Before::kDanglingLink, std::nullopt},
  };
  for (const auto& c : cases) {
    testing::TempDir config;
    state.ConfigDir = config.Prefix();
    const std::string colour_file = config.PathOf("quayclr.cfg");
    if (c.before == Before::kOwnFile) config.WriteFile("quayclr.cfg", own);
    if (c.before == Before::kDirectory) config.MakeDir("quayclr.cfg");
    if (c.before == Before::kDanglingLink) std::filesystem::create_symlink(config.PathOf("nowhere"), colour_file);
    FakeConsole run;
    for (const char* answer : {c.video_kind, "2", "2400", "n", "n"}) run.keys.TypeLine(answer);
    ConfigDialogue(run.console, state);
    if (c.before == Before::kDirectory) {
      EXPECT_TRUE(std::filesystem::is_directory(colour_file)) << c.name;
    } else {
      EXPECT_EQ(config.ReadFile("quayclr.cfg"), c.after) << c.name;
    }
    EXPECT_EQ(std::filesystem::is_symlink(colour_file), c.before == Before::kDanglingLink) << c.name;
  }
}

TEST_F(ConfigDialogueTest, ReadSettingsGivesBackExactlyTheAcceptedAnswers) {
  struct Case {
    std::vector<std::string> answers;
    Settings settings;
    bool sound_on;
  } cases[] = {
      {{"c", "2", "2400", "y", "a"}, {"C", "2", "2400", "Y", "A"}, true},
      {{"m", "8", "", "n", "n"}, {"M", "8", "", "N", "N"}, false},
  };
  for (const auto& c : cases) {
    FakeConsole run;
    for (const auto& answer : c.answers) run.keys.TypeLine(answer);
    ConfigDialogue(run.console, state);
    ProgramState read;
    read.ConfigDir = state.ConfigDir;
    ReadSettings(run.console, read);
    EXPECT_EQ(testing::SettingsValues(read.Settings), testing::SettingsValues(c.settings));
    EXPECT_EQ(read.SoundOn, c.sound_on);
  }
}

}  // namespace
}  // namespace quaymark
