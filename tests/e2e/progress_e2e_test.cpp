// A transfer watched while it runs, seen through real emulators: real
// lrzsz (and C-Kermit where it is installed) sends and receives over the
// throttled relay, its far end worked by the same programs. While the
// command runs, rows 1 to 19 show the command's own lines, rows 20 to 22
// the status frame unchanged, and rows 23 and 24 the progress, a send's
// percentage rising; afterwards the result line names the bytes and the
// rate, and the file is whole at the far end: sends of one file and of a
// batch, a send stopped short, a receive, and C-Kermit's full-screen
// display.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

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
  ASSERT_NO_FATAL_FAILURE(StartSendOver(c.protocol, c.upload, c.rate, c.far_end, {"fw.img"}, c.emulator));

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
  ASSERT_NO_FATAL_FAILURE(StartSendOver("Ymodem", R"(t=%d;sb -vv %f <"$t" >"$t")", 20000,
                                        "timeout 90 rb <{far} >{far}; got=$?; printf '\\006' >{far}; exit $got",
                                        {"part*.bin"}));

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
  ASSERT_NO_FATAL_FAILURE(
      StartSendOver("Ymodem", R"(t=%d;sb -vv %f <"$t" >"$t")", 11520, "exec timeout 90 rb <{far} >{far}", {"fw.img"}));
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

// A file the program was given open for writing (a log its caller keeps,
// as a terminal program's capture file) is passed on to the command, but it
// is not the file that arrives.
TEST_F(ProgressTest, AReceiveNamesTheFileArrivingNotOneTheProgramWasGiven) {
  QUAYMARK_NEED_RELAY();
  dir_.WriteFile("far/up.bin", RandomBytes(100000, 33));
  WriteTable({Protocol("Zmodem", bin_dir_, "true", R"(t=%d;rz -vv <"$t" >"$t")")});
  ASSERT_NO_FATAL_FAILURE(UseLine(20000));
  ASSERT_NO_FATAL_FAILURE(StartFarEnd(ZmodemSend(far_dir_, "up.bin", line_->Far())));
  ASSERT_NO_FATAL_FAILURE(StartProgram(EmulatorKind::kLibvterm, "exec 7>>'" + dir_.PathOf("capture.log") + "'"));
  ASSERT_NO_FATAL_FAILURE(StartReceive());
  const Watched watched = WatchTransfer();
  ASSERT_TRUE(watched.ended) << Picture(watched.end);
  const bool named = std::any_of(watched.progress.begin(), watched.progress.end(),
                                 [](const auto& rows) { return rows.first == "Receiving up.bin"; });
  EXPECT_TRUE(named) << ProgressText(watched);
  EXPECT_EQ(ProgressText(watched).find("capture.log"), std::string::npos) << ProgressText(watched);
}

// Nobody on the line's far end: rz waits, and no byte comes.
class IdleLineTest : public ProgressTest {
 protected:
  void StartWaitingReceive() {
    WriteTable({Protocol("Zmodem", bin_dir_, "true", R"(t=%d;rz -vv <"$t" >"$t")")});
    ASSERT_NO_FATAL_FAILURE(UseLine(20000));
    ASSERT_NO_FATAL_FAILURE(StartProgram(EmulatorKind::kLibvterm));
    ASSERT_NO_FATAL_FAILURE(StartReceive());
  }
  // Ctrl-C ends rz.
  void EndWaitingReceive() {
    emulator_->Type("\x03");
    ASSERT_TRUE(WaitUntil([](const Rows& rows) { return IsNotice(rows) || MenuWithResult(rows); }, "rz's end"));
  }
};

// From 30 s on the figure row says for how long no byte came; no file was
// opened, so the command line stays on row 23.
TEST_F(IdleLineTest, IsToldAfterThirtySeconds) {
  QUAYMARK_NEED_RELAY();
  ASSERT_NO_FATAL_FAILURE(StartWaitingReceive());
  static const std::regex kIdle(R"((\d+):(\d\d) gone  no data for (\d+) s$)");
  int gone = 0, quiet = 0;
  std::string told, before;  // the figure row that told it, and those before
  ASSERT_TRUE(WaitUntil(
      [&](const Rows& rows) {
        const std::string& figures = RowAt(rows, 24);
        std::smatch idle;
        if (std::regex_search(figures, idle, kIdle)) {
          gone = std::stoi(idle[1].str()) * 60 + std::stoi(idle[2].str());
          quiet = std::stoi(idle[3].str());
          told = figures;
          return true;
        }
        if (RowAt(rows, 23).starts_with("Command Line: ") && !figures.empty() && !before.ends_with(figures + "\n"))
          before += figures + "\n";
        return false;
      },
      "\"no data for N s\" on row 24", milliseconds(45000)));
  EXPECT_GE(quiet, 30) << told;
  EXPECT_LE(quiet, gone) << told;
  EXPECT_TRUE(RowAt(Shown(), 23).starts_with("Command Line: t=")) << RowAt(Shown(), 23);
  EXPECT_NE(before, "") << "nothing shown before";
  EXPECT_EQ(before.find("no data"), std::string::npos) << before;
  ASSERT_NO_FATAL_FAILURE(EndWaitingReceive());
}

// Nothing crosses the line, so no rate is told: not even for rz's own
// reads as it starts (the loader's and libc's, some 7 KB).
TEST_F(IdleLineTest, ShowsNoRate) {
  QUAYMARK_NEED_RELAY();
  ASSERT_NO_FATAL_FAILURE(StartWaitingReceive());
  std::string figures;  // each figure row shown, one a line
  EXPECT_FALSE(WaitUntil(
      [&](const Rows& rows) {
        if (!RowAt(rows, 24).empty() && !figures.ends_with(RowAt(rows, 24) + "\n")) figures += RowAt(rows, 24) + "\n";
        return figures.find(" KB/s") != std::string::npos;
      },
      "a rate", milliseconds(4000)))
      << figures;
  EXPECT_TRUE(IsTimeGone(RowAt(Shown(), 24))) << RowAt(Shown(), 24);
  ASSERT_NO_FATAL_FAILURE(EndWaitingReceive());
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
  ASSERT_NO_FATAL_FAILURE(StartSendOver("Kermit", "kermit -l %d -b %s -i -s %f", 20000,
                                        "exec timeout 90 kermit -l {far} -b 115200 -i -r", {"fw.img"}));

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

}  // namespace
}  // namespace quaymark::e2e
