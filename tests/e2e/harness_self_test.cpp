// The terminal harness proven on /bin/sh alone, so that an end-to-end
// failure points at the program and not at the harness.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "e2e/temp_dir.h"
#include "e2e/terminal_session.h"
#include "support/other_user.h"

namespace quaymark::e2e {
namespace {

SessionOptions Shell(std::string script) { return {.program = "/bin/sh", .args = {"-c", std::move(script)}}; }

TEST(TerminalSessionTest, ScreenShowsTextColoursAttributesAndCursor) {
  SessionOptions options = Shell(R"(printf '\033[3;5H\033[31;44mred\033[0m \033[1;5;7mX\033[0m \342\226\222)"
                                 R"(\033[?25l\033[10;20H'; exit 0)");
  options.earlier_output = "\033[5;1Hearlier output";
  TerminalSession term(options);

  ASSERT_EQ(ExitStatus::Exited(0), term.WaitForExit()) << term.Dump();
  EXPECT_EQ("    red X \u2592", term.RowTrimmed(3));
  EXPECT_EQ(82u, term.Row(3).size()) << "80 cells, one of them a glyph of three bytes";
  EXPECT_EQ("earlier output", term.RowTrimmed(5));

  const Cell red = term.CellAt(3, 5);
  EXPECT_EQ("r", red.glyph);
  EXPECT_EQ(XtermColour::Red, red.fg.Xterm16());
  EXPECT_EQ(XtermColour::Blue, red.bg.Xterm16());
  EXPECT_FALSE(red.bold || red.blink || red.reverse);

  const Cell plain = term.CellAt(3, 8);
  EXPECT_TRUE(plain.fg.is_default);
  EXPECT_TRUE(plain.bg.is_default);
  EXPECT_EQ(XtermColour::None, plain.bg.Xterm16());

  const Cell marked = term.CellAt(3, 9);
  EXPECT_TRUE(marked.bold && marked.blink && marked.reverse);
  EXPECT_EQ(U'\u2592', term.CellAt(3, 11).code);

  EXPECT_EQ((CursorPos{10, 20}), term.Cursor());
  EXPECT_FALSE(term.CursorVisible());
}

struct KeyModeCase {
  const char* name;
  const char* mode;      // written by the program before it reads
  const char* expected;  // what it read, as od shows it
};
void PrintTo(const KeyModeCase& test_case, std::ostream* out) { *out << test_case.name; }

class KeyModeTest : public testing::TestWithParam<KeyModeCase> {};

TEST_P(KeyModeTest, KeysAreSentAsXtermSendsThemInTheModeSet) {
  TerminalSession term({.program = "/bin/sh",
                        .args = {"-c",
                                 "stty raw -echo; printf \"$MODE\"ready; "
                                 "head -c 16 | od -An -tx1"},
                        .env = {{"MODE", GetParam().mode}}});
  ASSERT_TRUE(term.WaitForRow(1, "ready"));

  for (WalkKey key : {WalkKey::kUp, WalkKey::kHome, WalkKey::kDelete, WalkKey::kF1, WalkKey::kEnter,
                      WalkKey::kBackspace, WalkKey::kEsc}) {
    term.Press(key);
  }

  EXPECT_TRUE(term.WaitForRow(1, GetParam().expected));
  EXPECT_EQ(ExitStatus::Exited(0), term.WaitForExit());
}

INSTANTIATE_TEST_SUITE_P(Modes, KeyModeTest,
                         testing::Values(KeyModeCase{"Normal", "", " 1b 5b 41 1b 5b 48 1b 5b 33 7e 1b 4f 50 0d 7f 1b"},
                                         KeyModeCase{"ApplicationCursorKeys", "\\033[?1h\\033=",
                                                     " 1b 4f 41 1b 4f 48 1b 5b 33 7e 1b 4f 50 0d 7f 1b"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TerminalSessionTest, ResizeReachesTheProgram) {
  TerminalSession term(
      Shell("trap 'stty size; exit 0' WINCH; stty size; "
            "while :; do sleep 0.05; done"));
  ASSERT_TRUE(term.WaitForRow(1, "25 80"));

  term.Resize(40, 100);

  EXPECT_TRUE(term.WaitForRow(2, "40 100"));
  EXPECT_EQ(40, term.Rows());
  EXPECT_EQ(100, term.Cols());
  EXPECT_EQ(ExitStatus::Exited(0), term.WaitForExit());
}

struct EndCase {
  const char* name;
  const char* script;
  int harness_signal;  // sent once "ready" shows; 0 for none
  ExitStatus expected;
};
void PrintTo(const EndCase& test_case, std::ostream* out) { *out << test_case.name; }

class EndTest : public testing::TestWithParam<EndCase> {};

TEST_P(EndTest, ReportsTheStatusAShellWouldSee) {
  const EndCase& end = GetParam();
  TerminalSession term(Shell(end.script));
  if (end.harness_signal != 0) {
    ASSERT_TRUE(term.WaitForText("ready"));
    term.Kill(end.harness_signal);
  }

  const ExitStatus exit_status = term.WaitForExit();

  EXPECT_EQ(end.expected, exit_status);
  EXPECT_EQ(end.expected.signal, exit_status.signal);
}

INSTANTIATE_TEST_SUITE_P(Ends, EndTest,
                         testing::Values(EndCase{"ExitCode", "exit 7", 0, ExitStatus::Exited(7)},
                                         EndCase{"OwnSignal", "kill -TERM $$", 0, ExitStatus::KilledBy(SIGTERM)},
                                         EndCase{"HarnessKill", "printf ready; exec sleep 30", SIGKILL,
                                                 ExitStatus::KilledBy(SIGKILL)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TerminalSessionTest, AllOutputIsOnTheScreenOnceTheProgramHasEnded) {
  // More than the pty holds, so the program only gets to its end if the
  // wait keeps reading.
  TerminalSession term(
      Shell("i=0; while [ $i -lt 3000 ]; do echo line $i; i=$((i+1)); done; "
            "printf 'last words'; exit 3"));

  ASSERT_EQ(ExitStatus::Exited(3), term.WaitForExit(std::chrono::seconds(20)));
  EXPECT_EQ("line 2999", term.RowTrimmed(24));
  EXPECT_EQ("last words", term.RowTrimmed(25));
}

TEST(TerminalSessionTest, ModesAfterTheEndAreThoseTheProgramLeft) {
  TerminalSession changed(Shell("stty -icanon -echo"));
  TerminalSession untouched(Shell("exit 0"));
  ASSERT_EQ(ExitStatus::Exited(0), changed.WaitForExit());
  ASSERT_EQ(ExitStatus::Exited(0), untouched.WaitForExit());

  EXPECT_TRUE(changed.ModesBeforeStart().c_lflag & ICANON);
  EXPECT_EQ("ICANON was on, is off; ECHO was on, is off; ",
            ModesDifference(changed.ModesBeforeStart(), changed.Modes()));
  EXPECT_EQ("", ModesDifference(untouched.ModesBeforeStart(), untouched.Modes()));
}

TEST(TerminalSessionTest, ProgramGetsACleanEnvironmentAndItsDirectory) {
  ::setenv("QUAYMARK_E2E_PARENT_ONLY", "1", 1);
  TempDir dir;
  TerminalSession term({.program = "/bin/sh",
                        .args = {"-c", "pwd; env | sort; printf 'a\\r\\nb\\032' > out.bin"},
                        .env = {{"QUAYMARK", "/somewhere"}},
                        .unset_env = {"HOME"},
                        .working_dir = dir.Path()});

  ASSERT_EQ(ExitStatus::Exited(0), term.WaitForExit());
  const std::string screen = term.ScreenText();
  EXPECT_EQ(dir.Path(), term.RowTrimmed(1));
  EXPECT_NE(std::string::npos, screen.find("\nQUAYMARK=/somewhere\n")) << screen;
  EXPECT_NE(std::string::npos, screen.find("\nTERM=xterm-256color\n")) << screen;
  EXPECT_NE(std::string::npos, screen.find("\nLANG=C.UTF-8\n")) << screen;
  EXPECT_EQ(std::string::npos, screen.find("HOME=")) << screen;
  EXPECT_EQ(std::string::npos, screen.find("QUAYMARK_E2E_PARENT_ONLY")) << screen;
  EXPECT_EQ(std::vector<std::string>{"out.bin"}, dir.List());
  EXPECT_EQ(std::string("a\r\nb\x1a"), dir.ReadFile("out.bin"));
}

TEST(TerminalSessionTest, StandardErrorGoesToItsFileWhenOneIsNamed) {
  TempDir dir;
  dir.WriteFile("stderr", "left from before\n");
  SessionOptions options = Shell("echo out; echo err >&2; [ -t 0 ] && [ -t 1 ] && ! [ -t 2 ]");
  options.stderr_path = dir.PathOf("stderr");
  TerminalSession term(options);
  TerminalSession to_terminal(Shell("echo out; echo err >&2"));

  ASSERT_EQ(ExitStatus::Exited(0), term.WaitForExit()) << "input and output stay the terminal";
  EXPECT_EQ("out", term.RowTrimmed(1));
  EXPECT_EQ("", term.RowTrimmed(2));
  EXPECT_EQ(std::string("err\n"), dir.ReadFile("stderr"));
  ASSERT_EQ(ExitStatus::Exited(0), to_terminal.WaitForExit());
  EXPECT_EQ("err", to_terminal.RowTrimmed(2));
}

// A program started unprivileged is neither root nor in root's groups,
// and its terminal is its own; a body run unprivileged cannot read a file
// of mode 0600 that is not its user's.
TEST(UnprivilegedTest, ProgramAndBodyRunWithoutPrivileges) {
  const quaymark::testing::UnprivilegedUser user = quaymark::testing::Unprivileged();
  TerminalSession term({.program = "/bin/sh",
                        .args = {"-c", "echo \"$(id -u):$(id -G):$(stat -c %u \"$(tty)\")\""},
                        .unprivileged = true});
  ASSERT_EQ(ExitStatus::Exited(0), term.WaitForExit()) << term.Dump();
  EXPECT_EQ(std::to_string(user.uid) + ":" + std::to_string(user.gid) + ":" + std::to_string(user.uid),
            term.RowTrimmed(1));

  TempDir dir;
  ASSERT_EQ(0, ::chmod(dir.Path().c_str(), 0755));
  dir.WriteFile("secret", "x");
  const std::string path = dir.PathOf("secret");
  ASSERT_EQ(0, ::chmod(path.c_str(), 0600));
  if (quaymark::testing::RunningAsRoot())
    ASSERT_EQ(0, ::chown(path.c_str(), 0, 0));
  else
    ASSERT_EQ(0, ::chmod(path.c_str(), 0));
  EXPECT_EQ(1, quaymark::testing::RunUnprivileged([&] { return ::access(path.c_str(), R_OK) == 0 ? 0 : 1; }));
}

}  // namespace
}  // namespace quaymark::e2e
