// Transfers that do not go ahead, and commands the shell could not be
// handed before: a protocol directory that cannot be entered, Esc at each
// question, a command of 200 KB, and a protocol program that stops itself
// while the program is told to end.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/process_table.h"
#include "e2e/transfer_fixture.h"

namespace quaymark::e2e {
namespace {

struct InvalidDirectoryCase {
  const char* name;
  std::string_view auto_quit;
  std::string_view answer;
};
void PrintTo(const InvalidDirectoryCase& test_case, std::ostream* out) { *out << test_case.name; }

class InvalidDirectoryTest : public TransferTest, public testing::WithParamInterface<InvalidDirectoryCase> {};

// Nothing runs, so nothing was transferred: neither the answer Y nor the
// automatic quit ends the program.
TEST_P(InvalidDirectoryTest, StopsTheTransferBeforeAnythingRuns) {
  const InvalidDirectoryCase& run = GetParam();
  dir_.WriteFile("c/quaymark.cfg", MonochromeSettings(run.auto_quit));
  WriteRecorder();
  const std::string missing = dir_.PathOf("no");
  WriteTable({Protocol("Elsewhere", missing, bin_dir_ + "/record.sh %f", bin_dir_ + "/record.sh")});
  TerminalSession term(Quaymark());
  ASSERT_TRUE(WaitForMenu(term, 1, "the menu at start"));

  Choose(term, 's', kSendTitle);
  TypeFileNames(term, {"a.txt"});
  AnswerQuitQuestion(term, run.answer);
  const std::string notice = "Invalid directory " + missing + ". Press a key...";
  ASSERT_TRUE(term.WaitFor(
      [&] {
        return term.RowTrimmed(24) == notice && term.Cursor() == CursorPos{24, static_cast<int>(notice.size()) + 1};
      },
      "the notice on row 24"));
  term.Pump(milliseconds(200));
  EXPECT_EQ(notice, term.RowTrimmed(24)) << "it stays until a key";
  EXPECT_EQ(0, RowWith(term, "Command Line:"));

  term.Send("q");
  ASSERT_TRUE(WaitForMenu(term, 1, "the main screen as it was"));
  term.Pump(milliseconds(200));
  EXPECT_FALSE(term.WaitForExit(milliseconds(0)).ended) << "the program carries on";
  EXPECT_FALSE(std::filesystem::exists(record_path_)) << "nothing ran";
  EXPECT_FALSE(dir_.ReadFile("c/quaymark.log").has_value()) << "nothing to log";
  QuitWithClosingLine(term);
}

INSTANTIATE_TEST_SUITE_P(Cases, InvalidDirectoryTest,
                         testing::Values(InvalidDirectoryCase{"AutoQuitYAnswerN", "Y", "n"},
                                         InvalidDirectoryCase{"AutoQuitYAnswerY", "Y", "y"},
                                         InvalidDirectoryCase{"AutoQuitNAnswerY", "N", "y"},
                                         InvalidDirectoryCase{"AutoQuitNAnswerN", "N", "n"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct EscCase {
  const char* name;
  char key;
  std::vector<std::string> names;  // typed before Esc; nothing: Esc at the names
  bool at_quit_question;
};
void PrintTo(const EscCase& test_case, std::ostream* out) { *out << test_case.name; }

class EscAtAPromptTest : public TransferTest, public testing::WithParamInterface<EscCase> {};

TEST_P(EscAtAPromptTest, AbandonsTheTransferAsEscInTheListDoes) {
  const EscCase& run = GetParam();
  dir_.WriteFile("c/quaymark.cfg", MonochromeSettings("Y"));
  WriteRecorder();
  WriteTable({Protocol("Recorder", bin_dir_, "./record.sh %f", "./record.sh")});
  TerminalSession term(Quaymark());
  ASSERT_TRUE(WaitForMenu(term, 1, "the menu at start"));

  Choose(term, run.key, run.key == 's' ? kSendTitle : kReceiveTitle);
  for (std::size_t i = 0; i < run.names.size(); ++i) TypeFileName(term, static_cast<int>(i) + 1, run.names[i]);
  if (run.at_quit_question) {
    const std::string prompt(kQuitPrompt);
    ASSERT_TRUE(term.WaitForRow(kEntryRow, prompt));
    term.Send("y");
  } else {
    ASSERT_TRUE(term.WaitFor([&] { return RowWith(term, " File # ") != 0; }, "a File # prompt"));
  }
  term.Press(WalkKey::kEsc);

  const int item = run.key == 's' ? 1 : 2;
  ASSERT_TRUE(WaitForMenu(term, item, "the list and the question erased, the menu back"));
  EXPECT_EQ("", NonBlankRows(term, 23, 25)) << "no command was run";
  EXPECT_FALSE(std::filesystem::exists(record_path_));
  // Neither the answer typed nor the automatic quit of the settings ends it.
  QuitWithClosingLine(term);
}

INSTANTIATE_TEST_SUITE_P(Cases, EscAtAPromptTest,
                         testing::Values(EscCase{"FirstName", 's', {}, false},
                                         EscCase{"SecondName", 's', {"a.txt"}, false},
                                         EscCase{"QuitQuestionAfterTheNames", 's', {"a.txt", ""}, true},
                                         EscCase{"QuitQuestionOfAReceive", 'r', {}, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// "Redo from start" has written over the main screen; Esc at the question
// asked again on the row below paints it as it was.
TEST_F(TransferTest, EscAfterRedoFromStartPaintsTheMainScreenAsItWas) {
  WriteRecorder();
  WriteTable({Protocol("Recorder", bin_dir_, "./record.sh %f", "./record.sh")});
  TerminalSession term(Quaymark());
  ASSERT_TRUE(WaitForMenu(term, 1, "the menu at start"));
  Choose(term, 's', kSendTitle);
  TypeFileName(term, 1, "a,b");
  ASSERT_TRUE(term.WaitForText("Redo from start"));
  term.Press(WalkKey::kEsc);
  ASSERT_TRUE(WaitForMenu(term, 1, "the main screen as it was"));
  EXPECT_EQ(0, RowWith(term, "Redo from start"));
  QuitWithClosingLine(term);
}

// 200 names of 253 single quotes, each typed in double quotes, reach the
// shell as 200 words of 4 characters a quote: 203 KB of command, more
// than the kernel passes in one argument. The program's input and output
// are still the terminal's, and no file of the command is left.
TEST_F(TransferTest, ACommandOf200KilobytesRunsOnTheTerminal) {
  constexpr int kNames = 200, kQuotes = 253;
  WriteScript("count.sh",
              "#!/bin/sh\n"
              "{ echo $#; for arg in \"$@\"; do [ \"$arg\" = \"$1\" ] && echo same || echo other; done; } > ../count\n"
              "printf '%s' \"$1\" > ../first\n"
              "echo 'the long command ran'\n"
              "read reply\n"
              "echo \"$reply\" > ../reply\n");
  WriteTable({Protocol("Count", bin_dir_, "./count.sh %f", "./count.sh")});
  const std::string tmp = dir_.MakeDir("tmp");
  SessionOptions options = Quaymark();
  options.env["TMPDIR"] = tmp;
  TerminalSession term(options);
  ASSERT_TRUE(WaitForMenu(term, 1, "the menu at start"));

  Choose(term, 's', kSendTitle);
  ASSERT_TRUE(term.WaitForRow(kEntryRow, " File # 1 : "));
  const std::string name = "\"" + std::string(kQuotes, '\'') + "\"\r";
  std::string typed;
  for (int i = 0; i < kNames; ++i) typed += name;
  term.Send(typed);
  TypeFileName(term, kNames + 1, "");
  AnswerQuitQuestion(term, "n");

  ASSERT_TRUE(term.WaitForText("the long command ran", milliseconds(30000)));
  term.Send("typed on the terminal\r");
  ASSERT_TRUE(WaitForMenu(term, 1, "the menu after the transfer", milliseconds(30000)));
  std::string expected = std::to_string(kNames) + "\n";
  for (int i = 0; i < kNames; ++i) expected += "same\n";
  EXPECT_EQ(expected, dir_.ReadFile("count").value_or(""));
  EXPECT_EQ(std::string(kQuotes, '\''), dir_.ReadFile("first").value_or(""));
  EXPECT_EQ("typed on the terminal\n", dir_.ReadFile("reply").value_or(""));
  EXPECT_EQ(std::vector<std::string>{}, dir_.List("tmp"));
  QuitWithClosingLine(term);
}

class StoppedCommandTest : public TransferTest, public testing::WithParamInterface<int> {};

TEST_P(StoppedCommandTest, DoesNotHoldTheProgramWhenItIsToldToEnd) {
  const int signal_number = GetParam();
  WriteScript("stop.sh", "#!/bin/sh\necho 'stopping itself'\nkill -STOP $$\necho resumed > ../resumed\n");
  WriteTable({Protocol("Stopping", bin_dir_, "./stop.sh", "./stop.sh")});
  TerminalSession term(Quaymark());
  ASSERT_TRUE(WaitForMenu(term, 1, "the menu at start"));
  Choose(term, 'r', kReceiveTitle);
  AnswerQuitQuestion(term, "n");
  ASSERT_TRUE(term.WaitForText("stopping itself"));
  ASSERT_TRUE(term.WaitFor([&] { return StateInSession(term.Pid(), "stop.sh") == 'T'; }, "stop.sh stopped"));

  term.Kill(signal_number);
  EXPECT_EQ(ExitStatus::KilledBy(signal_number), term.WaitForExit()) << term.Dump();
  // Gone, or dead and not yet reaped by init, which took it over when the
  // shell above it ended.
  EXPECT_TRUE(Eventually([&] {
    const char state = StateInSession(term.Pid(), "stop.sh");
    return state == 0 || state == 'Z';
  })) << "the command is gone";
  EXPECT_FALSE(std::filesystem::exists(dir_.PathOf("resumed"))) << "it ended without going on";
  ExpectTerminalRestored(term);
  const std::string log = dir_.ReadFile("c/quaymark.log").value_or("");
  const std::string end = signal_number == SIGTERM ? "\tinterrupted SIGTERM\t" : "\tinterrupted SIGHUP\t";
  EXPECT_NE(std::string::npos, log.find(end)) << log;
}

INSTANTIATE_TEST_SUITE_P(Signals, StoppedCommandTest, testing::Values(SIGTERM, SIGHUP),
                         [](const auto& info) { return info.param == SIGTERM ? "Sigterm" : "Sighup"; });

}  // namespace
}  // namespace quaymark::e2e
