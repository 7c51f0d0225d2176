// The tty session: the terminal device as the program holds it. It keeps
// the modes the terminal had (the shell's) and sets the program's (no echo,
// no line editing, keys byte by byte, output unchanged), catches the
// signals, writes, waits for input, hands the terminal to a command and
// takes it back, and suspends the program on Ctrl-Z.
//
// Output goes through a descriptor of its own on the terminal, opened
// non-blocking, so that a terminal that stops reading (flow control, a
// hung line) blocks no write beyond a signal: every wait here watches the
// signal pipe beside the terminal. A signal handler only sets its signal's
// flag and writes a byte to that pipe to wake the wait; the flag is what
// counts, so that a flood of one signal that fills the pipe loses no other.
#pragma once

#include <signal.h>
#include <termios.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace quaymark {

// The signals that end the program with 128 + their number.
inline constexpr int kEndingSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

class TtySession {
 public:
  using Clock = std::chrono::steady_clock;

  TtySession() = default;
  ~TtySession();
  TtySession(const TtySession&) = delete;
  TtySession& operator=(const TtySession&) = delete;

  // Takes the terminal on `input_fd` (read, and its modes set) and
  // `output_fd` (drawn on): the modes saved, the program's set, the signals
  // caught. False when either is no terminal or the terminal cannot be
  // opened.
  bool Start(int input_fd, int output_fd);
  // The shell's modes and signal handlers back. Does nothing when not started.
  void Stop();

  // Writes `bytes` in one write where the terminal takes them. While it
  // does not, waits, until `deadline` if given; stops at an ending signal
  // and returns it, left to be taken, else 0 (also when the deadline passed
  // or the terminal is gone).
  int Write(std::string_view bytes, std::optional<Clock::time_point> deadline = std::nullopt);

  enum class Wait { kInput, kSignal, kTimeout, kHangUp };
  // Waits for input or a signal until `deadline` (none: no limit).
  Wait WaitForInput(std::optional<Clock::time_point> deadline);
  // The bytes typed so far, without waiting; none when the terminal has
  // hung up (its read gave nothing, or EIO).
  std::optional<std::string> ReadInput();
  // Drops what was typed and not yet read.
  void DiscardInput();

  // The signals that came and were not yet taken, one bit each (bit n:
  // signal n).
  unsigned PendingSignals();
  // Takes the signals of `bits` as dealt with.
  void TakeSignals(unsigned bits) { pending_ &= ~bits; }
  // An ending signal that came, left pending or taken; 0 when none did.
  int EndingSignal();
  int TakeEndingSignal();
  // The last ending signal taken; 0 when none was.
  int EndedBy() const { return ended_by_; }
  // The read end of the signal pipe, to be polled; -1 when not started.
  int SignalFd() const;

  // The shell's modes, for a command or a suspension, and the program's again.
  void ShellModes();
  void ProgramModes();
  // The shell's modes with keys unechoed and byte by byte: a key awaited
  // while the terminal is handed over.
  void KeyModes();
  // The program's modes without the signal keys: Ctrl-C, Ctrl-\ and
  // Ctrl-Z come as bytes, for a command in a terminal of the program's own.
  void RawModes();
  // Stops the program as Ctrl-Z asks, in the shell's modes, until it is
  // continued; the program's modes are back afterwards.
  void Suspend();

  // The terminal's size, or none when it cannot be told.
  std::optional<std::pair<int, int>> Size() const;
  // The descriptor the keys are read from.
  int InputFd() const { return input_fd_; }
  // The line's output speed as the terminal reports it (B9600 and the like).
  speed_t OutputSpeed() const { return cfgetospeed(&shell_modes_); }

 private:
  bool started_ = false;
  int input_fd_ = 0;  // read and set; not the session's own
  int output_fd_ = -1;
  termios shell_modes_{};
  termios program_modes_{};
  unsigned pending_ = 0;
  int ended_by_ = 0;
};

constexpr unsigned SignalBit(int signal_number) { return 1u << signal_number; }

}  // namespace quaymark
