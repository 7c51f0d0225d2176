// The child is started with posix_spawn, which reports a failed exec to the
// parent, with default signal dispositions and no blocked signals.
//
// A command is the argument of sh -c while it fits in one argument; a
// longer one (the kernel takes at most 128 KiB) is a script in a temporary
// file that has no name, which the shell reads through /dev/fd, so that
// nothing of it is left behind, however the program ends.
//
// A command in a terminal of its own is started in a new session (glibc's
// posix_spawn makes it before the file actions), and the terminal opened
// there without O_NOCTTY becomes its controlling terminal.
#include "terminal/command_spawn.h"

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "os/fd_io.h"

extern char** environ;

namespace quaymark {

namespace {

// The longest argument the kernel passes, its closing NUL included.
constexpr std::size_t kLongestArgument = 128 * 1024;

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

}  // namespace

CommandSignals::CommandSignals(bool keep_stop) {
  for (std::size_t i = 0; i < std::size(kChanged); ++i) {
    if (kChanged[i] == SIGTSTP && keep_stop) continue;
    sigaction(kChanged[i], nullptr, &saved_[i]);
    if (saved_[i].sa_handler == SIG_IGN) continue;  // left as the program found it
    struct sigaction action {};
    action.sa_handler = kChanged[i] == SIGTSTP ? SIG_DFL : SIG_IGN;
    sigemptyset(&action.sa_mask);
    sigaction(kChanged[i], &action, nullptr);
    changed_[i] = true;
  }
}

CommandSignals::~CommandSignals() {
  for (std::size_t i = 0; i < std::size(kChanged); ++i)
    if (changed_[i]) sigaction(kChanged[i], &saved_[i], nullptr);
}

Spawned Spawn(const std::vector<std::string>& words, const CommandTerminal& terminal) {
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
  short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (terminal.fd >= 0) {
    for (const int standard : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
      posix_spawn_file_actions_adddup2(&actions, terminal.fd, standard);
  } else if (!terminal.slave_path.empty()) {
    flags = static_cast<short>(flags | POSIX_SPAWN_SETSID);
    // Standard error first: the first terminal the session leader opens
    // is its controlling terminal.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, terminal.slave_path.c_str(), O_RDWR, 0);
    posix_spawn_file_actions_adddup2(&actions, terminal.stdin_fd >= 0 ? terminal.stdin_fd : STDERR_FILENO,
                                     STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, terminal.stdout_fd >= 0 ? terminal.stdout_fd : STDERR_FILENO,
                                     STDOUT_FILENO);
  }
  posix_spawnattr_setflags(&attributes, flags);
  Spawned spawned;
  spawned.error = posix_spawnp(&spawned.pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  return spawned;
}

// As the argument of -c, or from a script that first closes its own
// descriptor, so that the command's programs do not inherit it.
Spawned SpawnShell(const std::string& command, const CommandTerminal& terminal) {
  if (command.size() < kLongestArgument) {
    const Spawned spawned = Spawn({"/bin/sh", "-c", command}, terminal);
    if (spawned.error != E2BIG) return spawned;
  }
  const int script = UnnamedFile();
  if (script < 0) return {-1, errno};
  const std::string descriptor = std::to_string(script);
  Spawned spawned{-1, EIO};
  if (WriteAll(script, "exec " + descriptor + "<&-\n") && WriteAll(script, command) && WriteAll(script, "\n")) {
    spawned = Spawn({"/bin/sh", "/dev/fd/" + descriptor}, terminal);
  }
  close(script);
  return spawned;
}

void ReapOrphans() {
  int status = 0;
  while (waitpid(-1, &status, WNOHANG) > 0) {
  }
}

// Through syscall(): the wrapper of glibc 2.36 lacks C linkage for C++.
int OpenPidFd(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

}  // namespace quaymark
