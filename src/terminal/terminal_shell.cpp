// Running commands on the real terminal.
//
// The child is started with posix_spawn, which reports a failed exec to the
// parent, with default signal dispositions and no blocked signals. It stays
// in the program's process group, the terminal's foreground: Ctrl-C reaches
// it while the program ignores SIGINT and SIGQUIT, as system() does, and
// Ctrl-Z stops both until the shell continues them.
#include "terminal/terminal_shell.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <iterator>
#include <optional>

#include "console/failure.h"

extern char** environ;

namespace quaymark {

namespace {

constexpr const char* kCannotStart = "Illegal function call";

// The program's dispositions while a command has the terminal.
class CommandSignals {
 public:
  CommandSignals() {
    for (std::size_t i = 0; i < std::size(kChanges); ++i) {
      sigaction(kChanges[i].number, nullptr, &saved_[i]);
      if (saved_[i].sa_handler == SIG_IGN) continue;  // left as the program found it
      struct sigaction action {};
      action.sa_handler = kChanges[i].ignore ? SIG_IGN : SIG_DFL;
      sigemptyset(&action.sa_mask);
      sigaction(kChanges[i].number, &action, nullptr);
    }
  }
  ~CommandSignals() {
    for (std::size_t i = 0; i < std::size(kChanges); ++i) sigaction(kChanges[i].number, &saved_[i], nullptr);
  }
  CommandSignals(const CommandSignals&) = delete;
  CommandSignals& operator=(const CommandSignals&) = delete;

 private:
  struct Change {
    int number;
    bool ignore;  // else the default action
  };
  static constexpr Change kChanges[] = {{SIGINT, true}, {SIGQUIT, true}, {SIGTSTP, false}};
  struct sigaction saved_[std::size(kChanges)];
};

std::optional<pid_t> Spawn(const std::vector<std::string>& words) {
  std::vector<char*> argv;
  for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int number : {SIGINT, SIGQUIT, SIGTSTP, SIGTERM, SIGHUP, SIGWINCH}) sigaddset(&defaults, number);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = 0;
  const int error = posix_spawnp(&pid, argv[0], nullptr, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) return std::nullopt;
  return pid;
}

// Waits for the child to end and returns its wait status. SIGTERM and SIGHUP
// are passed on to it; the one that came is put in `ending_signal`.
int WaitForChild(Terminal& terminal, pid_t pid, int& ending_signal) {
  // Through syscall(): the wrapper of glibc 2.36 lacks C linkage for C++.
  const int child = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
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
      kill(pid, signal_number);
      if (ending_signal == 0) ending_signal = signal_number;
    }
  }
}

// Throws away one key read raw: its first bytes, and the rest of an escape
// sequence that arrives soon after.
void DiscardRawKey() {
  char bytes[64];
  if (read(STDIN_FILENO, bytes, sizeof bytes) <= 0) return;
  pollfd input{STDIN_FILENO, POLLIN, 0};
  for (int i = 0; i < 16 && poll(&input, 1, 25) > 0 && (input.revents & POLLIN); ++i) {
    if (read(STDIN_FILENO, bytes, sizeof bytes) <= 0) break;
  }
}

// Waits for one key, unechoed, in the shell's modes otherwise; returns a
// signal that asks the program to end and came meanwhile, else 0.
int WaitForOneKey(Terminal& terminal) {
  termios shell_modes{};
  const bool have_modes = tcgetattr(STDIN_FILENO, &shell_modes) == 0;
  if (have_modes) {
    termios raw = shell_modes;
    raw.c_lflag &= ~(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  }
  int ending = 0;
  while ((ending = terminal.WaitHandedOver(STDIN_FILENO, -1)) == 0) {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    if (poll(&input, 1, 0) <= 0) continue;
    if (input.revents & POLLIN) {
      DiscardRawKey();
    } else {
      ending = SIGHUP;  // the terminal went away
    }
    break;
  }
  if (have_modes) tcsetattr(STDIN_FILENO, TCSANOW, &shell_modes);
  return ending;
}

// A command that took the terminal's foreground (an interactive shell) and
// died leaves it there; the program takes it back as a shell would.
void ReclaimForeground() {
  if (tcgetpgrp(STDIN_FILENO) == getpgrp()) return;
  sigset_t ttou, old;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, &old);
  tcsetpgrp(STDIN_FILENO, getpgrp());
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

std::string SignalName(int number) {
  const char* abbreviation = sigabbrev_np(number);
  return abbreviation != nullptr ? std::string("SIG") + abbreviation : std::to_string(number);
}

}  // namespace

std::string ProtocolEndNotice(int wait_status) {
  if (WIFSIGNALED(wait_status))
    return "Protocol program was stopped by signal " + SignalName(WTERMSIG(wait_status)) + ". Press a key...";
  if (!WIFEXITED(wait_status) || WEXITSTATUS(wait_status) == 0) return {};
  const int code = WEXITSTATUS(wait_status);
  std::string notice = "Protocol program ended with exit status " + std::to_string(code);
  if (code == 126) notice += " (not executable)";
  if (code == 127) notice += " (not found)";
  return notice + ". Press a key...";
}

TerminalShell::TerminalShell(Terminal& terminal) : terminal_(terminal) {}

int TerminalShell::Run(const std::string& command, bool report_failure) {
  return RunProgram({"/bin/sh", "-c", command}, report_failure);
}

void TerminalShell::Interactive() {
  const char* shell = std::getenv("SHELL");
  RunProgram({shell != nullptr && *shell != '\0' ? shell : "/bin/sh"}, false);
}

int TerminalShell::RunProgram(const std::vector<std::string>& argv, bool report_failure) {
  terminal_.HandOver();
  const bool foreground = tcgetpgrp(STDIN_FILENO) == getpgrp();
  bool started = false;
  int status = 0;
  int ending_signal = 0;
  {
    CommandSignals signals;
    if (const auto pid = Spawn(argv)) {
      started = true;
      status = WaitForChild(terminal_, *pid, ending_signal);
      if (foreground) ReclaimForeground();
      const std::string notice = report_failure && ending_signal == 0 ? ProtocolEndNotice(status) : "";
      if (!notice.empty()) {
        terminal_.WriteBelow(notice);
        ending_signal = WaitForOneKey(terminal_);
      }
    }
  }
  terminal_.TakeBack();
  if (!started) throw Failure(kCannotStart);
  if (ending_signal != 0) throw ProgramExit{128 + ending_signal};
  return status;
}

}  // namespace quaymark
