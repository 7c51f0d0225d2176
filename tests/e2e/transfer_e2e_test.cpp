// Transfers seen from a terminal: arguments, directories, quit answers,
// failure reports, Ctrl-C, and a real ZMODEM transfer (transfer_fixture.h).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "e2e/process_table.h"
#include "e2e/transfer_fixture.h"

namespace quaymark::e2e {
namespace {

struct SendReceiveCase {
  const char* name;
  char key;
  std::string_view title;
  const char* word;  // the first argument its template gives the recorder
  int item;          // the menu item the key highlights
};
void PrintTo(const SendReceiveCase& test_case, std::ostream* out) { *out << test_case.name; }

class SendReceiveTest : public TransferTest, public testing::WithParamInterface<SendReceiveCase> {};

TEST_P(SendReceiveTest, RunsTheTemplateInTheProgramDirectoryAndComesBack) {
  const SendReceiveCase& run = GetParam();
  WriteRecorder();
  const std::string recorder = bin_dir_ + "/record.sh";
  WriteTable({Protocol("Recorder", bin_dir_, "./record.sh send %p %s %f", "./record.sh receive %p %s %f"),
              Protocol("Here", "", recorder + " here-send %p", recorder + " here-receive %p")});
  TerminalSession term(Quaymark({"2", "9600"}));
  ASSERT_TRUE(WaitForMenu(term, 1, "the menu at start"));

  Choose(term, run.key, run.title);
  TypeFileNames(term, {"a.txt", "  b.txt  "});
  AnswerQuitQuestion(term, "n");

  const std::string word = run.word;
  EXPECT_EQ((Call{bin_dir_, {word, "2", "9600", "a.txt", "b.txt"}}), TakeCall(term));
  EXPECT_TRUE(WaitForCommandLine(term, "./record.sh " + word + " 2 9600 a.txt b.txt"));
  term.Press(WalkKey::kEnter);
  ASSERT_TRUE(WaitForMenu(term, run.item, "the menu after the first transfer"));

  // No ProgramPath: the command runs where the program was started, so that
  // is where the first transfer left it.
  Choose(term, run.key, run.title, 2);
  AnswerQuitQuestion(term, "n");
  EXPECT_EQ((Call{work_dir_, {"here-" + word, "2"}}), TakeCall(term));
  // Without "%f" the template keeps its filling blanks, which take the
  // command line onto row 24 and so scroll it up by one.
  EXPECT_TRUE(WaitForCommandLine(term, recorder + " here-" + word + " 2", 22));
  term.Press(WalkKey::kEnter);
  ASSERT_TRUE(WaitForMenu(term, run.item, "the menu after the second transfer"));

  QuitWithClosingLine(term);
  EXPECT_EQ(std::vector<std::string>{}, dir_.List("w")) << "nothing is left in the start directory";
}

INSTANTIATE_TEST_SUITE_P(Cases, SendReceiveTest,
                         testing::Values(SendReceiveCase{"Send", 's', kSendTitle, "send", 1},
                                         SendReceiveCase{"Receive", 'r', kReceiveTitle, "receive", 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TransferTest, QuotedNamesStayOneWordAndUnquotedOnesGoToTheShell) {
  WriteRecorder();
  dir_.WriteFile("b/a.txt", "");
  dir_.WriteFile("b/my file.txt", "");
  WriteTable({Protocol("Recorder", bin_dir_, "./record.sh %f", "./record.sh %f")});
  TerminalSession term(Quaymark());
  ASSERT_TRUE(WaitForMenu(term, 1, "the menu at start"));

  Choose(term, 's', kSendTitle);
  TypeFileNames(term, {"\"my file.txt\"", "*.txt", " \"it's $HOME; *\" "});
  AnswerQuitQuestion(term, "n");

  // The wildcard is expanded in the program's directory.
  EXPECT_EQ((Call{bin_dir_, {"my file.txt", "a.txt", "my file.txt", "it's $HOME; *"}}), TakeCall(term));
  term.Press(WalkKey::kEnter);
  ASSERT_TRUE(WaitForMenu(term, 1, "the menu after the transfer"));
  QuitWithClosingLine(term);
}

struct QuitCase {
  const char* name;
  std::string_view auto_quit;  // the settings' AutoQuitChoice
  std::string_view answer;     // typed at the quit question
  enum { kMenu, kCleared, kClosingLine } end;
};
void PrintTo(const QuitCase& test_case, std::ostream* out) { *out << test_case.name; }

class QuitAnswerTest : public TransferTest, public testing::WithParamInterface<QuitCase> {};

TEST_P(QuitAnswerTest, EndsOrCarriesOnAfterTheTransfer) {
  const QuitCase& run = GetParam();
  dir_.WriteFile("c/quaymark.cfg", MonochromeSettings(run.auto_quit));
  WriteTable({Protocol("Marker", bin_dir_, "echo sent >sent", "echo received >received")});
  TerminalSession term(Quaymark());
  ASSERT_TRUE(WaitForMenu(term, 1, "the menu at start"));

  Choose(term, 's', kSendTitle);
  AnswerQuitQuestion(term, run.answer);

  if (run.end == QuitCase::kMenu) {
    ASSERT_TRUE(WaitForMenu(term, 1, "the menu repainted after the transfer"));
    EXPECT_EQ(std::optional<std::string>("sent\n"), dir_.ReadFile("b/sent"));
    QuitWithClosingLine(term);
    return;
  }
  ASSERT_EQ(ExitStatus::Exited(0), term.WaitForExit()) << term.Dump();
  EXPECT_EQ(std::optional<std::string>("sent\n"), dir_.ReadFile("b/sent")) << "the command ran first";
  // The screen is cleared and the result stays: on row 1, the prompt
  // below it; or on row 23, where the closing line of row 24 scrolls both
  // up twice.
  const int result_row = run.end == QuitCase::kClosingLine ? 21 : 1;
  const std::string result = term.RowTrimmed(result_row);
  EXPECT_TRUE(result.starts_with("Send Marker: exit 0, ") && result.ends_with(" s.")) << term.Dump();
  std::string rows = std::to_string(result_row) + "|" + result + "\n";
  if (run.end == QuitCase::kClosingLine) rows += "22|" + std::string(kClosingLine) + "\n";
  EXPECT_EQ(rows, NonBlankRows(term, 1, 25)) << term.Dump();
  if (run.end == QuitCase::kCleared) {
    EXPECT_EQ((CursorPos{2, 1}), term.Cursor()) << "the prompt's place";
  }
  ExpectTerminalRestored(term);
}

INSTANTIATE_TEST_SUITE_P(Cases, QuitAnswerTest,
                         testing::Values(QuitCase{"YEnds", "N", "Y", QuitCase::kCleared},
                                         QuitCase{"SmallYEndsWhenAsked", "A", "y", QuitCase::kCleared},
                                         QuitCase{"NReturnsToTheMenu", "N", "N", QuitCase::kMenu},
                                         QuitCase{"YesReturnsToTheMenu", "A", "yes", QuitCase::kMenu},
                                         QuitCase{"AutoQuitWithNSaysGoodbye", "Y", "N", QuitCase::kClosingLine},
                                         QuitCase{"AutoQuitWithYEndsSilently", "Y", "Y", QuitCase::kCleared}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TransferTest, EscInThePickListRunsNothing) {
  WriteRecorder();
  WriteTable({Protocol("Recorder", bin_dir_, "./record.sh %f", "./record.sh")});
  TerminalSession term(Quaymark());
  ASSERT_TRUE(WaitForMenu(term, 1, "the menu at start"));

  for (const auto& [key, title] : {std::pair{'s', kSendTitle}, std::pair{'r', kReceiveTitle}}) {
    term.Send(std::string(1, key));
    ASSERT_TRUE(term.WaitForText(title));
    term.Press(WalkKey::kEsc);
    ASSERT_TRUE(term.WaitFor([&] { return BackdropShown(term); }, "the list erased"));
    EXPECT_EQ("", NonBlankRows(term, 23, 25)) << "no command was run";
  }
  // The menu carries on: a transfer still works.
  Choose(term, 's', kSendTitle);
  TypeFileNames(term, {});
  AnswerQuitQuestion(term, "n");
  EXPECT_EQ((Call{bin_dir_, {}}), TakeCall(term));
  term.Press(WalkKey::kEnter);
  ASSERT_TRUE(WaitForMenu(term, 1, "the menu after the transfer"));
  QuitWithClosingLine(term);
}

struct FailureCase {
  const char* name;
  const char* script;  // written to b/prog.sh, unless empty
  mode_t mode;
  // What shows between the command line and the notice, row by row: the
  // program's last words, or its shell's, as a part of each row.
  std::vector<std::string_view> output;
  std::string_view notice;
  const char* interrupt;  // typed once the last words show and `running` runs
  const char* running;
};
void PrintTo(const FailureCase& test_case, std::ostream* out) { *out << test_case.name; }

class FailureReportTest : public TransferTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(FailureReportTest, IsShownBesideTheProgramsLastWordsUntilAKey) {
  const FailureCase& run = GetParam();
  if (*run.script != '\0') WriteScript("prog.sh", run.script, run.mode);
  WriteTable({Protocol("Failing", bin_dir_, "./prog.sh", "./prog.sh")});
  TerminalSession term(Quaymark());
  ASSERT_TRUE(WaitForMenu(term, 1, "the menu at start"));

  Choose(term, 'r', kReceiveTitle);
  AnswerQuitQuestion(term, "n");
  if (*run.interrupt != '\0') {
    ASSERT_TRUE(term.WaitForText(run.output.front()));
    // Until the shell has started it, the shell would take the key alone.
    ASSERT_TRUE(
        term.WaitFor([&] { return RunsInSession(term.Pid(), run.running); }, std::string(run.running) + " running"));
    term.Send(run.interrupt);
  }
  ASSERT_TRUE(term.WaitForText(run.notice));
  const int notice_row = RowWith(term, run.notice);
  EXPECT_EQ(run.notice, term.RowTrimmed(notice_row)) << "on a row of its own\n" << term.Dump();
  // The template's filling blanks wrap the command line onto a second row.
  const int command_row = RowWith(term, "Command Line: ./prog.sh");
  ASSERT_NE(0, command_row) << term.Dump();
  std::vector<std::string> output;
  for (int row = command_row + 2; row < notice_row; ++row) {
    if (!term.RowTrimmed(row).empty()) output.push_back(term.RowTrimmed(row));
  }
  ASSERT_EQ(run.output.size(), output.size()) << term.Dump();
  for (std::size_t i = 0; i < output.size(); ++i) {
    EXPECT_NE(std::string::npos, output[i].find(run.output[i])) << term.Dump();
  }

  // The report waits for a key, which it takes for itself: "q" does not quit.
  term.Pump(milliseconds(300));
  ASSERT_EQ(notice_row, RowWith(term, run.notice)) << term.Dump();
  term.Send("q");
  ASSERT_TRUE(WaitForMenu(term, 2, "the menu after the key"));
  EXPECT_EQ(0, RowWith(term, run.notice));
  term.Send("r");
  ASSERT_TRUE(term.WaitForText(kReceiveTitle)) << "the program carries on";
  term.Press(WalkKey::kEsc);
  ASSERT_TRUE(term.WaitFor([&] { return RowWith(term, kReceiveTitle) == 0; }, "the list erased"));
  QuitWithClosingLine(term);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailureReportTest,
    testing::Values(FailureCase{"ExitStatus3",
                                "#!/bin/sh\necho 'prog.sh: line not answering'\nexit 3\n",
                                0755,
                                {"prog.sh: line not answering"},
                                "Protocol program ended with exit status 3. Press a key...",
                                "",
                                ""},
                    FailureCase{"NotFound",
                                "",
                                0,
                                {"./prog.sh: "},
                                "Protocol program ended with exit status 127 (not found). Press a key...",
                                "",
                                ""},
                    FailureCase{"NotExecutable",
                                "#!/bin/sh\nexit 0\n",
                                0644,
                                {"./prog.sh: "},
                                "Protocol program ended with exit status 126 (not executable). Press a key...",
                                "",
                                ""},
                    // Ctrl-C stops the protocol program, not Quaymark.
                    FailureCase{"CtrlC",
                                "#!/bin/sh\necho started\nsleep 30\n",
                                0755,
                                {"started", "^C"},
                                "Protocol program was stopped by signal SIGINT. Press a key...",
                                "\x03",
                                "sleep"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TransferTest, ZmodemSendsTwoFilesOverASerialLine) {
  QUAYMARK_NEED_LRZSZ();
  const std::string small = "A small file.\r\nWith CR LF and a \x1a byte.\n";
  const std::string large = RandomBytes(200 * 1024);
  dir_.WriteFile("b/small.txt", small);
  dir_.WriteFile("b/random.bin", large);
  dir_.MakeDir("in");

  WriteTable({Protocol("Zmodem", bin_dir_, "sz %f <../ttyA >../ttyA", "rz <../ttyA >../ttyA")});

  SerialLine line(dir_.PathOf("ttyA"), dir_.PathOf("ttyB"), dir_.PathOf("socat.log"));
  ASSERT_TRUE(line.Ready());
  Helper receiver("cd " + dir_.PathOf("in") + " && exec timeout 90 rz -y <../ttyB >../ttyB", dir_.PathOf("rz.log"));
  ASSERT_TRUE(receiver.Started());

  TerminalSession term(Quaymark());
  ASSERT_TRUE(WaitForMenu(term, 1, "the menu at start"));
  Choose(term, 's', kSendTitle);
  TypeFileNames(term, {"small.txt", "random.bin"});
  AnswerQuitQuestion(term, "n");
  ASSERT_TRUE(WaitForMenu(term, 1, "the menu after the transfer", kTransferTimeout));

  // rz may linger after the last file, waiting for the sender's "over and
  // out"; what counts is that both files are there, whole.
  const auto arrived = [&] {
    return dir_.ReadFile("in/small.txt") == small && dir_.ReadFile("in/random.bin") == large;
  };
  EXPECT_TRUE(term.WaitFor([&] { return arrived() || receiver.Exited().value_or(0) != 0; },
                           "both files in the receive directory", kTransferTimeout))
      << "received " << dir_.ReadFile("in/small.txt").value_or("").size() << " and "
      << dir_.ReadFile("in/random.bin").value_or("").size() << " bytes\n"
      << dir_.ReadFile("rz.log").value_or("");
  EXPECT_EQ(0, receiver.Exited().value_or(0)) << dir_.ReadFile("rz.log").value_or("");
  EXPECT_EQ((std::vector<std::string>{"random.bin", "small.txt"}), dir_.List("in"));
  QuitWithClosingLine(term);
}

}  // namespace
}  // namespace quaymark::e2e
