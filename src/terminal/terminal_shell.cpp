// Running commands on the real terminal.
//
// The child is started with posix_spawn, which reports a failed exec to the
// parent, with default signal dispositions and no blocked signals. It stays
// in the program's process group, the terminal's foreground: Ctrl-C reaches
// it while the program ignores SIGINT and SIGQUIT, as system() does, and
// Ctrl-Z stops both until the shell continues them.
//
// A command is the argument of sh -c while it fits in one argument; a
// longer one (the kernel takes at most 128 KiB) is a script in a temporary
// file that has no name, which the shell reads through /dev/fd, so that
// nothing of it is left behind, however the program ends.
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

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <iterator>
#include <string_view>

#include "console/failure.h"
#include "os/fd_io.h"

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

// The longest argument the kernel passes, its closing NUL included.
constexpr std::size_t kLongestArgument = 128 * 1024;

// Starts `words`; the error number when it cannot be started.
struct Spawned {
  pid_t pid = -1;
  int error = 0;
};

// Starts `words`; with `terminal_fd` other than -1, on that terminal as
// its standard input, output and error.
Spawned Spawn(const std::vector<std::string>& words, int terminal_fd = -1) {
  std::vector<char*> argv;
  for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int number : {SIGINT, SIGQUIT, SIGTSTP, SIGTERM, SIGHUP, SIGWINCH}) sigaddset(&defaults, number);
  // The program ignores SIGXFSZ to see a write past the file size limit
  // fail; a command gets the limit's signal as it would from the shell.
  sigaddset(&defaults, SIGXFSZ);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (terminal_fd >= 0) {
    for (const int standard : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
      posix_spawn_file_actions_adddup2(&actions, terminal_fd, standard);
  }
  Spawned spawned;
  spawned.error = posix_spawnp(&spawned.pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  return spawned;
}

// A file in the temporary directory that only the user can read and that
// has no name: made without one where the file system can, else named and
// removed at once. -1 when none can be made.
int UnnamedFile() {
  const char* tmpdir = std::getenv("TMPDIR");
  for (const std::string& dir : {std::string(tmpdir != nullptr && *tmpdir == '/' ? tmpdir : ""), std::string("/tmp")}) {
    if (dir.empty()) continue;
    // Not close-on-exec: the shell is to inherit it. The program has one
    // thread, so no other command can.
    const int fd = open(dir.c_str(), O_TMPFILE | O_RDWR, 0600);
    if (fd >= 0) return fd;
    std::string name = dir + "/quaymark-XXXXXX";
    const int named = mkstemp(name.data());
    if (named < 0) continue;
    unlink(name.c_str());
    return named;
  }
  return -1;
}

// Starts /bin/sh on `command`: as the argument of -c, or from a script that
// first closes its own descriptor, so that the command's programs do not
// inherit it.
Spawned SpawnShell(const std::string& command) {
  if (command.size() < kLongestArgument) {
    const Spawned spawned = Spawn({"/bin/sh", "-c", command});
    if (spawned.error != E2BIG) return spawned;
  }
  const int script = UnnamedFile();
  if (script < 0) return {-1, errno};
  const std::string descriptor = std::to_string(script);
  Spawned spawned{-1, EIO};
  if (WriteAll(script, "exec " + descriptor + "<&-\n") && WriteAll(script, command) && WriteAll(script, "\n")) {
    spawned = Spawn({"/bin/sh", "/dev/fd/" + descriptor});
  }
  close(script);
  return spawned;
}

// Reaps the orphans of earlier commands that have ended since.
void ReapOrphans() {
  int status = 0;
  while (waitpid(-1, &status, WNOHANG) > 0) {
  }
}

// Waits for the child to end and returns its wait status. SIGTERM and SIGHUP
// are passed on to it and to the orphans below the program; the one that
// came is put in `ending_signal`.
int WaitForChild(Terminal& terminal, ProcessTable& processes, pid_t pid, int& ending_signal) {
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

void TerminalShell::Interactive() {
  // What the user leaves running in a shell of their own is theirs, as it
  // is after any shell.
  prctl(PR_SET_CHILD_SUBREAPER, 0);
  const char* shell = std::getenv("SHELL");
  const std::string program = shell != nullptr && *shell != '\0' ? shell : "/bin/sh";
  // On the terminal, also where standard input and output are another
  // program's line.
  const int terminal_fd = terminal_.InputFd();
  RunProgram([&] { return Spawn({program}, terminal_fd == STDIN_FILENO ? -1 : terminal_fd).pid; }, {});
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
