// A transfer watched while it runs, seen through real emulators: real
// lrzsz (and C-Kermit where it is installed) sends and receives over the
// throttled relay, its far end worked by the same programs. While the
// command runs, rows 1 to 19 show the command's own lines, rows 20 to 22
// the status frame unchanged, and rows 23 and 24 the progress, a send's
// percentage rising; afterwards the result line names the bytes and the
// rate, and the file is whole at the far end. Then what the command's own
// terminal gives: a full-screen command on all 24 rows, a template without
// "%d" handed the terminal as before, keys and Ctrl-C reaching the command,
// Ctrl-Z and fg with a transfer under way, and a resize that leaves the
// command at 80 x 24.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "e2e/process_table.h"
#include "e2e/progress_fixture.h"

namespace quaymark::e2e {
namespace {

// `number` with its thousands grouped by commas, as the result line
// writes a size.
std::string Grouped(std::size_t number) {
  std::string digits = std::to_string(number);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<std::size_t>(at), ",");
  return digits;
}

// ---- Sends with the progress rising ------------------------------------

struct SendCase {
  const char* test;
  EmulatorKind emulator;
  const char* protocol;
  const char* upload;
  const char* far_end;  // run in far/, {far} the line's far end
  std::size_t size;
  const char* whole;  // the size as the figure row shows it
  int rate;           // of the line, bytes a second
  // What the command writes on its terminal while it sends: its first row,
  // and how the row below it begins.
  const char* first_line;
  const char* progress_line;
  std::size_t least_steps;  // percentages seen, each higher than the one before
};
void PrintTo(const SendCase& c, std::ostream* out) { *out << c.test; }

class SendProgressTest : public ProgressTest, public testing::WithParamInterface<SendCase> {};

TEST_P(SendProgressTest, ShowsTheCommandTheFrameAndARisingPercentageAndTheFileArrivesWhole) {
  QUAYMARK_NEED_RELAY();
  const SendCase& c = GetParam();
  if (!Installed(c.emulator)) GTEST_SKIP() << NameOf(c.emulator) << " is not installed";
  const std::string firmware = RandomBytes(c.size, 28);
  dir_.WriteFile("b/fw.img", firmware);
  WriteTable({Protocol(c.protocol, bin_dir_, c.upload, "true")});
  ASSERT_NO_FATAL_FAILURE(UseLine(c.rate));
  ASSERT_NO_FATAL_FAILURE(StartFarEnd(c.far_end));
  ASSERT_NO_FATAL_FAILURE(StartProgram(c.emulator));
  ASSERT_NO_FATAL_FAILURE(StartSend({"fw.img"}));

  const Watched watched = WatchTransfer();
  ASSERT_TRUE(watched.ended) << Picture(watched.end);
  EXPECT_TRUE(watched.frame_lost.empty()) << "rows 20 to 22 were not the frame of the menu:\n" << watched.frame_lost;

  // Rows 23 and 24: the command line until the file is found, then the
  // name, the bar and the figures.
  std::string strange;
  bool named = false;
  for (const auto& [name_row, figures] : watched.progress) {
    const std::optional<int> percent = SendPercent(name_row, "fw.img");
    if (!named && name_row.starts_with("Command Line: ")) {
      if (!figures.empty() && !IsTimeGone(figures)) strange += "[" + name_row + "] [" + figures + "]\n";
      continue;
    }
    named = true;
    if (!percent || (*percent >= 0 && !IsSendFigures(figures, c.whole)))
      strange += "[" + name_row + "] [" + figures + "]\n";
  }
  EXPECT_EQ(strange, "") << "rows 23 and 24 not the command line nor the progress of fw.img";
  const std::vector<int> percentages = Percentages(watched, "fw.img");
  EXPECT_TRUE(std::is_sorted(percentages.begin(), percentages.end())) << "the percentage went back:\n"
                                                                      << ProgressText(watched);
  EXPECT_GE(percentages.size(), c.least_steps) << ProgressText(watched);
  EXPECT_LT(percentages.empty() ? 100 : percentages.front(), 50) << ProgressText(watched);

  // Rows 1 to 19: the command's own terminal, its first rows, the rest of
  // it blank, while the progress of its file shows below the frame.
  const bool own_lines = std::any_of(watched.screens.begin(), watched.screens.end(), [&](const Rows& rows) {
    for (int row = 3; row <= 19; ++row)
      if (!RowAt(rows, row).empty()) return false;
    return RowAt(rows, 1) == c.first_line && RowAt(rows, 2).starts_with(c.progress_line) &&
           SendPercent(RowAt(rows, 23), "fw.img").value_or(-1) >= 0;
  });
  EXPECT_TRUE(own_lines) << "no screen with \"" << c.first_line << "\" and \"" << c.progress_line
                         << "...\" on rows 1 and 2 beside the progress; the last:\n"
                         << Picture(watched.last);

  EXPECT_TRUE(ArrivedWhole({{"fw.img", firmware}}));
  // The result: the bytes sent, and their average rate, no faster than
  // the line carries them (how much slower depends on the load).
  const std::string& result = RowAt(watched.end, 23);
  EXPECT_TRUE(
      std::regex_match(result, std::regex("Send " + std::string(c.protocol) + R"(: exit 0, \d+\.\d s; sent fw\.img )" +
                                          Grouped(c.size) + R"( B at \d+\.\d KB/s\.)")))
      << result;
  const double line_rate = c.rate / 1000.0;
  EXPECT_LE(ResultRate(result).value_or(0), line_rate * 1.02 + 0.1) << result;
  // The log line ends in the name, the size and the rate.
  const auto lines = LogLines();
  ASSERT_EQ(lines.size(), 1u) << dir_.ReadFile("c/quaymark.log").value_or("");
  const std::vector<std::string>& fields = lines[0];
  ASSERT_GE(fields.size(), 3u);
  EXPECT_EQ(fields[fields.size() - 3], "fw.img");
  EXPECT_EQ(fields[fields.size() - 2], std::to_string(c.size));
  EXPECT_TRUE(std::regex_match(fields.back(), std::regex(R"(\d+ B/s)"))) << fields.back();
  EXPECT_LE(std::atof(fields.back().c_str()), c.rate * 1.02 + 100) << fields.back();
}

// sz maps its file, sb and sx read it; the long ZMODEM send at 115200
// baud's 11,520 B/s, the others shorter; one through tmux.
INSTANTIATE_TEST_SUITE_P(
    Senders, SendProgressTest,
    testing::Values(SendCase{"ZmodemLibvterm", EmulatorKind::kLibvterm, "Zmodem", R"(t=%d;sz -vv %f <"$t" >"$t")",
                             "exec timeout 90 rz <{far} >{far}", 200000, "195 KiB", 11520, "Sending: fw.img",
                             "Bytes Sent:", 5},
                    SendCase{"YmodemLibvterm", EmulatorKind::kLibvterm, "Ymodem", R"(t=%d;sb -vv %f <"$t" >"$t")",
                             "timeout 90 rb <{far} >{far}; got=$?; printf '\\006' >{far}; exit $got", 61440, "60 KiB",
                             20000, "Sending: fw.img", "Ymodem sectors/kbytes sent:", 2},
                    SendCase{"XmodemLibvterm", EmulatorKind::kLibvterm, "Xmodem", R"(t=%d;sx -vv %f <"$t" >"$t")",
                             "exec timeout 90 rx fw.img <{far} >{far}", 61440, "60 KiB", 20000,
                             "Sending fw.img, 480 blocks: Give your local XMODEM receive command now.",
                             "Xmodem sectors/kbytes sent:", 2},
                    SendCase{"ZmodemTmux", EmulatorKind::kTmux, "Zmodem", R"(t=%d;sz -vv %f <"$t" >"$t")",
                             "exec timeout 90 rz <{far} >{far}", 61440, "60 KiB", 20000, "Sending: fw.img",
                             "Bytes Sent:", 2}),
    [](const auto& info) { return std::string(info.param.test); });

// A batch typed as one word with a wildcard: the files counted as the
// shell expands it, each shown in its turn with its place in the batch.
TEST_F(ProgressTest, ABatchShowsEachFileInItsTurnWithItsPlace) {
  QUAYMARK_NEED_RELAY();
  const std::vector<std::string> names = {"part1.bin", "part2.bin", "part3.bin"};
  std::vector<std::pair<std::string, std::string>> files;
  for (std::size_t i = 0; i < names.size(); ++i) {
    files.emplace_back(names[i], RandomBytes(30000, 40 + static_cast<std::uint32_t>(i)));
    dir_.WriteFile("b/" + names[i], files.back().second);
  }
  WriteTable({Protocol("Ymodem", bin_dir_, R"(t=%d;sb -vv %f <"$t" >"$t")", "true")});
  ASSERT_NO_FATAL_FAILURE(UseLine(20000));
  ASSERT_NO_FATAL_FAILURE(StartFarEnd("timeout 90 rb <{far} >{far}; got=$?; printf '\\006' >{far}; exit $got"));
  ASSERT_NO_FATAL_FAILURE(StartProgram(EmulatorKind::kLibvterm));
  ASSERT_NO_FATAL_FAILURE(StartSend({"part*.bin"}));

  const Watched watched = WatchTransfer();
  ASSERT_TRUE(watched.ended) << Picture(watched.end);
  // The places seen, in order, each once.
  std::vector<std::string> places;
  std::string strange;
  static const std::regex kRow(R"(Sending (part\d\.bin) \((\d) of 3\) \[[#.]{18}\] +\d{1,3}%)");
  for (const auto& [name_row, figures] : watched.progress) {
    std::smatch match;
    if (name_row.starts_with("Command Line: ")) continue;
    if (!std::regex_match(name_row, match, kRow) || match[1].str() != "part" + match[2].str() + ".bin" ||
        !IsSendFigures(figures, "29 KiB")) {
      strange += "[" + name_row + "] [" + figures + "]\n";
      continue;
    }
    if (places.empty() || places.back() != match[2].str()) places.push_back(match[2].str());
  }
  EXPECT_EQ(strange, "") << "rows 23 and 24 not the progress of a file of the batch";
  EXPECT_EQ(places, (std::vector<std::string>{"1", "2", "3"})) << ProgressText(watched);
  EXPECT_TRUE(ArrivedWhole(files));
  // The result line is cut to its room; the log line holds all of it.
  const std::string& result = RowAt(watched.end, 23);
  EXPECT_TRUE(std::regex_match(result, std::regex(R"(Send Ymodem: exit 0, \d+\.\d s; sent part1\.bin 30,000 B, )"
                                                  R"(part2\.bin 30,000 B, .*\.\.\.)")))
      << result;
  const auto lines = LogLines();
  ASSERT_EQ(lines.size(), 1u) << dir_.ReadFile("c/quaymark.log").value_or("");
  ASSERT_GE(lines[0].size(), 7u);
  const std::vector<std::string> tail(lines[0].end() - 7, lines[0].end());
  EXPECT_EQ(std::vector<std::string>(tail.begin(), tail.end() - 1),
            (std::vector<std::string>{"part1.bin", "30000", "part2.bin", "30000", "part3.bin", "30000"}));
  EXPECT_TRUE(std::regex_match(tail.back(), std::regex(R"(\d+ B/s)"))) << tail.back();
}

// Ctrl-C in the middle of a send: sb ends, and the result and the log tell
// how far it came, less than the whole and no less than was shown. (sz
// takes a Ctrl-C in a ZMODEM send for a resend and goes on.)
TEST_F(ProgressTest, ASendStoppedByCtrlCNamesHowFarItCame) {
  QUAYMARK_NEED_RELAY();
  dir_.WriteFile("b/fw.img", RandomBytes(100000, 32));
  WriteTable({Protocol("Ymodem", bin_dir_, R"(t=%d;sb -vv %f <"$t" >"$t")", "true")});
  ASSERT_NO_FATAL_FAILURE(UseLine(11520));
  ASSERT_NO_FATAL_FAILURE(StartFarEnd("exec timeout 90 rb <{far} >{far}"));
  ASSERT_NO_FATAL_FAILURE(StartProgram(EmulatorKind::kLibvterm));
  ASSERT_NO_FATAL_FAILURE(StartSend({"fw.img"}));
  int shown = -1;
  ASSERT_TRUE(WaitUntil(
      [&](const Rows& rows) {
        shown = SendPercent(RowAt(rows, 23), "fw.img").value_or(-1);
        return shown >= 25;
      },
      "a quarter of fw.img sent", milliseconds(30000)));
  emulator_->Type("\x03");
  ASSERT_TRUE(WaitUntil([](const Rows& rows) { return IsNotice(rows); }, "the notice of sz's end"));
  emulator_->Type("x");
  ASSERT_TRUE(WaitUntil([](const Rows& rows) { return MenuWithResult(rows); }, "the menu after the notice"));
  const std::string result = RowAt(Shown(), 23);
  std::smatch match;
  ASSERT_TRUE(std::regex_match(result, match,
                               std::regex(R"(Send Ymodem: (?:exit \d+|stopped by SIGINT), \d+\.\d s; )"
                                          R"(sent fw\.img (\d+) of 98 KiB at \d+\.\d KB/s\.)")))
      << result;
  EXPECT_GE(std::stoi(match[1].str()), shown * 98 / 100) << result << " after " << shown << "% shown";
  EXPECT_LT(std::stoi(match[1].str()), 98) << result;
  const auto lines = LogLines();
  ASSERT_EQ(lines.size(), 1u) << dir_.ReadFile("c/quaymark.log").value_or("");
  ASSERT_GE(lines[0].size(), 3u);
  EXPECT_EQ(lines[0][lines[0].size() - 3], "fw.img");
  EXPECT_LT(std::stol(lines[0][lines[0].size() - 2]), 100000) << "the bytes sent, not the file's size";
  EXPECT_GE(std::stol(lines[0][lines[0].size() - 2]), 100000L * shown / 100);
}

// ---- A receive ----------------------------------------------------------

// The size a file will reach cannot be known from outside: the name, the
// bytes, the rate and the time gone, no percentage and no time left.
// The program's terminal resized meanwhile: the frame and the progress drawn
// at the new size, rz's terminal still 80 x 24.
TEST_F(ProgressTest, AReceiveShowsTheNameAndTheBytesButNoPercentageAndAResizeLeavesItAlone) {
  QUAYMARK_NEED_RELAY();
  const std::string upload = RandomBytes(150000, 29);
  dir_.WriteFile("far/up.bin", upload);
  WriteTable({Protocol("Zmodem", bin_dir_, "true", R"(t=%d;rz -vv <"$t" >"$t")")});
  ASSERT_NO_FATAL_FAILURE(UseLine(20000));
  ASSERT_NO_FATAL_FAILURE(StartFarEnd(ZmodemSend(far_dir_, "up.bin", line_->Far())));
  ASSERT_NO_FATAL_FAILURE(StartProgram(EmulatorKind::kLibvterm));
  ASSERT_NO_FATAL_FAILURE(StartReceive());
  ASSERT_TRUE(WaitUntil([](const Rows& rows) { return RowAt(rows, 23) == "Receiving up.bin"; },
                        "the progress of up.bin", milliseconds(20000)));
  const pid_t rz = NearHolder("rz");
  ASSERT_NE(rz, 0) << "no rz holds the line";
  // rz's standard error is its terminal.
  EXPECT_EQ(TerminalSize(rz, 2), "24 80");
  emulator_->Resize(30, 100);
  EXPECT_TRUE(WaitUntil(
      [&](const Rows& rows) {
        return rows.size() == 30 && RowAt(rows, 1) == "Receiving: up.bin" && FrameKept(rows) &&
               RowAt(rows, 23) == "Receiving up.bin" && IsReceiveFigures(RowAt(rows, 24));
      },
      "rz's line, the frame and the progress in a terminal of 100 x 30"));
  EXPECT_EQ(TerminalSize(rz, 2), "24 80") << "rz's terminal took the new size";

  const Watched watched = WatchTransfer();
  ASSERT_TRUE(watched.ended) << Picture(watched.end);
  EXPECT_TRUE(watched.frame_lost.empty()) << "rows 20 to 22 were not the frame of the menu:\n" << watched.frame_lost;
  std::string strange;
  std::set<std::string> figures_seen;
  bool named = false;
  for (const auto& [name_row, figures] : watched.progress) {
    if (!named && name_row.starts_with("Command Line: ")) continue;
    named = true;
    if (name_row != "Receiving up.bin" || !IsReceiveFigures(figures))
      strange += "[" + name_row + "] [" + figures + "]\n";
    figures_seen.insert(figures);
  }
  EXPECT_EQ(strange, "") << "rows 23 and 24 not the progress of up.bin";
  EXPECT_GE(figures_seen.size(), 2u) << "the figures never changed";
  const bool own_lines = std::any_of(watched.screens.begin(), watched.screens.end(), [](const Rows& rows) {
    return RowAt(rows, 1) == "Receiving: up.bin" && RowAt(rows, 23) == "Receiving up.bin";
  });
  EXPECT_TRUE(own_lines) << "rz's \"Receiving: up.bin\" never on row 1 beside the progress; the last:\n"
                         << Picture(watched.last);

  EXPECT_EQ(dir_.ReadFile("b/up.bin"), upload) << FarLog();
  const std::string& result = RowAt(watched.end, 23);
  EXPECT_TRUE(std::regex_match(
      result, std::regex(R"(Receive Zmodem: exit 0, \d+\.\d s; arrived up\.bin 150,000 B at \d+\.\d KB/s\.)")))
      << result;
  EXPECT_LE(ResultRate(result).value_or(0), 20.0 * 1.02 + 0.1) << result;
}

// ---- Kermit's full-screen display ------------------------------------------

// C-Kermit draws its display on the alternate screen, its key help on rows
// 23 and 24: all of it is shown, over the frame and the progress rows.
TEST_F(ProgressTest, KermitsFullScreenDisplayIsShownWhole) {
  QUAYMARK_NEED_RELAY();
  if (!OnPath("kermit"))
    GTEST_SKIP() << "kermit is not on PATH: Debian's package ckermit, which scripts/setup.sh --tests does not install";
  const std::string firmware = RandomBytes(61440, 30);
  dir_.WriteFile("b/fw.img", firmware);
  WriteTable({Protocol("Kermit", bin_dir_, "kermit -l %d -b %s -i -s %f", "kermit -l %d -b %s -i -r")});
  ASSERT_NO_FATAL_FAILURE(UseLine(20000));
  ASSERT_NO_FATAL_FAILURE(StartFarEnd("exec timeout 90 kermit -l {far} -b 115200 -i -r"));
  ASSERT_NO_FATAL_FAILURE(StartProgram(EmulatorKind::kLibvterm));
  ASSERT_NO_FATAL_FAILURE(StartSend({"fw.img"}));

  const Watched watched = WatchTransfer();
  ASSERT_TRUE(watched.ended) << Picture(watched.end);
  const bool whole = std::any_of(watched.screens.begin(), watched.screens.end(), [](const Rows& rows) {
    return RowAt(rows, 1).starts_with("C-Kermit ") && RowAt(rows, 8).find("SENDING: fw.img") != std::string::npos &&
           RowAt(rows, 21).find("Last Message:") != std::string::npos &&
           RowAt(rows, 23) == "X to cancel file, Z to cancel group, <CR> to resend last packet," &&
           RowAt(rows, 24) == "E to send Error packet, ^C to quit immediately, ^L to refresh screen.";
  });
  EXPECT_TRUE(whole) << "Kermit's display was never shown whole; the last screen:\n" << Picture(watched.last);
  EXPECT_TRUE(ArrivedWhole({{"fw.img", firmware}}));
  const std::string& result = RowAt(watched.end, 23);
  EXPECT_TRUE(std::regex_match(
      result, std::regex(R"(Send Kermit: exit 0, \d+\.\d s; sent fw\.img 61,440 B at \d+\.\d KB/s\.)")))
      << result;
}

// ---- The command's terminal ------------------------------------------------

// A command that takes the alternate screen has all 24 rows; when it
// leaves it, the frame and the progress rows come back under its main
// screen.
TEST_F(ProgressTest, ACommandOnTheAlternateScreenHasAllRowsUntilItLeavesIt) {
  QUAYMARK_NEED_RELAY();
  WriteScript("full.sh",
              "#!/bin/sh\n"
              "echo 'before the full screen'\n"
              "tput smcup; tput clear\n"
              "tput cup 0 0; printf 'FULL TOP'\n"
              "tput cup 20 0; printf 'FULL ROW 21'\n"
              "tput cup 23 0; printf 'FULL BOTTOM'\n"
              "while [ ! -e go1 ]; do sleep 0.05; done\n"
              "tput rmcup\n"
              "echo 'after the full screen'\n"
              "while [ ! -e go2 ]; do sleep 0.05; done\n");
  WriteTable({Protocol("Full", bin_dir_, "./full.sh %d", "true")});
  ASSERT_NO_FATAL_FAILURE(UseLine(0));
  ASSERT_NO_FATAL_FAILURE(StartProgram(EmulatorKind::kLibvterm));
  ASSERT_NO_FATAL_FAILURE(StartSend({}));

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
  WriteScript("keys.sh",
              "#!/bin/sh\n"
              "tty >tty.txt\n"
              "stty size\n"
              "printf 'Your line: '\n"
              "read -r line\n"
              "printf 'Got [%s]\\n' \"$line\"\n"
              "sleep 60\n");
  WriteTable({Protocol("Keys", bin_dir_, "./keys.sh %d", "true")});
  ASSERT_NO_FATAL_FAILURE(UseLine(0));
  ASSERT_NO_FATAL_FAILURE(StartProgram(EmulatorKind::kLibvterm));
  ASSERT_NO_FATAL_FAILURE(StartSend({}));

  ASSERT_TRUE(WaitUntil(
      [&](const Rows& rows) {
        return RowAt(rows, 1) == "24 80" && RowAt(rows, 2) == "Your line:" && FrameKept(rows) &&
               RowAt(rows, 23) == "Command Line: ./keys.sh " + line_->Near();
      },
      "the command's question on rows 1 and 2, the frame and the command line"));
  const std::string tty = dir_.ReadFile("b/tty.txt").value_or("");
  EXPECT_TRUE(tty.starts_with("/dev/pts/")) << tty;
  EXPECT_NE(tty, TerminalOf(ProgramPid()) + "\n") << "the command runs on the program's own terminal";

  emulator_->Type("hello there");
  EXPECT_TRUE(WaitForRowText(2, "Your line: hello there"));
  emulator_->Press(WalkKey::kEnter);
  EXPECT_TRUE(WaitForRowText(3, "Got [hello there]"));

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

// A resize of the program's terminal leaves the command's at 80 x 24; the
// program draws again at each size, and all of it comes back after a
// terminal too small for it.
TEST_F(ProgressTest, AResizeLeavesTheCommandAt80x24AndTheScreenIsDrawnAgain) {
  QUAYMARK_NEED_RELAY();
  WriteScript("size.sh",
              "#!/bin/sh\n"
              "stty size\n"
              "printf 'Resized? '\n"
              "read -r line\n"
              "stty size\n"
              "while [ ! -e go ]; do sleep 0.05; done\n");
  WriteTable({Protocol("Size", bin_dir_, "./size.sh %d", "true")});
  ASSERT_NO_FATAL_FAILURE(UseLine(0));
  ASSERT_NO_FATAL_FAILURE(StartProgram(EmulatorKind::kLibvterm));
  ASSERT_NO_FATAL_FAILURE(StartSend({}));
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
  WriteTable({Protocol("Zmodem", bin_dir_, R"(t=%d;sz -vv %f <"$t" >"$t")", "true")});
  ASSERT_NO_FATAL_FAILURE(UseLine(11520));
  ASSERT_NO_FATAL_FAILURE(StartFarEnd("exec timeout 90 rz <{far} >{far}"));
  ASSERT_NO_FATAL_FAILURE(StartProgram(EmulatorKind::kLibvterm));
  ASSERT_NO_FATAL_FAILURE(StartSend({"fw.img"}));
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
