#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "console/failure.h"
#include "console/text.h"
#include "startup/startup.h"
#include "support/fakes.h"
#include "startup_fixtures.h"

namespace quaymark {
namespace {

using testing::FakeConsole;
using testing::KeysExhausted;
using testing::RowGlyphs;

const std::string kPrompts[] = {
    "Is your system C)olor or M)onochrome:",
    "Default Communications Port (1 to 8):",
    "Default Communications Speed (300 to 19200):",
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

TEST_F(ConfigDialogueTest, RefusesAnUnusableAnswerWithABeepAndAsksAgainOnRow18) {
  const std::vector<std::string> good = {"c", "2", "2400", "y", "a"};
  struct Case {
    int question;
    std::string answer;
    bool accepted;
  } cases[] = {
      {0, "x", false},     {0, "CM", false},     {1, "1", true},     {1, "8", true},     {1, "9", false},
      {1, "0", false},     {1, "12", false},     {1, "x", false},    {1, "", false},     {2, "2400", true},
      {2, "19200", true},  {2, "600", true},     {2, "00", true},    {2, "", true},      {2, "38400", false},
      {2, "110", false},   {3, "n", true},       {3, "a", false},    {3, "yes", false},  {4, "a", true},
      {4, "q", false},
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
    EXPECT_EQ(run.speaker.sounds, c.accepted ? std::vector<std::string>{} : std::vector<std::string>{"beep"})
        << label;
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
  EXPECT_EQ(dir.List(), std::vector<std::string>{"quaymark.cfg"});
  // The replaced file keeps its permissions.
  struct stat info {};
  ASSERT_EQ(stat(dir.PathOf("quaymark.cfg").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST_F(ConfigDialogueTest, AFailedWriteIsAFileErrorAndLeavesNoTemporaryFile) {
  struct Case {
    std::string config_dir;
    std::string text;
  } cases[] = {
      {dir.Prefix() + "missing/", "Path not found"},
      // A directory where the file should be: the rename over it fails.
      {dir.Prefix() + "blocked/", "Path/File access error"},
  };
  std::filesystem::create_directories(dir.PathOf("blocked/quaymark.cfg/inside"));
  for (const auto& c : cases) {
    FakeConsole run;
    for (const char* answer : {"c", "2", "2400", "y", "a"}) run.keys.TypeLine(answer);
    state.ConfigDir = c.config_dir;
    try {
      ConfigDialogue(run.console, state);
      ADD_FAILURE() << c.config_dir << " was written";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.Text(), c.text);
    }
  }
  EXPECT_EQ(dir.List("blocked"), std::vector<std::string>{"quaymark.cfg"});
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
