/*
 * Drives a transfer in a terminal emulator and turns the screens it shows into data a test can
 * check. The order of calls matters: UseLine makes the relay and names its near end in ports.cfg,
 * StartFarEnd needs that line, and StartProgram opens the emulator and saves in frame_ what
 * FrameKept later compares with. StartSend or StartReceive then walks the menus, and WatchTransfer
 * polls the screen into a Watched. The row parsers are free functions without state, so a test can
 * put the collected rows through them afterwards.
 */
#include "e2e/progress_fixture.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "e2e/utf8.h"

namespace quaymark::e2e {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Rows counted from 1, both ends included, as RowAt takes them.
constexpr int kFrameFirst = 20, kFrameLast = 22;
// How often the screen is looked at while a command runs: well within the
// program's quarter of a second between updates.
constexpr milliseconds kLook{20};

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Whether the program shows a command running: its line, or the progress
// that takes its place.
bool CommandRunning(const Rows& rows) {
  // A missing row reads as empty, so a screen still short of 23 rows counts as no command running.
  const std::string& row = RowAt(rows, 23);
  return row.starts_with("Command Line: ") || row.starts_with("Sending") || row.starts_with("Receiving");
}

}  // namespace

ThrottledLine::ThrottledLine(const std::string& near, const std::string& far, const std::string& log, int rate)
    : near_(near),
      far_(far),
      out_(log + ".out"),
      relay_("exec /usr/bin/python3 '" QUAYMARK_RELAY "' --rate " + std::to_string(rate) + " --log '" + log + "' '" +
                 near + "' '" + far + "'",
             log + ".out") {
  // The relay's exit ends the wait early instead of letting it run to its timeout. The last test
  // is needed because a relay that made both links and then died leaves no usable line.
  ready_ = relay_.Started() &&
           Eventually([&] { return (fs::exists(near_) && fs::exists(far_)) || relay_.Exited().has_value(); }) &&
           !relay_.Exited();
}

// Hands on the verdict the constructor stored, since gtest's ASSERT macros cannot be used in a
// constructor.
testing::AssertionResult ThrottledLine::Ready() {
  if (ready_) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "the relay made no line: " << quaymark::testing::ReadBytes(out_).value_or("");
}

Rows RowsOf(const ShownScreen& screen) {
  Rows rows;
  for (const auto& cells : screen) {
    std::u32string text;
    // Codes below 0x20, zero among them, become blanks rather than being dropped, so later cells
    // keep their column. The cells a, 0, b, 0 give "a b" once the tail is trimmed.
    for (const ShownCell& cell : cells) text.push_back(cell.code < 0x20 ? U' ' : cell.code);
    while (!text.empty() && text.back() == U' ') text.pop_back();
    rows.push_back(ToUtf8(text));
  }
  return rows;
}

// The result refers into `rows` or to the static empty string, so it must not outlive `rows`: a
// reference kept from RowAt(Shown(), 23) would dangle after that statement.
const std::string& RowAt(const Rows& rows, int row) {
  static const std::string kNone;
  return row >= 1 && row <= static_cast<int>(rows.size()) ? rows[static_cast<std::size_t>(row - 1)] : kNone;
}

std::string Picture(const Rows& rows) {
  std::string out;
  for (std::size_t row = 0; row < rows.size(); ++row)
    out += (row < 9 ? " " : "") + std::to_string(row + 1) + "|" + rows[row] + "\n";
  return out;
}

// Gives three rows even for a shorter screen, the absent ones empty. The mask is as long as the
// date it replaces, so the columns after it do not move.
Rows FrameOf(const Rows& rows) {
  static const std::regex kDate("[0-9]{2}-[0-9]{2}-[0-9]{4}");
  Rows frame;
  for (int row = kFrameFirst; row <= kFrameLast; ++row)
    frame.push_back(std::regex_replace(RowAt(rows, row), kDate, "MM-DD-YYYY"));
  return frame;
}

std::optional<int> SendPercent(std::string_view row, std::string_view name) {
  // The name is matched lazily, so a count or a bar goes to its own group when it fits. "Sending
  // a.bin (2 of 3) [#########.........] 50%" gives the name a.bin, nine filled cells and 50. A bar
  // of 17 cells fits no group and ends up in the name, which then differs from `name`.
  static const std::regex kRow(R"(Sending (.+?)(?: \(\d+ of \d+\))?(?: \[([#.]{18})\] (\d{1,3})%)?)");
  std::match_results<std::string_view::const_iterator> match;
  if (!std::regex_match(row.begin(), row.end(), match, kRow) || match[1].str() != name) return std::nullopt;
  if (!match[2].matched) return -1;
  const std::string bar = match[2].str();
  // The pattern allows one to three digits, so the conversion cannot overflow; 101 to 999 are
  // refused below.
  const int percent = std::stoi(match[3].str());
  // The index of the first "." is also the number of leading "#"; without a "." all 18 cells are
  // filled. A "#" found after that index means a gap in the bar, and 18 filled cells at 99% fail
  // just as 17 at 100% do.
  const std::size_t filled = bar.find('.') == std::string::npos ? bar.size() : bar.find('.');
  // "#" then ".", never full before 100%.
  if (bar.find('#', filled) != std::string::npos || percent > 100 || (filled == bar.size()) != (percent == 100))
    return std::nullopt;
  return percent;
}

bool IsSendFigures(std::string_view row, std::string_view whole) {
  // The unit stands once, after the whole, and belongs to the captured group: "1.20 of 2.50 MiB"
  // captures "2.50 MiB". The optional parts must keep this order, with two blanks before each.
  static const std::regex kRow(
      R"(\d+(?:\.\d\d)? of (\d+(?:\.\d\d)? (?:B|KiB|MiB))(?:  \d+\.\d (?:KB|MB)/s)?(?:  \d+:\d\d left)?  \d+:\d\d gone(?:  no data for \d+ s)?)");
  std::match_results<std::string_view::const_iterator> match;
  return std::regex_match(row.begin(), row.end(), match, kRow) && match[1].str() == whole;
}

bool IsReceiveFigures(std::string_view row) {
  // The whole row must match, so a row with "of", a time left or a "no data" tail is refused.
  static const std::regex kRow(R"(\d+(?:\.\d\d)? (?:B|KiB|MiB)(?:  \d+\.\d (?:KB|MB)/s)?  \d+:\d\d gone)");
  return std::regex_match(row.begin(), row.end(), kRow);
}

bool IsTimeGone(std::string_view row) {
  static const std::regex kRow(R"(\d+:\d\d gone)");
  return std::regex_match(row.begin(), row.end(), kRow);
}

std::optional<double> ResultRate(std::string_view row) {
  // Searched for rather than matched, so what comes before is free, but the row must end here. A
  // rate in another unit or without a decimal gives nothing.
  static const std::regex kTail(R"( at (\d+\.\d) KB/s\.$)");
  std::match_results<std::string_view::const_iterator> match;
  if (!std::regex_search(row.begin(), row.end(), match, kTail)) return std::nullopt;
  return std::stod(match[1].str());
}

std::string ProgressText(const Watched& watched) {
  std::string text;
  for (const auto& [name_row, figures] : watched.progress) text += "[" + name_row + "] [" + figures + "]\n";
  return text;
}

std::vector<int> Percentages(const Watched& watched, std::string_view name) {
  std::vector<int> seen;
  for (const auto& [name_row, figures] : watched.progress) {
    const std::optional<int> percent = SendPercent(name_row, name);
    // A pair is also recorded when row 24 alone changed, so equal neighbours are dropped here: 10,
    // 10, 12 gives 10, 12. A fall back, as in 10, 12, 10, stays visible. The -1 of a row without a
    // bar is left out.
    if (percent && *percent >= 0 && (seen.empty() || seen.back() != *percent)) seen.push_back(*percent);
  }
  return seen;
}

ProgressTest::ProgressTest() {
  // The protocol programs' directory holds the files sent and received.
  dir_.WriteFile("c/quaymark.cfg", MonochromeSettings("N"));
}

ProgressTest::~ProgressTest() {
  // The far end first: it may hold the line's far end open.
  far_.reset();
  // The program in the emulator works the near end, so it goes before the relay. Reverse order of
  // declaration would give the same sequence; written out, it holds even if the members are moved.
  emulator_.reset();
  line_.reset();
}

void ProgressTest::UseLine(int rate) {
  line_ = std::make_unique<ThrottledLine>(dir_.PathOf(unique_ + "a"), dir_.PathOf(unique_ + "b"),
                                          dir_.PathOf("relay.log"), rate);
  // A failed ASSERT leaves this function alone, so callers wrap the call in
  // ASSERT_NO_FATAL_FAILURE to stop as well.
  ASSERT_TRUE(line_->Ready());
  dir_.WriteFile("c/ports.cfg", "COM1=" + line_->Near() + "\n");
}

void ProgressTest::StartFarEnd(const std::string& command) {
  std::string text = command;
  const std::string quoted = "'" + line_->Far() + "'";
  // Replaces every "{far}", five characters long, so a command may name the line twice, for input
  // and for output. The path comes with its quotes, so the command must not add its own.
  for (std::size_t at; (at = text.find("{far}")) != std::string::npos;) text.replace(at, 5, quoted);
  far_ = std::make_unique<Helper>("cd '" + far_dir_ + "' && " + text, dir_.PathOf("far.log"));
  ASSERT_TRUE(far_->Started());
}

std::string ProgressTest::FarLog() const { return "far end: " + dir_.ReadFile("far.log").value_or("(no log)"); }

// Types the name of a small script rather than the full command. The script writes its own process
// id to qpid and then uses exec, which keeps the id, so the number becomes that of the program
// itself. `before` runs in that same shell, after the id is noted. Descriptors from 255 up are
// left alone because bash reads its script through 255.
void ProgressTest::StartProgram(EmulatorKind kind, const std::string& before) {
  // The program gets the descriptors a user's shell gives it, no more: one
  // that the test's runner left open (its log) would pass to the command.
  dir_.WriteFile("w/q",
                 "#!/bin/bash\n"
                 "for fd in /proc/$$/fd/*; do fd=${fd##*/}; [ \"$fd\" -gt 2 ] && [ \"$fd\" -lt 255 ] && eval \"exec "
                 "$fd>&-\"; done\n"
                 "echo $$ >'" +
                     dir_.PathOf("qpid") + "'\n" + before + "\nexec env QUAYMARK='" + config_dir_ + "/' '" +
                     QUAYMARK_BINARY + "' 1 115200\n");
  // The shell runs the file by its path, which needs the execute bit.
  chmod(dir_.PathOf("w/q").c_str(), 0755);
  EmulatorOptions options;
  options.directory = work_dir_;
  options.env["LANG"] = "C.UTF-8";
  emulator_ = StartEmulator(kind, options);
  // Keys are sent once the prompt is there, so the shell is ready to read them.
  ASSERT_TRUE(WaitUntil([](const Rows& rows) { return !rows.empty() && rows[0].starts_with("$"); }, "the prompt"));
  emulator_->Type("./q");
  emulator_->Press(WalkKey::kEnter);
  ASSERT_TRUE(WaitUntil(
      [](const Rows& rows) {
        return Contains(RowAt(rows, 1), "[ Quaymark v2.00 - Protocol Transfer Menu ]") &&
               Contains(RowAt(rows, 12), " Quit") && Contains(RowAt(rows, 21), "Communication Port: COM1") &&
               Contains(RowAt(rows, 21), "Speed: 115200 Baud");
      },
      "the menu"));
  // Taken after the wait has found row 21 filled in; a frame saved from a half-drawn menu would
  // make later comparisons fail.
  frame_ = FrameOf(Shown());
}

// Gives 0 while qpid does not exist, that is, before the script has run.
pid_t ProgressTest::ProgramPid() const { return static_cast<pid_t>(std::stol(dir_.ReadFile("qpid").value_or("0"))); }

Rows ProgressTest::Shown() { return RowsOf(emulator_->Screen()); }

testing::AssertionResult ProgressTest::WaitUntil(const std::function<bool(const Rows&)>& ready, std::string_view what,
                                                 milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  Rows rows;
  for (;;) {
    rows = Shown();
    // The screen is judged before the clock, so even a timeout of zero gets one look, and a state
    // reached during the last pause still counts. The failure shows the screen that was judged
    // last.
    if (ready(rows)) return testing::AssertionSuccess();
    if (Clock::now() > deadline) break;
    emulator_->Pump(kLook);
  }
  return testing::AssertionFailure() << "waited in vain for " << what << " in " << NameOf(emulator_->Kind()) << ":\n"
                                     << Picture(rows) << testing::PrintToString(emulator_->LastOutput());
}

testing::AssertionResult ProgressTest::WaitForRowText(int row, std::string_view text, milliseconds timeout) {
  // The row must equal the text, not merely contain it.
  return WaitUntil([&](const Rows& rows) { return RowAt(rows, row) == text; },
                   "\"" + std::string(text) + "\" on row " + std::to_string(row), timeout);
}

void ProgressTest::OpenList(char key, std::string_view title) {
  emulator_->Type(std::string(1, key));
  // The title may stand on any row but must fit on one, since Picture puts a line break and a row
  // number between rows.
  ASSERT_TRUE(WaitUntil([&](const Rows& rows) { return Contains(Picture(rows), title); },
                        "the list \"" + std::string(title) + "\""));
  emulator_->Press(WalkKey::kEnter);
}

void ProgressTest::AnswerQuitNo() {
  ASSERT_TRUE(WaitUntil(
      [](const Rows& rows) { return Contains(RowAt(rows, kEntryRow), "Automatically quit after transfer? [Y/N]:"); },
      "the quit question"));
  emulator_->Type("n");
  emulator_->Press(WalkKey::kEnter);
}

void ProgressTest::StartSend(const std::vector<std::string>& names) {
  ASSERT_NO_FATAL_FAILURE(OpenList('s', kSendTitle));
  // Runs one round more than there are names, to answer the prompt after the last one. For two
  // names the prompts are File # 1, 2 and 3. Without names no prompt is expected at all.
  for (std::size_t i = 0; !names.empty() && i <= names.size(); ++i) {
    const std::string prompt = " File # " + std::to_string(i + 1) + " :";
    ASSERT_TRUE(WaitUntil(
        [&](const Rows& rows) {
          // Counted in columns: the rows hold glyphs of several bytes.
          const std::u32string row = FromUtf8(RowAt(rows, kEntryRow));
          // kEntryColumn counts from 1 and substr from 0. The two extra characters are the blank
          // and the backdrop glyph, which show that the field is empty.
          const std::u32string asked = FromUtf8(prompt);
          // Nothing offered after it: the backdrop follows.
          return row.substr(kEntryColumn - 1, asked.size() + 2) == asked + U" \u2593";
        },
        "the prompt \"" + prompt + "\""));
    // The last round types nothing, and the bare Enter ends the list of names.
    if (i < names.size()) emulator_->Type(names[i]);
    emulator_->Press(WalkKey::kEnter);
  }
  AnswerQuitNo();
}

void ProgressTest::StartReceive() {
  ASSERT_NO_FATAL_FAILURE(OpenList('r', kReceiveTitle));
  AnswerQuitNo();
}

void ProgressTest::StartSendOver(const std::string& protocol, const std::string& upload, int rate,
                                 const std::string& far_end, const std::vector<std::string>& names, EmulatorKind kind) {
  // The table and ports.cfg are written before the program starts, and the far end is already
  // running when the send begins.
  WriteTable({Protocol(protocol, bin_dir_, upload, "true")});
  ASSERT_NO_FATAL_FAILURE(UseLine(rate));
  ASSERT_NO_FATAL_FAILURE(StartFarEnd(far_end));
  ASSERT_NO_FATAL_FAILURE(StartProgram(kind));
  ASSERT_NO_FATAL_FAILURE(StartSend(names));
}

void ProgressTest::StartScript(const std::string& protocol, const std::string& script, const std::string& text) {
  WriteScript(script, text);
  WriteTable({Protocol(protocol, bin_dir_, "./" + script + " %d", "true")});
  // No far end is started on this line, so FarLog reports "(no log)" for such a test.
  ASSERT_NO_FATAL_FAILURE(UseLine(0));
  ASSERT_NO_FATAL_FAILURE(StartProgram(EmulatorKind::kLibvterm));
  ASSERT_NO_FATAL_FAILURE(StartSend({}));
}

bool ProgressTest::MenuWithResult(const Rows& rows) {
  // The result on row 23 tells this menu from the one before the transfer, and the empty row 24
  // tells it from progress or a notice that fills both rows.
  return Contains(RowAt(rows, 1), "[ Quaymark v2.00 - Protocol Transfer Menu ]") &&
         Contains(RowAt(rows, 5), "[ Choose Action ]") && Contains(RowAt(rows, 12), " Quit") &&
         Contains(RowAt(rows, 21), "Communication Port: COM1") && IsResultLine(RowAt(rows, 23)) &&
         RowAt(rows, 24).empty();
}

bool ProgressTest::IsNotice(const Rows& rows) {
  // Both phrases must stand on the same row here; a notice split over two rows is caught by the
  // last test.
  for (int row : {23, 24}) {
    const std::string& text = RowAt(rows, row);
    if (Contains(text, "Protocol program ") && Contains(text, "Press a key...")) return true;
  }
  // A notice too long for row 24 goes on over rows 23 and 24.
  return RowAt(rows, 23).starts_with("Protocol program ") && Contains(RowAt(rows, 24), "Press a key...");
}

bool ProgressTest::FrameKept(const Rows& rows) const { return FrameOf(rows) == frame_; }

Watched ProgressTest::WatchTransfer(milliseconds timeout) {
  Watched watched;
  const auto deadline = Clock::now() + timeout;
  // A look may fall between the parts of one update: the progress rows and
  // the frame count as seen once two looks in a row agree on them. The
  // command's rows may change at every look (a line of progress a block).
  std::pair<std::string, std::string> previous_progress;
  // Starts as kept, so a first look without the frame does not yet count as a loss; the next look
  // must agree.
  bool previous_frame_kept = true;
  bool running = false;
  for (;;) {
    const Rows rows = Shown();
    // The end is tested before anything is recorded, so the final menu or notice goes to `end` and
    // never into `last`, `screens` or `progress`.
    if (MenuWithResult(rows) || IsNotice(rows)) {
      watched.ended = MenuWithResult(rows);
      watched.end = rows;
      if (!watched.ended) ADD_FAILURE() << "the protocol program ended with a notice:\n" << Picture(rows) << FarLog();
      break;
    }
    // Stays true once set, so screens are still recorded when row 23 stops looking like a command.
    // The menus and questions before it are not recorded.
    running = running || CommandRunning(rows);
    if (running) {
      watched.last = rows;
      // With looks A, A, a half-drawn mix, B, B, the pairs A and B are recorded and the mix is
      // not. A state seen in a single look is therefore missing from `progress`, though `screens`
      // has it.
      const std::pair<std::string, std::string> progress{RowAt(rows, 23), RowAt(rows, 24)};
      if (progress == previous_progress && (watched.progress.empty() || watched.progress.back() != progress))
        watched.progress.push_back(progress);
      previous_progress = progress;
      // Screens are kept without waiting for a second look. The cap bounds the memory of a long
      // transfer; the other fields go on being filled after it.
      if ((watched.screens.empty() || watched.screens.back() != rows) && watched.screens.size() < 5000)
        watched.screens.push_back(rows);
      // Taken at every look, so a line caught while the command was still writing it is in the set
      // too.
      for (int row = 1; row <= 19; ++row)
        if (!RowAt(rows, row).empty()) watched.command_lines.insert(RowAt(rows, row));
      const bool frame_kept = FrameKept(rows);
      // Keeps the first loss and does not overwrite it; two looks in a row must lack the frame.
      if (watched.frame_lost.empty() && !frame_kept && !previous_frame_kept) watched.frame_lost = Picture(rows);
      previous_frame_kept = frame_kept;
    }
    if (Clock::now() > deadline) {
      ADD_FAILURE() << "the transfer did not end within " << timeout.count() << " ms:\n" << Picture(rows) << FarLog();
      watched.end = rows;
      break;
    }
    emulator_->Pump(kLook);
  }
  return watched;
}

pid_t ProgressTest::NearHolder(std::string_view name) const {
  std::error_code error;
  // Near() is a link, while the entries in /proc/PID/fd name the device itself, so the link is
  // resolved before comparing.
  const fs::path device = fs::canonical(line_->Near(), error);
  if (error) return 0;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const std::string pid = entry.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string comm;
    // Linux cuts comm to 15 characters, so a longer `name` would never match.
    std::getline(std::ifstream(entry.path() / "comm"), comm);
    if (comm != name) continue;
    // With the error code, a process that has gone or whose descriptors may not be listed gives an
    // empty range instead of an exception.
    for (const auto& fd : fs::directory_iterator(entry.path() / "fd", error)) {
      if (fs::read_symlink(fd.path(), error) == device) return static_cast<pid_t>(std::stol(pid));
    }
  }
  return 0;
}

std::string ProgressTest::TerminalOf(pid_t pid) {
  std::error_code error;
  // A process that is gone or may not be read gives an empty string.
  return fs::read_symlink("/proc/" + std::to_string(pid) + "/fd/0", error).string();
}

std::string ProgressTest::TerminalSize(pid_t pid, int fd) {
  // Opened as no controlling terminal, and never read.
  const std::string path = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
  // O_NONBLOCK keeps the open from waiting on the device, and O_CLOEXEC keeps the descriptor from
  // programs the test starts.
  const int opened = open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (opened < 0) return "";
  winsize size{};
  // The call fails on a descriptor that is no terminal, which gives the empty result. A terminal
  // of 24 rows and 80 columns gives "24 80".
  const bool told = ioctl(opened, TIOCGWINSZ, &size) == 0;
  close(opened);
  return told ? std::to_string(size.ws_row) + " " + std::to_string(size.ws_col) : "";
}

testing::AssertionResult ProgressTest::ArrivedWhole(const std::vector<std::pair<std::string, std::string>>& files,
                                                    milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    bool whole = true;
    // A missing file reads as no value, which differs even from empty bytes, so an expected empty
    // file must really exist.
    for (const auto& [name, bytes] : files) whole = whole && dir_.ReadFile("far/" + name) == bytes;
    if (whole) return testing::AssertionSuccess();
    if (Clock::now() > deadline) break;
    // Needs the emulator from StartProgram, which goes on being worked while the files arrive.
    emulator_->Pump(milliseconds(50));
  }
  // The files are read again for the message, so its sizes may be newer than the check that
  // failed.
  testing::AssertionResult failure = testing::AssertionFailure();
  for (const auto& [name, bytes] : files)
    failure << "far/" << name << ": " << dir_.ReadFile("far/" + name).value_or("").size() << " of " << bytes.size()
            << " bytes, " << (dir_.ReadFile("far/" + name) == bytes ? "whole" : "not the same") << "\n";
  return failure << FarLog();
}

}  // namespace quaymark::e2e
