// Transfers seen from a terminal: the real program runs shell scripts as its
// protocol programs, which note their arguments and working directory in a
// file, and a real ZMODEM transfer with lrzsz over a pair of pseudo-terminals
// made by socat. Each run has its configuration directory, its start
// directory and the protocol programs' directory apart, so that a command
// run in the wrong place, or a start directory not restored, shows.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/temp_dir.h"
#include "e2e/terminal_session.h"
#include "records/protocol_table.h"

extern char** environ;

namespace quaymark::e2e {
namespace {

constexpr std::string_view kClosingLine = "Thank you for using Quaymark v2.00...";
constexpr std::string_view kQuitPrompt = " Automatically quit after transfer? [Y/N]: ";
constexpr std::string_view kSendTitle = "[ Send File(s) ]";
constexpr std::string_view kReceiveTitle = "[ Receive File(s) ]";
constexpr int kEntryRow = 19, kEntryColumn = 20;
constexpr milliseconds kTransferTimeout{60000};

// A monochrome system without sound, so no tune or pause follows a transfer.
std::string Settings(std::string_view auto_quit) {
  return "M\r\n1\r\n2400\r\nN\r\n" + std::string(auto_quit) + "\r\n";
}

// The protocol program that notes how it was run: the directory it runs in,
// then each argument on a line of its own, written whole in one rename. It
// then waits for a line from the terminal, so that the test sees the screen
// as it stood while the command ran.
std::string RecorderScript(const std::string& record_path) {
  return "#!/bin/sh\n"
         "{ pwd -P; for arg in \"$@\"; do printf '%s\\n' \"$arg\"; done; } > '" +
         record_path + ".part'\n"
         "mv '" + record_path + ".part' '" + record_path + "'\n"
         "read reply\n";
}

// How the recorder was run.
struct Call {
  std::string directory;
  std::vector<std::string> args;
  bool operator==(const Call&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Call& call) {
  out << "in " << call.directory << ":";
  for (const std::string& arg : call.args) out << " [" << arg << "]";
  return out;
}

Call ParseCall(const std::string& text) {
  std::istringstream lines(text);
  Call call;
  std::getline(lines, call.directory);
  for (std::string arg; std::getline(lines, arg);) call.args.push_back(arg);
  return call;
}

// The rows from `first` to `last` that are not blank, as "row|text" lines.
std::string NonBlankRows(const TerminalSession& term, int first, int last) {
  std::string rows;
  for (int row = first; row <= last; ++row) {
    if (!term.RowTrimmed(row).empty()) rows += std::to_string(row) + "|" + term.RowTrimmed(row) + "\n";
  }
  return rows;
}

// The first row showing `text`, or 0.
int RowWith(const TerminalSession& term, std::string_view text) {
  for (int row = 1; row <= term.Rows(); ++row) {
    if (term.Row(row).find(text) != std::string::npos) return row;
  }
  return 0;
}

// `count` backdrop glyphs as the terminal shows them.
std::string Shade(int count) {
  std::string shade;
  for (int i = 0; i < count; ++i) shade += "\u2593";
  return shade;
}

// Item `item`'s label in row 5 + item is drawn in the highlight colours,
// black on light grey on a monochrome system.
bool Highlighted(const TerminalSession& term, int item) {
  const Cell cell = term.CellAt(5 + item, 31);
  return cell.bg.Xterm16() == XtermColour::White && cell.fg.Xterm16() == XtermColour::Black;
}

// Rows 2 to 19 show the backdrop in columns 2 to 79, but for the menu box
// in columns 30 to 50 of rows 5 to 13: no list or question is left.
bool BackdropShown(const TerminalSession& term) {
  for (int row = 2; row <= 19; ++row) {
    const bool box_row = row >= 5 && row <= 13;
    if (box_row ? term.Text(row, 2, 28) != Shade(28) || term.Text(row, 51, 29) != Shade(29)
                : term.Text(row, 2, 78) != Shade(78)) {
      return false;
    }
  }
  return true;
}

// The main screen freshly painted: title, backdrop, status line and the menu
// with item `item` highlighted, and rows 23 and 24 cleared of any command's
// output.
testing::AssertionResult WaitForMenu(TerminalSession& term, int item, std::string_view what,
                                     milliseconds timeout = kDefaultTimeout) {
  return term.WaitFor(
      [&] {
        return term.Row(1).find("[ Quaymark v2.00 - Protocol Transfer Menu ]") != std::string::npos &&
               term.RowTrimmed(21).starts_with("\u2502 Communication Port: COM") &&
               term.Text(6, 31, 19) == " Send File(s)      " && term.Text(12, 31, 5) == " Quit" &&
               Highlighted(term, item) && !Highlighted(term, item == 1 ? 7 : 1) && term.RowTrimmed(23).empty() &&
               term.RowTrimmed(24).empty() && BackdropShown(term);
      },
      what, timeout);
}

class TransferTest : public testing::Test {
 protected:
  TransferTest() { dir_.WriteFile("c/quaymark.cfg", Settings("N")); }

  // Quaymark with `args`, started in the work directory.
  SessionOptions Quaymark(std::vector<std::string> args = {}) const {
    return {.program = QUAYMARK_BINARY,
            .args = std::move(args),
            .env = {{"QUAYMARK", config_dir_}},
            .working_dir = work_dir_};
  }

  void WriteTable(const std::vector<ProtocolRecord>& records) const {
    std::string bytes;
    for (const ProtocolRecord& record : records) bytes += record.Encode();
    dir_.WriteFile("c/proto.cfg", bytes);
  }

  // A protocol record whose ProgramPath is `program_dir`, which must fit.
  static ProtocolRecord Protocol(std::string_view name, const std::string& program_dir, std::string_view upload,
                                 std::string_view download) {
    EXPECT_LE(program_dir.size(), ProtocolRecord::kPathWidth) << program_dir;
    EXPECT_LE(upload.size(), ProtocolRecord::kCommandWidth) << upload;
    EXPECT_LE(download.size(), ProtocolRecord::kCommandWidth) << download;
    return ProtocolRecord::From(name, program_dir, upload, download);
  }

  // Writes an executable script into the protocol programs' directory.
  void WriteScript(const std::string& name, const std::string& text, mode_t mode = 0755) const {
    dir_.WriteFile("b/" + name, text);
    chmod(dir_.PathOf("b/" + name).c_str(), mode);
  }

  void WriteRecorder() const { WriteScript("record.sh", RecorderScript(record_path_)); }

  // Opens the list with `key` and chooses entry `entry`.
  static void Choose(TerminalSession& term, char key, std::string_view title, int entry = 1) {
    term.Send(std::string(1, key));
    ASSERT_TRUE(term.WaitForText(title));
    for (int i = 1; i < entry; ++i) term.Press(Key::Down);
    term.Press(Key::Enter);
  }

  // Waits for the prompt of file `number` on row 19 and types `name`.
  static void TypeFileName(TerminalSession& term, int number, std::string_view name) {
    const std::string prompt = " File # " + std::to_string(number) + " : ";
    ASSERT_TRUE(term.WaitFor(
        [&] {
          return term.Text(kEntryRow, kEntryColumn, static_cast<int>(prompt.size())) == prompt &&
                 term.Cursor() == CursorPos{kEntryRow, kEntryColumn + static_cast<int>(prompt.size())};
        },
        "the prompt \"" + prompt + "\" on row 19"));
    term.Send(name);
    term.Press(Key::Enter);
  }

  // Types each name, then the empty one that ends the list.
  static void TypeFileNames(TerminalSession& term, const std::vector<std::string>& names) {
    for (std::size_t i = 0; i <= names.size(); ++i) {
      TypeFileName(term, static_cast<int>(i) + 1, i < names.size() ? names[i] : "");
    }
  }

  static void AnswerQuitQuestion(TerminalSession& term, std::string_view answer) {
    const CursorPos input{kEntryRow, kEntryColumn + static_cast<int>(kQuitPrompt.size())};
    ASSERT_TRUE(term.WaitFor(
        [&] {
          return term.Text(kEntryRow, kEntryColumn, static_cast<int>(kQuitPrompt.size())) == kQuitPrompt &&
                 term.Cursor() == input;
        },
        "the quit question on row 19"));
    term.Send(answer);
    term.Press(Key::Enter);
  }

  // Waits for the recorder's note, takes it away for the next call, and
  // lets the recorder end.
  std::optional<Call> TakeCall(TerminalSession& term) {
    const testing::AssertionResult noted =
        term.WaitFor([&] { return std::filesystem::exists(record_path_); }, "the recorder's note");
    EXPECT_TRUE(noted);
    if (!noted) return std::nullopt;
    const Call call = ParseCall(*dir_.ReadFile("record"));
    std::filesystem::remove(record_path_);
    return call;
  }

  // Row `row` shows the command while it runs, and the rows below it are
  // blank, with the cursor on row 24 for the command's own output.
  static testing::AssertionResult WaitForCommandLine(TerminalSession& term, const std::string& command,
                                                     int row = 23) {
    return term.WaitFor(
        [&] {
          return term.RowTrimmed(row) == "Command Line: " + command && NonBlankRows(term, row + 1, 25).empty() &&
                 term.Cursor() == CursorPos{24, 1};
        },
        "\"Command Line: " + command + "\" on row " + std::to_string(row));
  }

  // After the end, the shell gets its terminal back as it was, however
  // often a command had it meanwhile.
  static void ExpectTerminalRestored(const TerminalSession& term) {
    EXPECT_FALSE(term.AltScreen()) << term.Dump();
    EXPECT_TRUE(term.CursorVisible()) << term.Dump();
    EXPECT_EQ("", ModesDifference(term.ModesBeforeStart(), term.Modes()));
  }

  // The program ended the way the Quit item ends it.
  static void QuitWithClosingLine(TerminalSession& term) {
    term.Send("q");
    ASSERT_EQ(ExitStatus::Exited(0), term.WaitForExit()) << term.Dump();
    EXPECT_NE(0, RowWith(term, kClosingLine)) << term.Dump();
    ExpectTerminalRestored(term);
  }

  TempDir dir_;
  const std::string config_dir_ = dir_.MakeDir("c");
  const std::string work_dir_ = std::filesystem::canonical(dir_.MakeDir("w")).string();
  const std::string bin_dir_ = std::filesystem::canonical(dir_.MakeDir("b")).string();
  const std::string record_path_ = dir_.PathOf("record");
};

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
  term.Press(Key::Enter);
  ASSERT_TRUE(WaitForMenu(term, run.item, "the menu after the first transfer"));

  // No ProgramPath: the command runs where the program was started, so that
  // is where the first transfer left it.
  Choose(term, run.key, run.title, 2);
  AnswerQuitQuestion(term, "n");
  EXPECT_EQ((Call{work_dir_, {"here-" + word, "2"}}), TakeCall(term));
  // Without "%f" the template keeps its filling blanks, which take the
  // command line onto row 24 and so scroll it up by one.
  EXPECT_TRUE(WaitForCommandLine(term, recorder + " here-" + word + " 2", 22));
  term.Press(Key::Enter);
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
  term.Press(Key::Enter);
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
  dir_.WriteFile("c/quaymark.cfg", Settings(run.auto_quit));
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
  // The screen is cleared; the closing line scrolls up twice from row 24.
  const std::string rows = run.end == QuitCase::kClosingLine ? "22|" + std::string(kClosingLine) + "\n" : "";
  EXPECT_EQ(rows, NonBlankRows(term, 1, 25)) << term.Dump();
  ExpectTerminalRestored(term);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QuitAnswerTest,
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
    term.Press(Key::Esc);
    ASSERT_TRUE(term.WaitFor([&] { return BackdropShown(term); }, "the list erased"));
    EXPECT_EQ("", NonBlankRows(term, 23, 25)) << "no command was run";
  }
  // The menu carries on: a transfer still works.
  Choose(term, 's', kSendTitle);
  TypeFileNames(term, {});
  AnswerQuitQuestion(term, "n");
  EXPECT_EQ((Call{bin_dir_, {}}), TakeCall(term));
  term.Press(Key::Enter);
  ASSERT_TRUE(WaitForMenu(term, 1, "the menu after the transfer"));
  QuitWithClosingLine(term);
}

// Whether a process named `name` runs in the session that `leader` leads.
bool RunsInSession(pid_t leader, std::string_view name) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    std::ifstream file(entry.path() / "stat");
    std::string stat;
    if (!std::getline(file, stat)) continue;
    // pid (name) state ppid pgrp session ...
    const std::size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos ||
        stat.substr(open + 1, close - open - 1) != name) {
      continue;
    }
    std::istringstream fields(stat.substr(close + 1));
    char state = 0;
    pid_t parent = 0, group = 0, session = 0;
    if (fields >> state >> parent >> group >> session && session == leader) return true;
  }
  return false;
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
    ASSERT_TRUE(term.WaitFor([&] { return RunsInSession(term.Pid(), run.running); },
                             std::string(run.running) + " running"));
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
  term.Press(Key::Esc);
  ASSERT_TRUE(term.WaitFor([&] { return RowWith(term, kReceiveTitle) == 0; }, "the list erased"));
  QuitWithClosingLine(term);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailureReportTest,
    testing::Values(
        FailureCase{"ExitStatus3", "#!/bin/sh\necho 'prog.sh: line not answering'\nexit 3\n", 0755,
                    {"prog.sh: line not answering"},
                    "Protocol program ended with exit status 3. Press a key...", "", ""},
        FailureCase{"NotFound", "", 0, {"./prog.sh: "},
                    "Protocol program ended with exit status 127 (not found). Press a key...", "", ""},
        FailureCase{"NotExecutable", "#!/bin/sh\nexit 0\n", 0644, {"./prog.sh: "},
                    "Protocol program ended with exit status 126 (not executable). Press a key...", "", ""},
        // Ctrl-C stops the protocol program, not Quaymark.
        FailureCase{"CtrlC", "#!/bin/sh\necho started\nsleep 30\n", 0755, {"started", "^C"},
                    "Protocol program was stopped by signal SIGINT. Press a key...", "\x03", "sleep"}),
    [](const auto& info) { return std::string(info.param.name); });

// A program the test starts and, unless it has ended, kills at the end.
class Helper {
 public:
  // Runs `command` through /bin/sh, its output and errors into `log`.
  Helper(const std::string& command, const std::string& log) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
    if (posix_spawn(&pid_, "/bin/sh", &actions, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Helper() {
    if (pid_ > 0 && !status_) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  Helper(const Helper&) = delete;
  Helper& operator=(const Helper&) = delete;

  bool Started() const { return pid_ > 0; }
  // Its exit status once it has ended.
  std::optional<int> Exited() {
    int status = 0;
    if (!status_ && pid_ > 0 && waitpid(pid_, &status, WNOHANG) == pid_) {
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return status_;
  }

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// Polls `ready` until it holds or `timeout` passes; tells whether it held.
bool Eventually(const std::function<bool()>& ready, milliseconds timeout = milliseconds(10000)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!ready()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(milliseconds(10));
  }
  return true;
}

bool OnPath(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

std::string RandomBytes(std::size_t size) {
  std::mt19937 generator(20240229);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(generator());
  return bytes;
}

TEST_F(TransferTest, ZmodemSendsTwoFilesOverASerialLine) {
  for (const char* program : {"sz", "rz", "socat"}) {
    if (!OnPath(program)) GTEST_SKIP() << program << " is not on PATH (packages lrzsz, socat)";
  }
  const std::string small = "A small file.\r\nWith CR LF and a \x1a byte.\n";
  const std::string large = RandomBytes(200 * 1024);
  dir_.WriteFile("b/small.txt", small);
  dir_.WriteFile("b/random.bin", large);
  dir_.MakeDir("in");

  WriteTable({Protocol("Zmodem", bin_dir_, "sz %f <../ttyA >../ttyA", "rz <../ttyA >../ttyA")});

  // The two ends of the line; socat makes them and the links to them.
  Helper line("exec socat -d -d pty,raw,echo=0,link=" + dir_.PathOf("ttyA") + " pty,raw,echo=0,link=" +
                  dir_.PathOf("ttyB"),
              dir_.PathOf("socat.log"));
  ASSERT_TRUE(line.Started());
  ASSERT_TRUE(Eventually([&] {
    return (std::filesystem::exists(dir_.PathOf("ttyA")) && std::filesystem::exists(dir_.PathOf("ttyB"))) ||
           line.Exited();
  })) << "socat made no line";
  ASSERT_FALSE(line.Exited()) << dir_.ReadFile("socat.log").value_or("");
  Helper receiver("cd " + dir_.PathOf("in") + " && exec timeout 90 rz -y <../ttyB >../ttyB",
                  dir_.PathOf("rz.log"));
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
