// A command in a pseudo-terminal of the program's own: /bin/sh -c COMMAND
// in a new session whose controlling terminal is a new pseudo-terminal of
// 80 x 24, while the program relays between it and the real terminal. The
// program shows what the command writes (handed to a callback) and passes
// on the keys typed, so the command's screen is the program's to draw.
//
// The real terminal is reached through `PtyHost`: the descriptor its keys
// are read from and the signal pipe's, which the loop polls, the signals
// that came, and the program's own suspension. The host's terminal is to
// be in raw mode (no ISIG), so that Ctrl-C and Ctrl-\ arrive as bytes and
// reach the command through its terminal's line discipline.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "os/process_table.h"
#include "terminal/tty_session.h"

namespace quaymark {

// The real terminal as a command in a pseudo-terminal meets it.
class PtyHost {
 public:
  virtual ~PtyHost() = default;
  // The descriptor the keys are read from; -1 for none.
  virtual int KeysFd() = 0;
  // A descriptor readable when a signal came; -1 for none.
  virtual int WakeFd() = 0;
  // The bytes typed so far, without waiting; none when the terminal has
  // hung up.
  virtual std::optional<std::string> ReadKeys() = 0;
  // The signals that came since the last time, one bit each (SignalBit).
  virtual unsigned TakeSignals() = 0;
  // Stops the program as Ctrl-Z asks until it is continued.
  virtual void Suspend() = 0;
};

// The real terminal that `session` holds, in raw modes while this lives,
// the program's after. The ending signals it takes are the session's
// EndedBy.
class TtyPtyHost : public PtyHost {
 public:
  explicit TtyPtyHost(TtySession& session) : session_(session) { session_.RawModes(); }
  ~TtyPtyHost() override { session_.ProgramModes(); }
  TtyPtyHost(const TtyPtyHost&) = delete;
  TtyPtyHost& operator=(const TtyPtyHost&) = delete;

  int KeysFd() override { return session_.InputFd(); }
  int WakeFd() override { return session_.SignalFd(); }
  std::optional<std::string> ReadKeys() override { return session_.ReadInput(); }
  unsigned TakeSignals() override;
  // As the session suspends, and back in raw modes.
  void Suspend() override;

 private:
  TtySession& session_;
};

// How a command is run in its pseudo-terminal.
struct PtyCommandOptions {
  std::chrono::milliseconds tick{250};  // the period of `on_tick`
  // Kept as the command's standard input and output instead of the
  // pseudo-terminal (-1: the pseudo-terminal); standard error is always it.
  int stdin_fd = -1;
  int stdout_fd = -1;
};

// How the command ended.
struct PtyCommandEnd {
  int status = 0;         // its wait status
  int ending_signal = 0;  // SIGTERM or SIGHUP that asked the program to end meanwhile; else 0
};

// The size the command's terminal has, whatever the real terminal's.
inline constexpr int kPtyRows = 24;
inline constexpr int kPtyColumns = 80;

class PtyCommand {
 public:
  // Takes what the command wrote and returns what is to be written back
  // to its terminal, as if typed (an emulator's answers).
  using Output = std::function<std::string(std::string_view bytes)>;
  using Tick = std::function<void()>;
  // Told the command's wait status the moment it has ended, before what it
  // wrote last has all been read.
  using End = std::function<void(int wait_status)>;

  // Signals and suspends through `host`; finds the command's processes
  // through `processes`.
  PtyCommand(PtyHost& host, ProcessTable& processes) : host_(host), processes_(processes) {}

  // Runs `command` until it has ended and what it wrote has been handed
  // to `on_output`, calling `on_tick` every `options.tick`. Nothing, and
  // nothing ran, when no pseudo-terminal can be made; the failure "Illegal
  // function call" when the command cannot be started.
  std::optional<PtyCommandEnd> Run(const std::string& command, const PtyCommandOptions& options,
                                   const Output& on_output, const Tick& on_tick, const End& on_end = {});

 private:
  PtyHost& host_;
  ProcessTable& processes_;
};

}  // namespace quaymark
