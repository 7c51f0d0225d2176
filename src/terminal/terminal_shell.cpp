// Running commands on the real terminal.
//
// The child (started as command_spawn.h says) stays in the program's
// process group, the terminal's foreground: Ctrl-C reaches it while the program ignores SIGINT and SIGQUIT, as system()
// does, and Ctrl-Z stops both until the shell continues them.
//
// A signal that ends the program goes to every process of the command,
// followed by SIGCONT, so that one stopped (SIGSTOP, SIGTTOU) still ends.
// The program is the reaper of its commands' orphans (a subreaper), so that
// a process whose parent has ended, or that has moved to a session of its
// own, is still found below the program and gets the signal too; the
// orphans that end are reaped after each command. Those still running when
// the program ends, however it ends, are ended with it (EndOrphans). What
// the user leaves running from the interactive shell is not adopted. The
// processes are found and signalled through the process table, which holds
// each while it is still the process that was seen, so that a number given
// meanwhile to another program is never signalled.
#include "terminal/terminal_shell.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "console/failure.h"
#include "terminal/command_spawn.h"
#include "terminal/cursor_key_mode.h"
#include "terminal/pty_command.h"

namespace quaymark {

namespace {

constexpr const char* kCannotStart = "Illegal function call";

// Waits for the child to end and returns its wait status. SIGTERM and SIGHUP
// are passed on to it and to the orphans below the program; the one that
// came is put in `ending_signal`.
int WaitForChild(Terminal& terminal, ProcessTable& processes, pid_t pid, int& ending_signal) {
  const int child = OpenPidFd(pid);
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid || (done < 0 && errno != EINTR)) {
      if (child >= 0) close(child);
      return done == pid ? status : 0;
    }
    // Without a pid descriptor (an old kernel) the end is looked for often.
    const int signal_number = terminal.WaitHandedOver(child, child >= 0 ? -1 : 50);
    if (signal_number == SIGTERM || signal_number == SIGHUP) {
      SignalDescendants(processes, processes.Self(), signal_number);
      if (ending_signal == 0) ending_signal = signal_number;
    }
  }
}

// A command that took the terminal's foreground (an interactive shell) and
// died leaves it there; the program takes it back as a shell would.
void ReclaimForeground(int terminal_fd) {
  if (tcgetpgrp(terminal_fd) == getpgrp()) return;
  sigset_t ttou, old;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, &old);
  tcsetpgrp(terminal_fd, getpgrp());
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

}  // namespace

int OrphansSignal(int ended_by) { return ended_by == SIGTERM ? SIGTERM : SIGHUP; }

void EndOrphans(ProcessTable& processes, int ended_by) {
  SignalDescendants(processes, processes.Self(), OrphansSignal(ended_by));
}

TerminalShell::TerminalShell(Terminal& terminal) : TerminalShell(terminal, own_processes_) {}

TerminalShell::TerminalShell(Terminal& terminal, ProcessTable& processes)
    : terminal_(terminal), processes_(processes) {}

TerminalShell::~TerminalShell() {
  if (adopting_) EndOrphans(processes_, terminal_.EndedBy());
}

int TerminalShell::Run(const std::string& command, const AtEnd& at_end) {
  // The orphans of a command become the program's children, not init's.
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  adopting_ = true;
  return RunProgram([&] { return SpawnShell(command).pid; }, at_end);
}

std::optional<int> TerminalShell::RunWatched(const std::string& command, const Watch& watch) {
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  adopting_ = true;
  // On a slow line the screen changes at most once a second, the command's
  // own rows too: else a program's line of progress a block would take
  // most of what the line carries.
  constexpr std::chrono::milliseconds kSlowLinePeriod{1000};
  const bool slow = terminal_.SlowLine();
  PtyCommandOptions options;
  options.tick = slow ? std::max(watch.period, kSlowLinePeriod) : watch.period;
  auto flushed = std::chrono::steady_clock::now() - kSlowLinePeriod;
  const auto flush = [&] {
    flushed = std::chrono::steady_clock::now();
    terminal_.Flush();
  };
  if (terminal_.InputFd() != STDIN_FILENO) {
    options.stdin_fd = STDIN_FILENO;
    options.stdout_fd = STDOUT_FILENO;
  }
  std::optional<PtyCommandEnd> end;
  {
    const std::unique_ptr<PtyHost> host = terminal_.Relay();
    PtyCommand pty(*host, processes_);
    CursorKeyMode cursor_keys;
    end = pty.Run(
        command, options,
        [&](std::string_view bytes) {
          if (const auto application = cursor_keys.Feed(bytes)) terminal_.CommandCursorKeys(*application);
          std::string replies = watch.output ? watch.output(bytes) : std::string();
          if (!slow || std::chrono::steady_clock::now() - flushed >= kSlowLinePeriod) flush();
          return replies;
        },
        [&] {
          if (watch.tick) watch.tick();
          flush();
        },
        watch.ended);
  }
  if (!end) return std::nullopt;
  if (end->ending_signal != 0) throw ProgramExit{128 + end->ending_signal};
  return end->status;
}

void TerminalShell::Interactive() {
  // What the user leaves running in a shell of their own is theirs, as it
  // is after any shell.
  prctl(PR_SET_CHILD_SUBREAPER, 0);
  const char* shell = std::getenv("SHELL");
  const std::string program = shell != nullptr && *shell != '\0' ? shell : "/bin/sh";
  // On the terminal, also where standard input and output are another
  // program's line.
  const int terminal_fd = terminal_.InputFd();
  CommandTerminal terminal;
  terminal.fd = terminal_fd == STDIN_FILENO ? -1 : terminal_fd;
  RunProgram([&] { return Spawn({program}, terminal).pid; }, {});
}

int TerminalShell::RunProgram(const std::function<pid_t()>& start, const AtEnd& at_end) {
  terminal_.HandOver();
  const int terminal_fd = terminal_.InputFd();
  const bool foreground = tcgetpgrp(terminal_fd) == getpgrp();
  bool started = false;
  int status = 0;
  int ending_signal = 0;
  {
    CommandSignals signals;
    if (const pid_t pid = start(); pid > 0) {
      started = true;
      status = WaitForChild(terminal_, processes_, pid, ending_signal);
      ReapOrphans();
      if (foreground) ReclaimForeground(terminal_fd);
      // What the caller has to say goes below the command's last words,
      // unless the program is ending anyway.
      const std::string notice = at_end && ending_signal == 0 ? at_end(status) : "";
      if (!notice.empty()) {
        terminal_.WriteBelow(notice);
        ending_signal = terminal_.WaitForKeyHandedOver();
      }
    }
  }
  terminal_.TakeBack();
  if (!started) throw Failure(kCannotStart);
  if (ending_signal != 0) throw ProgramExit{128 + ending_signal};
  return status;
}

}  // namespace quaymark
