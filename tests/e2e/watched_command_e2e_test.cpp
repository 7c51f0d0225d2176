// What a watched command's own terminal gives it, seen through libvterm:
// a command on the alternate screen has all 24 rows until it leaves it; a
// template without "%d", or with the program's own terminal as the
// device, gets the terminal as before; keys, Ctrl-C and Ctrl-\ reach the
// command through its terminal; Ctrl-Z with a transfer under way stops the
// program and the transfer, and fg brings both back; a resize leaves the
// command at 80 x 24.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "e2e/process_table.h"
#include "e2e/progress_fixture.h"

namespace quaymark::e2e {
namespace {

// ---- The command's terminal ------------------------------------------------

// A command that takes the alternate screen has all 24 rows; when it
// leaves it, the frame and the progress rows come back under its main
// screen.
TEST_F(ProgressTest, ACommandOnTheAlternateScreenHasAllRowsUntilItLeavesIt) {
  QUAYMARK_NEED_RELAY();
  ASSERT_NO_FATAL_FAILURE(StartScript("Full", "full.sh",
                                      "#!/bin/sh\n"
                                      "echo 'before the full screen'\n"
                                      "tput smcup; tput clear\n"
                                      "tput cup 0 0; printf 'FULL TOP'\n"
                                      "tput cup 20 0; printf 'FULL ROW 21'\n"
                                      "tput cup 23 0; printf 'FULL BOTTOM'\n"
                                      "while [ ! -e go1 ]; do sleep 0.05; done\n"
                                      "tput rmcup\n"
                                      "echo 'after the full screen'\n"
                                      "while [ ! -e go2 ]; do sleep 0.05; done\n"));

  EXPECT_TRUE(WaitUntil(
      [](const Rows& rows) {
        for (int row = 1; row <= 24; ++row) {
          const std::string expected = row == 1    ? "FULL TOP"
                                       : row == 21 ? "FULL ROW 21"
                                       : row == 24 ? "FULL BOTTOM"
                                                   : "";
          if (RowAt(rows, row) != expected) return false;
        }
        return true;
      },
      "the command's full screen on rows 1 to 24, nothing of the frame or the progress"));

  dir_.WriteFile("b/go1", "");
  EXPECT_TRUE(WaitUntil(
      [&](const Rows& rows) {
        for (int row = 3; row <= 19; ++row)
          if (!RowAt(rows, row).empty()) return false;
        return RowAt(rows, 1) == "before the full screen" && RowAt(rows, 2) == "after the full screen" &&
               FrameKept(rows) && RowAt(rows, 23) == "Command Line: ./full.sh " + line_->Near() &&
               (RowAt(rows, 24).empty() || IsTimeGone(RowAt(rows, 24)));
      },
      "the command's main screen on rows 1 to 19, the frame and the command line back"));

  dir_.WriteFile("b/go2", "");
  EXPECT_TRUE(WaitUntil([](const Rows& rows) { return MenuWithResult(rows); }, "the menu after the command"));
  EXPECT_TRUE(RowAt(Shown(), 23).starts_with("Send Full: exit 0, ")) << RowAt(Shown(), 23);
}

// Without "%d", or with the program's own terminal as the device, the
// command gets the terminal as before: its bytes reach it as written, it
// runs on the program's own terminal, below "Command Line: ...", and no
// progress is shown.
struct HandOverCase {
  const char* test;
  const char* upload;
  bool own_terminal;  // COM1 is the program's own terminal
};
void PrintTo(const HandOverCase& c, std::ostream* out) { *out << c.test; }

class HandOverTest : public ProgressTest, public testing::WithParamInterface<HandOverCase> {};

TEST_P(HandOverTest, TheCommandGetsTheTerminalAsBefore) {
  const HandOverCase& c = GetParam();
  WriteScript("hand.sh",
              "#!/bin/sh\n"
              "tty >tty.txt\n"
              "printf 'handed \\033[1mover\\033[m\\n'\n"
              "while [ ! -e go ]; do sleep 0.05; done\n");
  WriteTable({Protocol("Hand", bin_dir_, c.upload, "true")});
  ASSERT_NO_FATAL_FAILURE(
      StartProgram(EmulatorKind::kLibvterm,
                   c.own_terminal ? "printf 'COM1=%s\\n' \"$(tty)\" >'" + config_dir_ + "/ports.cfg'" : ""));
  ASSERT_NO_FATAL_FAILURE(StartSend({}));

  std::string command = "./hand.sh";
  if (c.own_terminal) command += " " + dir_.ReadFile("c/ports.cfg").value_or("COM1=?\n").substr(5);
  if (command.ends_with("\n")) command.pop_back();
  EXPECT_TRUE(WaitUntil(
      [&](const Rows& rows) {
        // Its output follows on the terminal's last row, the row under the
        // command line left as the hand-over leaves it.
        for (int row = 1; row < 23; ++row)
          if (RowAt(rows, row) == "Command Line: " + command &&
              (RowAt(rows, row + 1) == "handed over" || RowAt(rows, row + 2) == "handed over"))
            return true;
        return false;
      },
      "\"handed over\" under \"Command Line: " + command + "\""));
  EXPECT_NE(emulator_->LastOutput().find("handed \033[1mover\033[m"), std::string::npos)
      << "the command's bytes did not reach the terminal as written";
  EXPECT_EQ(dir_.ReadFile("b/tty.txt"), TerminalOf(ProgramPid()) + "\n") << "not the program's own terminal";
  const Rows during = Shown();
  for (int row : {23, 24}) {
    EXPECT_FALSE(RowAt(during, row).starts_with("Sending") || IsTimeGone(RowAt(during, row))) << Picture(during);
  }

  dir_.WriteFile("b/go", "");
  EXPECT_TRUE(WaitUntil([](const Rows& rows) { return MenuWithResult(rows); }, "the menu after the command"));
  EXPECT_TRUE(RowAt(Shown(), 23).starts_with("Send Hand: exit 0, ")) << RowAt(Shown(), 23);
}

INSTANTIATE_TEST_SUITE_P(Terminals, HandOverTest,
                         testing::Values(HandOverCase{"WithoutDevice", "./hand.sh", false},
                                         HandOverCase{"OnItsOwnTerminal", "./hand.sh %d", true}),
                         [](const auto& info) { return std::string(info.param.test); });

// Keys go to the command as typed, through its own terminal, whose line
// discipline echoes them and turns Ctrl-C and Ctrl-\ into its signals; the
// program stays.
struct KeyCase {
  const char* test;
  const char* key;
  const char* signal;
};
void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.test; }

class CommandKeysTest : public ProgressTest, public testing::WithParamInterface<KeyCase> {};

TEST_P(CommandKeysTest, ReachTheCommandThroughItsOwnTerminal) {
  QUAYMARK_NEED_RELAY();
  const KeyCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(StartScript("Keys", "keys.sh",
                                      "#!/bin/sh\n"
                                      "tty >tty.txt\n"
                                      "stty size\n"
                                      "printf 'Your line: '\n"
                                      "read -r line\n"
                                      "printf 'Got [%s]\\n' \"$line\"\n"
                                      "sleep 60\n"));

  ASSERT_TRUE(WaitUntil(
      [&](const Rows& rows) {
        return RowAt(rows, 1) == "24 80" && RowAt(rows, 2) == "Your line:" && FrameKept(rows) &&
               RowAt(rows, 23) == "Command Line: ./keys.sh " + line_->Near();
      },
      "the command's question on rows 1 and 2, the frame and the command line"));
  const std::string tty = dir_.ReadFile("b/tty.txt").value_or("");
  EXPECT_TRUE(tty.starts_with("/dev/pts/")) << tty;
  EXPECT_NE(tty, TerminalOf(ProgramPid()) + "\n") << "the command runs on the program's own terminal";

  // Typed as UTF-8, edited and echoed by the command's terminal, and shown
  // through code page 437: "é" it has, "✓" it lacks.
  emulator_->Type("hello cafx");
  EXPECT_TRUE(WaitForRowText(2, "Your line: hello cafx"));
  emulator_->Press(WalkKey::kBackspace);
  emulator_->Type("é \u2713");
  EXPECT_TRUE(WaitForRowText(2, "Your line: hello café ?"));
  emulator_->Press(WalkKey::kEnter);
  EXPECT_TRUE(WaitForRowText(3, "Got [hello café ?]"));

  emulator_->Type(c.key);
  const std::string notice = std::string("Protocol program was stopped by signal ") + c.signal + ". Press a key...";
  ASSERT_TRUE(WaitUntil(
      [&](const Rows& rows) {
        return RowAt(rows, 24) == notice || RowAt(rows, 23) == notice ||
               RowAt(rows, 23) + " " + RowAt(rows, 24) == notice;
      },
      "\"" + notice + "\""));
  EXPECT_TRUE(Alive(ProgramPid()));
  emulator_->Type("x");
  EXPECT_TRUE(WaitUntil([](const Rows& rows) { return MenuWithResult(rows); }, "the menu after the notice"));
  EXPECT_TRUE(RowAt(Shown(), 23).starts_with(std::string("Send Keys: stopped by ") + c.signal + ", "))
      << RowAt(Shown(), 23);
}

INSTANTIATE_TEST_SUITE_P(Keys, CommandKeysTest,
                         testing::Values(KeyCase{"CtrlC", "\x03", "SIGINT"},
                                         KeyCase{"CtrlBackslash", "\x1c", "SIGQUIT"}),
                         [](const auto& info) { return std::string(info.param.test); });

// A cursor key reaches the command as its own terminal would send it: in
// the normal cursor-key mode until the command asks for the application
// mode, whatever mode the program keeps its own terminal in.
TEST_F(ProgressTest, ACursorKeyReachesTheCommandInItsOwnMode) {
  QUAYMARK_NEED_RELAY();
  ASSERT_NO_FATAL_FAILURE(StartScript("Raw", "raw.sh",
                                      "#!/bin/sh\n"
                                      "stty raw -echo\n"
                                      "printf 'normal\\r\\n'\n"
                                      "dd bs=1 count=3 2>/dev/null | od -An -tx1\n"
                                      "printf '\\r\\033[?1happlication\\r\\n'\n"
                                      "dd bs=1 count=3 2>/dev/null | od -An -tx1\n"
                                      "while [ ! -e go ]; do sleep 0.05; done\n"));
  ASSERT_TRUE(WaitForRowText(1, "normal"));
  emulator_->Press(WalkKey::kUp);
  EXPECT_TRUE(WaitForRowText(2, " 1b 5b 41")) << "not ESC [ A";
  ASSERT_TRUE(WaitForRowText(3, "application"));
  emulator_->Press(WalkKey::kUp);
  EXPECT_TRUE(WaitForRowText(4, " 1b 4f 41")) << "not ESC O A";
  dir_.WriteFile("b/go", "");
  EXPECT_TRUE(WaitUntil([](const Rows& rows) { return MenuWithResult(rows); }, "the menu after the command"));
}

// A resize of the program's terminal leaves the command's at 80 x 24; the
// program draws again at each size, and all of it comes back after a
// terminal too small for it.
TEST_F(ProgressTest, AResizeLeavesTheCommandAt80x24AndTheScreenIsDrawnAgain) {
  QUAYMARK_NEED_RELAY();
  ASSERT_NO_FATAL_FAILURE(StartScript("Size", "size.sh",
                                      "#!/bin/sh\n"
                                      "stty size\n"
                                      "printf 'Resized? '\n"
                                      "read -r line\n"
                                      "stty size\n"
                                      "while [ ! -e go ]; do sleep 0.05; done\n"));
  const std::string command_line = "Command Line: ./size.sh " + line_->Near();
  ASSERT_TRUE(WaitUntil(
      [&](const Rows& rows) {
        return RowAt(rows, 1) == "24 80" && RowAt(rows, 2) == "Resized?" && FrameKept(rows) &&
               RowAt(rows, 23) == command_line;
      },
      "the command's question, the frame and the command line"));

  emulator_->Resize(30, 100);
  EXPECT_TRUE(WaitUntil(
      [&](const Rows& rows) {
        return rows.size() == 30 && RowAt(rows, 1) == "24 80" && RowAt(rows, 2) == "Resized?" && FrameKept(rows) &&
               RowAt(rows, 23) == command_line;
      },
      "the same screen in a terminal of 100 x 30"));
  emulator_->Type("x");
  emulator_->Press(WalkKey::kEnter);
  EXPECT_TRUE(WaitForRowText(3, "24 80")) << "the command's terminal changed its size";

  emulator_->Resize(20, 70);
  EXPECT_TRUE(WaitUntil(
      [](const Rows& rows) {
        return Picture(rows).find("Quaymark needs a terminal of at least 80 columns and 24 rows.") != std::string::npos;
      },
      "the notice of a terminal too small"));
  emulator_->Resize(25, 80);
  EXPECT_TRUE(WaitUntil(
      [&](const Rows& rows) {
        return RowAt(rows, 1) == "24 80" && RowAt(rows, 2) == "Resized? x" && RowAt(rows, 3) == "24 80" &&
               FrameKept(rows) && RowAt(rows, 23) == command_line;
      },
      "the command's screen, the frame and the command line drawn again at 80 x 25"));

  dir_.WriteFile("b/go", "");
  EXPECT_TRUE(WaitUntil([](const Rows& rows) { return MenuWithResult(rows); }, "the menu after the command"));
  EXPECT_TRUE(RowAt(Shown(), 23).starts_with("Send Size: exit 0, ")) << RowAt(Shown(), 23);
}

// Ctrl-Z with a send under way stops the program and the protocol program
// with it, and the shell's prompt comes; fg brings both back, the screen
// drawn again whole, and the send goes on to its end.
TEST_F(ProgressTest, CtrlZStopsTheProgramWithTheTransferAndFgBringsBothBack) {
  QUAYMARK_NEED_RELAY();
  const std::string firmware = RandomBytes(100000, 31);
  dir_.WriteFile("b/fw.img", firmware);
  ASSERT_NO_FATAL_FAILURE(
      StartSendOver("Zmodem", R"(t=%d;sz -vv %f <"$t" >"$t")", 11520, "exec timeout 90 rz <{far} >{far}", {"fw.img"}));
  ASSERT_TRUE(WaitUntil([](const Rows& rows) { return SendPercent(RowAt(rows, 23), "fw.img").value_or(-1) >= 0; },
                        "the progress of fw.img", milliseconds(20000)));
  const pid_t program = ProgramPid();
  const pid_t sz = NearHolder("sz");
  ASSERT_NE(sz, 0) << "no sz holds the line";
  const auto state = [](pid_t pid) { return ReadProcessStat(pid).value_or(ProcessStat{}).state; };

  emulator_->Press(WalkKey::kCtrlZ);
  EXPECT_TRUE(WaitUntil(
      [&](const Rows& rows) {
        return Picture(rows).find("Stopped") != std::string::npos && state(program) == 'T' && state(sz) == 'T';
      },
      "the shell's note of the stopped program, the program and sz stopped"));
  emulator_->Type("fg");
  emulator_->Press(WalkKey::kEnter);
  EXPECT_TRUE(WaitUntil(
      [&](const Rows& rows) {
        for (int row = 3; row <= 19; ++row)
          if (!RowAt(rows, row).empty()) return false;
        return RowAt(rows, 1) == "Sending: fw.img" && RowAt(rows, 2).starts_with("Bytes Sent:") && FrameKept(rows) &&
               SendPercent(RowAt(rows, 23), "fw.img").value_or(-1) >= 0 && IsSendFigures(RowAt(rows, 24), "98 KiB") &&
               state(program) != 'T' && state(sz) != 'T';
      },
      "sz's lines, the frame and the progress drawn again, the program and sz running"));

  const Watched watched = WatchTransfer();
  ASSERT_TRUE(watched.ended) << Picture(watched.end);
  EXPECT_TRUE(ArrivedWhole({{"fw.img", firmware}}));
  EXPECT_TRUE(
      std::regex_match(RowAt(watched.end, 23),
                       std::regex(R"(Send Zmodem: exit 0, \d+\.\d s; sent fw\.img 100,000 B at \d+\.\d KB/s\.)")))
      << RowAt(watched.end, 23);
}

}  // namespace
}  // namespace quaymark::e2e
