// Quaymark's start-up seen from a terminal: the ends it takes on its own
// (bad parameters, a missing configuration file), the /C configuration run
// answered by typed keys, and signals while it waits for a key. Each run
// starts on a terminal full of earlier shell output, with the configuration
// directory apart from the working directory, so that an uncleared screen
// or a file written to the wrong place shows.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/program_screens.h"
#include "e2e/quaymark_test.h"
#include "e2e/temp_dir.h"
#include "e2e/terminal_session.h"

namespace quaymark::e2e {
namespace {

constexpr std::string_view kBanner = "Quaymark v2.00 - Protocol Transfer Menu";

// The shell's prompt follows the program's last words, on their row or
// the next.
PromptPlace After(int last_text_row) { return {last_text_row, last_text_row + 1}; }

void Answer(TerminalSession& term, std::string_view answer) {
  term.Send(answer);
  term.Press(WalkKey::kEnter);
}

class StartupTest : public QuaymarkTest {
 protected:
  // Quaymark with `args` on a terminal full of earlier output.
  SessionOptions Quaymark(std::vector<std::string> args) const {
    SessionOptions options = QuaymarkTest::Quaymark(std::move(args));
    options.earlier_output = EarlierOutput();
    return options;
  }
};

struct BadParametersCase {
  const char* name;
  std::vector<std::string> args;
  std::string_view settings;
  std::string_view row3;
};
void PrintTo(const BadParametersCase& test_case, std::ostream* out) { *out << test_case.name; }

class BadParametersTest : public StartupTest, public testing::WithParamInterface<BadParametersCase> {};

TEST_P(BadParametersTest, ShowsTheParametersAndEndsWithStatus2) {
  dir_.WriteFile("config/quaymark.cfg", GetParam().settings);
  TerminalSession term(Quaymark(GetParam().args));

  ASSERT_EQ(ExitStatus::Exited(2), term.WaitForExit()) << term.Dump();

  EXPECT_EQ(kBanner, term.RowTrimmed(1));
  EXPECT_EQ("", term.RowTrimmed(2));
  EXPECT_EQ(GetParam().row3, term.RowTrimmed(3));
  // Standard error is the terminal here: the pointer to --help follows,
  // written once the terminal is restored, in its own colours.
  EXPECT_EQ("Try 'quaymark --help'.", term.RowTrimmed(4));
  EXPECT_TRUE(term.CellAt(4, 1).fg.is_default && term.CellAt(4, 1).bg.is_default) << term.Dump();
  EXPECT_EQ("", NonBlankRows(term, 5, 25)) << "the earlier output was not cleared";
  EXPECT_EQ(XtermColour::White, term.CellAt(1, 1).fg.Xterm16());
  EXPECT_EQ(XtermColour::Black, term.CellAt(1, 1).bg.Xterm16());
  ExpectTerminalRestored(term, After(4));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadParametersTest,
    testing::Values(
        BadParametersCase{"PortWithoutSpeed", {"2"}, kMonochromeSettings, "Bad Parameters:2 -- Consult Documentation"},
        BadParametersCase{
            "PortOutOfRange", {"9", "2400"}, kMonochromeSettings, "Bad Parameters:9 2400 -- Consult Documentation"},
        BadParametersCase{
            "SpeedNotListed", {"2", "600000"}, kMonochromeSettings, "Bad Parameters:2 600000 -- Consult Documentation"},
        BadParametersCase{"LettersShownUpperCase",
                          {"com2", "115200x"},
                          kMonochromeSettings,
                          "Bad Parameters:COM2 115200X -- Consult Documentation"},
        BadParametersCase{"LeadingBlanksDropped",
                          {"  com2", "110"},
                          kMonochromeSettings,
                          "Bad Parameters:COM2 110 -- Consult Documentation"},
        BadParametersCase{"SpeedAfterTwoBlanks",
                          {"2", "", "2400"},
                          kMonochromeSettings,
                          "Bad Parameters:2  2400 -- Consult Documentation"},
        BadParametersCase{
            "ConfigureWithTrailingBlank", {"/C "}, kMonochromeSettings, "Bad Parameters:/C  -- Consult Documentation"},
        BadParametersCase{
            "BadDefaults", {}, "M\r\n9\r\n2400\r\nN\r\nN\r\n", "Bad Parameters: -- Consult Documentation"}),
    [](const auto& info) { return std::string(info.param.name); });

struct MissingConfigCase {
  const char* name;
  std::vector<std::string> args;
  std::string_view settings;  // empty: no quaymark.cfg
  const char* quaymark_dir;   // QUAYMARK's directory inside the test's own
};
void PrintTo(const MissingConfigCase& test_case, std::ostream* out) { *out << test_case.name; }

class MissingConfigTest : public StartupTest, public testing::WithParamInterface<MissingConfigCase> {};

TEST_P(MissingConfigTest, AsksForConfigurationAndEndsWithStatus1) {
  if (!GetParam().settings.empty()) dir_.WriteFile("config/quaymark.cfg", GetParam().settings);
  SessionOptions options = Quaymark(GetParam().args);
  options.env["QUAYMARK"] = dir_.PathOf(GetParam().quaymark_dir);
  TerminalSession term(options);

  ASSERT_EQ(ExitStatus::Exited(1), term.WaitForExit()) << term.Dump();

  EXPECT_EQ(kBanner, term.RowTrimmed(1));
  EXPECT_EQ("", term.RowTrimmed(2));
  EXPECT_EQ("No QUAYMARK or QUAYCLR configuration file. Run QUAYMARK /C to configure,", term.RowTrimmed(3));
  EXPECT_EQ("and consult documentation for creating QUAYCLR.CFG for color systems.", term.RowTrimmed(4));
  EXPECT_EQ("Looked in " + options.env["QUAYMARK"] + "/; QUAYMARK=dir chooses another.", term.RowTrimmed(5));
  EXPECT_EQ("", NonBlankRows(term, 6, 25)) << "the earlier output was not cleared";
  ExpectTerminalRestored(term, After(5));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MissingConfigTest,
    testing::Values(MissingConfigCase{"NoSettingsFile", {}, "", "config"},
                    MissingConfigCase{"NoSettingsFileWithGoodParameters", {"2", "2400"}, "", "config"},
                    // The settings are read before the parameters are looked at.
                    MissingConfigCase{"NoSettingsFileWithBadParameters", {"9", "2400"}, "", "config"},
                    MissingConfigCase{"DirectoryMissing", {}, "", "nowhere"},
                    MissingConfigCase{"NoColourFileOnAColourSystem", {}, "C\r\n1\r\n2400\r\nN\r\nN\r\n", "config"}),
    [](const auto& info) { return std::string(info.param.name); });

enum class SettingsPlace { kQuaymark, kQuaymarkWithSlash, kWorkingDirectory };

struct ConfigRunCase {
  const char* name;
  std::vector<std::string> args;
  SettingsPlace place;
  std::vector<std::string> answers;
  std::string_view file;
};
void PrintTo(const ConfigRunCase& test_case, std::ostream* out) { *out << test_case.name; }

class ConfigRunTest : public StartupTest, public testing::WithParamInterface<ConfigRunCase> {};

TEST_P(ConfigRunTest, WritesTheAnswersAndEndsWithStatus0) {
  const ConfigRunCase& run = GetParam();
  const bool in_work_dir = run.place == SettingsPlace::kWorkingDirectory;
  const std::string settings_dir = in_work_dir ? "work" : "config";
  dir_.WriteFile(settings_dir + "/quaymark.cfg", kOldSettings);
  SessionOptions options = Quaymark(run.args);
  if (in_work_dir) options.env.erase("QUAYMARK");
  if (run.place == SettingsPlace::kQuaymarkWithSlash) options.env["QUAYMARK"] += "/";
  TerminalSession term(options);

  for (int question = 1; question <= 5; ++question) {
    ASSERT_TRUE(WaitForConfigQuestion(term, question));
    if (question == 1) {
      EXPECT_EQ("", NonBlankRows(term, 1, 25, kConfigQuestionRow)) << "nothing but the question shows";
      const Cell cell = term.CellAt(kConfigQuestionRow, 5);
      EXPECT_EQ(XtermColour::White, cell.fg.Xterm16()) << "light grey on black";
      EXPECT_EQ(XtermColour::Black, cell.bg.Xterm16()) << "light grey on black";
    }
    Answer(term, run.answers[question - 1]);
  }

  ASSERT_EQ(ExitStatus::Exited(0), term.WaitForExit()) << term.Dump();
  EXPECT_EQ(std::string(run.file), dir_.ReadFile(settings_dir + "/quaymark.cfg"));
  // A colour system gets the demo's colour file beside the settings.
  const std::vector<std::string> files = run.file.starts_with("C")
                                             ? std::vector<std::string>{"quayclr.cfg", "quaymark.cfg"}
                                             : std::vector<std::string>{"quaymark.cfg"};
  EXPECT_EQ(files, dir_.List(settings_dir));
  EXPECT_EQ(std::vector<std::string>{}, dir_.List(in_work_dir ? "config" : "work"));
  EXPECT_EQ("    " + std::string(kConfigQuestions[4]) + run.answers[4], term.RowTrimmed(kConfigQuestionRow))
      << "the last question stays on the screen";
  EXPECT_EQ(0, term.BellCount());
  // Below it, with no protocol table, how to start from the demo's.
  EXPECT_EQ("share/quaymark/examples of the install (man quaymark), beside quaymark.cfg.",
            term.RowTrimmed(kConfigQuestionRow + 2));
  ExpectTerminalRestored(term, After(kConfigQuestionRow + 2));
}

INSTANTIATE_TEST_SUITE_P(Cases, ConfigRunTest,
                         testing::Values(ConfigRunCase{"InQuaymarkDirectory",
                                                       {"/C"},
                                                       SettingsPlace::kQuaymark,
                                                       {"c", "2", "2400", "y", "a"},
                                                       "C\r\n2\r\n2400\r\nY\r\nA\r\n"},
                                         ConfigRunCase{"SmallCAfterBlanksAndEmptySpeed",
                                                       {"  /c"},
                                                       SettingsPlace::kQuaymarkWithSlash,
                                                       {" m ", "8", "", "n", "Y"},
                                                       "M\r\n8\r\n\r\nN\r\nY\r\n"},
                                         ConfigRunCase{"QuaymarkUnset",
                                                       {"/c"},
                                                       SettingsPlace::kWorkingDirectory,
                                                       {"M", "1", "19200", "N", "n"},
                                                       "M\r\n1\r\n19200\r\nN\r\nN\r\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StartupTest, RefusedAnswersBeepAndAskAgainAtTheSameRow) {
  struct Question {
    std::vector<std::string> refused;
    std::string accepted;
  };
  const Question questions[] = {
      {{"x"}, "c"}, {{"9", "", "12"}, "2"}, {{"600000"}, "2400"}, {{"yes"}, "y"}, {{"q"}, "a"},
  };
  TerminalSession term(Quaymark({"/C"}));

  int refusals = 0;
  for (int number = 1; number <= 5; ++number) {
    ASSERT_TRUE(WaitForConfigQuestion(term, number));
    for (const std::string& answer : questions[number - 1].refused) {
      term.Send(answer);
      if (!answer.empty()) {
        ASSERT_TRUE(term.WaitForRow(kConfigQuestionRow, std::string(kConfigQuestions[number - 1]) + answer));
      }
      term.Press(WalkKey::kEnter);
      ++refusals;
      if (BeepRingsTheBell()) {
        ASSERT_TRUE(term.WaitFor([&] { return term.BellCount() == refusals; }, "a beep for \"" + answer + "\""));
      }
      ASSERT_TRUE(WaitForConfigQuestion(term, number)) << "after the refused \"" << answer << "\"";
    }
    Answer(term, questions[number - 1].accepted);
  }

  ASSERT_EQ(ExitStatus::Exited(0), term.WaitForExit()) << term.Dump();
  EXPECT_EQ(std::string("C\r\n2\r\n2400\r\nY\r\nA\r\n"), dir_.ReadFile("config/quaymark.cfg"));
  EXPECT_EQ("", NonBlankRows(term, 1, 17) + NonBlankRows(term, 21, 25)) << "a refusal stays on row 18";
  EXPECT_EQ("No protocol table yet. To start from the demo's, copy its proto.cfg, in", term.RowTrimmed(19))
      << "the last words, with no table";
  if (BeepRingsTheBell()) {
    EXPECT_EQ(refusals, term.BellCount());
  }
}

TEST_F(StartupTest, AnswerOfTwoItemsIsRefusedWithRedoFromStart) {
  TerminalSession term(Quaymark({"/C"}));
  ASSERT_TRUE(WaitForConfigQuestion(term, 1));

  Answer(term, "C,M");

  const std::string prompt(kConfigQuestions[0]);
  ASSERT_TRUE(term.WaitFor(
      [&] {
        return term.RowTrimmed(19) == "Redo from start" && term.RowTrimmed(20) == prompt &&
               term.Cursor() == CursorPos{20, 1 + static_cast<int>(prompt.size())};
      },
      "\"Redo from start\" on row 19 and the question again on row 20"));
  EXPECT_EQ(0, term.BellCount());

  Answer(term, "m");
  ASSERT_TRUE(WaitForConfigQuestion(term, 2)) << "the next question is back on row 18";
  for (const char* answer : {"1", "2400", "n", "n"}) Answer(term, answer);

  ASSERT_EQ(ExitStatus::Exited(0), term.WaitForExit()) << term.Dump();
  EXPECT_EQ(std::string("M\r\n1\r\n2400\r\nN\r\nN\r\n"), dir_.ReadFile("config/quaymark.cfg"));
}

TEST_F(StartupTest, OldSettingsSurviveAConfigurationRunKilledBeforeItsEnd) {
  dir_.WriteFile("config/quaymark.cfg", kOldSettings);
  TerminalSession term(Quaymark({"/C"}));
  const char* const answers[] = {"c", "2", "2400"};
  for (int number = 1; number <= 3; ++number) {
    ASSERT_TRUE(WaitForConfigQuestion(term, number));
    Answer(term, answers[number - 1]);
  }
  ASSERT_TRUE(WaitForConfigQuestion(term, 4));

  term.Kill(SIGKILL);

  ASSERT_EQ(ExitStatus::KilledBy(SIGKILL), term.WaitForExit());
  EXPECT_EQ(std::string(kOldSettings), dir_.ReadFile("config/quaymark.cfg"));
  EXPECT_EQ(std::vector<std::string>{"quaymark.cfg"}, dir_.List("config")) << "nothing half written is left behind";
  EXPECT_EQ(std::vector<std::string>{}, dir_.List("work"));
}

struct SignalCase {
  const char* name;
  int signal_number;
};
void PrintTo(const SignalCase& test_case, std::ostream* out) { *out << test_case.name; }

class SignalWhileWaitingTest : public StartupTest, public testing::WithParamInterface<SignalCase> {};

TEST_P(SignalWhileWaitingTest, EndsWith128PlusSignalAndRestoresTheTerminal) {
  TerminalSession term(Quaymark({"/C"}));
  ASSERT_TRUE(WaitForConfigQuestion(term, 1));

  term.Kill(GetParam().signal_number);

  EXPECT_EQ(ExitStatus::KilledBy(GetParam().signal_number), term.WaitForExit()) << term.Dump();
  EXPECT_EQ(std::vector<std::string>{}, dir_.List("config"));
  ExpectTerminalRestored(term, After(kConfigQuestionRow));
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalWhileWaitingTest,
                         testing::Values(SignalCase{"Term", SIGTERM}, SignalCase{"Int", SIGINT},
                                         SignalCase{"Hup", SIGHUP}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quaymark::e2e
