// The program run on a pseudo-terminal to be measured, as a user on a slow
// line meets it: every byte it writes is counted and stamped with the time
// it was read, and fed to libvterm, so that a measurement waits for the
// screen it expects rather than for a guessed time. Keys are typed as xterm
// sends them, in the cursor-key mode the program set.
//
// A burst is what the program writes in answer to one input: it starts when
// the session starts or a key is typed, and ends with the last byte before
// the screen shows what was expected and the output has gone quiet.
#pragma once

#include <sys/types.h>
#include <vterm.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/pty_process.h"
#include "support/rep_filter.h"

namespace quaymark::bench {

using Clock = std::chrono::steady_clock;

// What a benchmark's command line asks for: `[--runs N] [PROGRAM]`.
struct BenchArguments {
  int runs = 5;
  std::string program;
};

// The arguments, with `default_program` when none is named; nothing, after
// the usage or the reason on standard error, when they cannot be used.
std::optional<BenchArguments> ParseArguments(int argc, char** argv, std::string_view name, std::string default_program);

// `program` started in `top`/work with its files in `top`/config, the
// layout every benchmark's configuration has.
e2e::SessionOptions ProgramIn(const std::string& program, const std::string& top);
using std::chrono::milliseconds;

// Quiet time that ends a burst: far longer than the gaps between the
// writes of one frame, far shorter than any wait of the program's.
inline constexpr milliseconds kQuiet{30};
inline constexpr milliseconds kTimeout{10000};

// The terminal a session is shown on: what it does with rep (by default
// as xterm and VTE do: the glyph is forgotten after any control sequence),
// and the line to it: none (0), where bytes cross at once, or a serial
// line of that many baud, 10 bits a byte each way, with the program's
// output crossing in order and the terminal's answers coming back in
// order. The program is told the line's speed (stty), as a serial console
// tells it.
struct TerminalModel {
  testing::RepKind rep = testing::RepKind::kForgetsAfterControls;
  int baud = 0;
};

struct Burst {
  std::size_t bytes = 0;
  Clock::duration time{};  // from the start of the burst to its last byte
};

// A cell's colour as xterm numbers it (0-15, or up to 255); -1 for the
// terminal's default colour.
struct CellColours {
  int foreground = -1;
  int background = -1;
  bool operator==(const CellColours&) const = default;
};

class BenchSession {
 public:
  // Starts the program; the first burst is timed from before the fork. On
  // a line, a burst ends when its last byte has crossed it.
  explicit BenchSession(const e2e::SessionOptions& options, TerminalModel terminal = {});
  ~BenchSession();
  BenchSession(const BenchSession&) = delete;
  BenchSession& operator=(const BenchSession&) = delete;

  // Types text or a key; a new burst starts just before it is written.
  void Type(std::string_view bytes);
  void Press(VTermKey key);

  // Reads until `ready` holds for the screen and no output comes for
  // `quiet`; the burst, or nothing when the time runs out or the program
  // ends first.
  std::optional<Burst> Settle(const std::function<bool()>& ready, milliseconds quiet = kQuiet,
                              milliseconds timeout = kTimeout);

  // Reads whatever comes for `duration`; the number of bytes.
  std::size_t Drain(milliseconds duration);

  // Resizes the terminal (the program gets SIGWINCH); a new burst starts.
  void Resize(int rows, int columns);

  // Waits for the program's end: the time from the last key to the moment
  // the process was gone, or nothing when it still runs after `timeout`.
  std::optional<Clock::duration> TimeToEnd(milliseconds timeout = kTimeout);

  // Whether the terminal answers the program's questions (where the cursor
  // is), as every terminal here does unless told not to.
  void AnswerQuestions(bool answer) { answer_ = answer; }
  // Every byte the program wrote so far, and those of the burst so far.
  const std::string& Output() const { return output_; }
  std::size_t BurstBytes() const { return burst_bytes_; }

  // The screen, rows and columns from 1.
  std::u32string Text(int row, int column, int length) const;
  CellColours Colours(int row, int column) const;
  bool CursorAt(int row, int column) const;
  // All rows, for a report of what the screen showed when a wait failed.
  std::string Dump() const;

  pid_t Pid() const { return process_.Pid(); }

 private:
  struct Answer {
    Clock::time_point due;  // when it has crossed the line back
    std::string bytes;
  };

  static void OnOutput(const char* bytes, std::size_t length, void* user);
  bool ReadOutput(int timeout_ms);
  void Show(const std::string& bytes);
  void SendDueAnswers();
  void WriteKeys();
  void StartBurst();

  std::unique_ptr<VTerm, void (*)(VTerm*)> vt_;
  VTermScreen* screen_;
  std::string keys_;  // what libvterm made of a key, not yet written
  Clock::time_point burst_start_;
  Clock::time_point last_byte_;
  std::size_t burst_bytes_ = 0;
  bool answer_ = true;
  TerminalModel terminal_;
  testing::RepFilter filter_;
  Clock::duration byte_time_{};    // a byte's time on the line; zero without one
  Clock::time_point line_free_;    // when the line to the terminal is free again
  Clock::time_point return_free_;  // when the line back is
  std::vector<Answer> answers_;    // on their way back, in order
  std::string output_;
  e2e::PtyProcess process_;
  int pidfd_ = -1;
};

}  // namespace quaymark::bench
