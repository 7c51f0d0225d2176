#include "bench_session.h"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <utility>

namespace quaymark::bench {

e2e::SessionOptions ProgramIn(const std::string& program, const std::string& top) {
  e2e::SessionOptions options;
  options.program = program;
  options.env["QUAYMARK"] = top + "/config/";
  options.working_dir = top + "/work";
  return options;
}

std::optional<BenchArguments> ParseArguments(int argc, char** argv, std::string_view name,
                                             std::string default_program) {
  BenchArguments arguments{5, std::move(default_program)};
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--runs" && i + 1 < argc) {
      arguments.runs = std::max(1, std::atoi(argv[++i]));
    } else if (arg.starts_with("-")) {
      std::cerr << "usage: " << name << " [--runs N] [PROGRAM]\n";
      return std::nullopt;
    } else {
      // Absolute: the benchmarks start the program in directories of their own.
      arguments.program = std::filesystem::absolute(arg).string();
    }
  }
  if (access(arguments.program.c_str(), X_OK) != 0) {
    std::cerr << name << ": cannot run " << arguments.program << "\n";
    return std::nullopt;
  }
  return arguments;
}
namespace {

int MillisecondsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::max<milliseconds::rep>(0, left.count()));
}

// The program started through the shell, which first sets the line's
// speed of the terminal, as a serial console has it.
e2e::SessionOptions OnLine(e2e::SessionOptions options, int baud) {
  if (baud <= 0) return options;
  const std::string speed = std::to_string(baud);
  std::vector<std::string> args = {"-c", "stty ispeed " + speed + " ospeed " + speed + " && exec \"$0\" \"$@\"",
                                   options.program};
  args.insert(args.end(), options.args.begin(), options.args.end());
  options.program = "/bin/sh";
  options.args = std::move(args);
  return options;
}

int Number(VTermColor colour) {
  if ((colour.type & VTERM_COLOR_DEFAULT_MASK) != 0 || !VTERM_COLOR_IS_INDEXED(&colour)) return -1;
  return colour.indexed.idx;
}

}  // namespace

BenchSession::BenchSession(const e2e::SessionOptions& options, TerminalModel terminal)
    : vt_(vterm_new(options.rows, options.cols), &vterm_free),
      screen_(vterm_obtain_screen(vt_.get())),
      burst_start_(Clock::now()),
      last_byte_(burst_start_),
      terminal_(terminal),
      filter_(terminal.rep),
      byte_time_(terminal.baud > 0
                     ? std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(10.0 / terminal.baud))
                     : Clock::duration{}),
      line_free_(burst_start_),
      return_free_(burst_start_),
      process_(OnLine(options, terminal.baud)) {
  vterm_set_utf8(vt_.get(), 1);
  vterm_output_set_callback(vt_.get(), &OnOutput, this);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
  // Readable once the process is gone, without reaping it.
  pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, process_.Pid(), 0));
}

BenchSession::~BenchSession() {
  if (pidfd_ >= 0) close(pidfd_);
}

void BenchSession::OnOutput(const char* bytes, std::size_t length, void* user) {
  static_cast<BenchSession*>(user)->keys_.append(bytes, length);
}

void BenchSession::StartBurst() {
  burst_bytes_ = 0;
  burst_start_ = Clock::now();
  last_byte_ = burst_start_;
}

void BenchSession::WriteKeys() {
  std::string keys;
  keys.swap(keys_);
  StartBurst();
  process_.Write(keys, kTimeout, [this] { ReadOutput(0); });
}

void BenchSession::Type(std::string_view bytes) {
  keys_.append(bytes);
  WriteKeys();
}

void BenchSession::Press(VTermKey key) {
  vterm_keyboard_key(vt_.get(), key, VTERM_MOD_NONE);
  WriteKeys();
}

// Waits at most `timeout_ms` for output and feeds what came to the
// terminal, sending the answers that have crossed the line meanwhile;
// false when nothing came.
bool BenchSession::ReadOutput(int timeout_ms) {
  const auto deadline = Clock::now() + milliseconds(timeout_ms);
  for (;;) {
    SendDueAnswers();
    if (process_.OutputFd() < 0) return false;
    int wait = MillisecondsLeft(deadline);
    if (!answers_.empty()) wait = std::min(wait, MillisecondsLeft(answers_.front().due));
    pollfd poll_fd{process_.OutputFd(), POLLIN, 0};
    if (poll(&poll_fd, 1, wait) > 0) break;
    if (answers_.empty() || Clock::now() >= deadline) return false;
  }
  std::string bytes;
  process_.ReadAvailable(bytes);
  if (bytes.empty()) return false;
  burst_bytes_ += bytes.size();
  output_ += bytes;
  Show(bytes);
  return true;
}

// What came, as the terminal shows it and answers it: at once, or, on a
// line, each byte once the one before has crossed, its answers sent back
// once they have crossed the other way.
void BenchSession::Show(const std::string& bytes) {
  const auto now = Clock::now();
  if (byte_time_ == Clock::duration{}) {
    last_byte_ = now;
    const std::string shown = filter_.Pass(bytes);
    vterm_input_write(vt_.get(), shown.data(), shown.size());
    // Replies to the program's queries, as a terminal sends them.
    if (!answer_) keys_.clear();
    if (!keys_.empty()) process_.Write(std::exchange(keys_, {}), kTimeout, [] {});
    return;
  }
  line_free_ = std::max(line_free_, now);
  for (const char byte : bytes) {
    line_free_ += byte_time_;
    const std::string shown = filter_.Pass(std::string_view(&byte, 1));
    vterm_input_write(vt_.get(), shown.data(), shown.size());
    if (keys_.empty()) continue;
    if (answer_) {
      return_free_ = std::max(return_free_, line_free_) + static_cast<int>(keys_.size()) * byte_time_;
      answers_.push_back({return_free_, keys_});
    }
    keys_.clear();
  }
  last_byte_ = line_free_;
}

void BenchSession::SendDueAnswers() {
  while (!answers_.empty() && answers_.front().due <= Clock::now()) {
    process_.Write(answers_.front().bytes, kTimeout, [] {});
    answers_.erase(answers_.begin());
  }
}

std::optional<Burst> BenchSession::Settle(const std::function<bool()>& ready, milliseconds quiet,
                                          milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!ready()) {
    if (Clock::now() >= deadline || process_.OutputFd() < 0) return std::nullopt;
    if (!ReadOutput(std::min(MillisecondsLeft(deadline), 20)) && process_.PollExit()) return std::nullopt;
  }
  while (ReadOutput(static_cast<int>(quiet.count()))) {
  }
  return Burst{burst_bytes_, last_byte_ - burst_start_};
}

std::size_t BenchSession::Drain(milliseconds duration) {
  const std::size_t before = burst_bytes_;
  const auto deadline = Clock::now() + duration;
  while (MillisecondsLeft(deadline) > 0) ReadOutput(MillisecondsLeft(deadline));
  return burst_bytes_ - before;
}

void BenchSession::Resize(int rows, int columns) {
  vterm_set_size(vt_.get(), rows, columns);
  StartBurst();
  process_.Resize(rows, columns);
}

std::optional<Clock::duration> BenchSession::TimeToEnd(milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    pollfd fds[2] = {{pidfd_, POLLIN, 0}, {process_.OutputFd(), POLLIN, 0}};
    // Without a pidfd (Linux before 5.3) the end is looked for each millisecond.
    const int ready = poll(fds, 2, pidfd_ >= 0 ? MillisecondsLeft(deadline) : std::min(1, MillisecondsLeft(deadline)));
    const auto now = Clock::now();
    if ((ready > 0 && (fds[0].revents & POLLIN)) || (pidfd_ < 0 && process_.PollExit())) {
      ReadOutput(0);
      process_.PollExit();
      return now - burst_start_;
    }
    if (ready > 0) {
      ReadOutput(0);
    } else if (now >= deadline) {
      return std::nullopt;
    }
  }
}

std::u32string BenchSession::Text(int row, int column, int length) const {
  std::u32string text;
  for (int c = column; c < column + length; ++c) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, c - 1}, &cell);
    text += cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
  }
  return text;
}

CellColours BenchSession::Colours(int row, int column) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  return {Number(cell.fg), Number(cell.bg)};
}

bool BenchSession::CursorAt(int row, int column) const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_.get()), &pos);
  return pos.row == row - 1 && pos.col == column - 1;
}

std::string BenchSession::Dump() const {
  int rows = 0, columns = 0;
  vterm_get_size(vt_.get(), &rows, &columns);
  std::ostringstream out;
  for (int row = 1; row <= rows; ++row) {
    char text[4 * 256] = {};
    vterm_screen_get_text(screen_, text, sizeof text - 1, VTermRect{row - 1, row, 0, columns});
    out << (row < 10 ? " " : "") << row << "|" << text << "\n";
  }
  return out.str();
}

}  // namespace quaymark::bench
