// The command's run is one loop on poll: the pseudo-terminal's master (what
// the command writes), the keys, the signal pipe, the child's pid
// descriptor and the tick's time. It ends when the child has ended and
// the master has given all it holds: its EIO once every holder of the
// slave has closed it. An orphan of the command (a process left in the
// background) may hold the slave for ever; so once the child has ended the
// loop waits only while output still comes, until the master has been
// quiet for kQuiet or at most kDrainLimit, and then closes the master,
// which hangs the orphan's terminal up. The orphans are the program's
// (a subreaper), as on the real terminal, and are reaped after the run.
//
// Ctrl-Z (the byte, the real terminal being raw; or SIGTSTP from outside)
// suspends the program with the command: the command's process group is
// stopped, the program suspends itself as its terminal does, and the
// group is continued when the program is. The group is stopped by SIGSTOP,
// not SIGTSTP: its session's leader is the command, whose parent (the
// program) is in another session, so the group is orphaned and the kernel
// drops a SIGTSTP to it. A resize of the real terminal changes nothing in
// the command's: it stays 80 x 24.
#include "terminal/pty_command.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "console/failure.h"
#include "terminal/command_spawn.h"
#include "terminal/tty_session.h"

namespace quaymark {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr const char* kCannotStart = "Illegal function call";
constexpr char kSuspendKey = '\x1a';  // Ctrl-Z
constexpr milliseconds kQuiet{50};
constexpr milliseconds kDrainLimit{500};
// Without a pid descriptor (an old kernel) the end is looked for this often.
constexpr milliseconds kEndLookup{50};

// A new pseudo-terminal of 80 x 24: its master, non-blocking, and the path
// of its slave; none when it cannot be made.
struct Pty {
  int master = -1;
  std::string slave;
};

std::optional<Pty> OpenPty() {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (master < 0) return std::nullopt;
  char name[128];
  winsize size{};
  size.ws_row = kPtyRows;
  size.ws_col = kPtyColumns;
  if (grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, name, sizeof name) != 0 ||
      ioctl(master, TIOCSWINSZ, &size) != 0) {
    close(master);
    return std::nullopt;
  }
  return Pty{master, name};
}

// The run's state, and the steps of its loop.
class Relay {
 public:
  Relay(PtyHost& host, ProcessTable& processes, pid_t pid, int master)
      : host_(host), processes_(processes), pid_(pid), master_(master), child_fd_(OpenPidFd(pid)) {}
  ~Relay() {
    if (child_fd_ >= 0) close(child_fd_);
  }
  Relay(const Relay&) = delete;
  Relay& operator=(const Relay&) = delete;

  PtyCommandEnd Loop(milliseconds tick, const PtyCommand::Output& on_output, const PtyCommand::Tick& on_tick,
                     const PtyCommand::End& on_end);

 private:
  void LookForEnd(const PtyCommand::End& on_end);
  // Reads what the master holds now; false once it has given its end.
  bool Drain(const PtyCommand::Output& on_output);
  void TakeKeys();
  void WriteKeys();
  void ActOnSignals(unsigned bits);
  void Suspend();
  void PassOn(int signal_number);
  int Timeout(Clock::time_point next_tick) const;

  PtyHost& host_;
  ProcessTable& processes_;
  pid_t pid_;
  int master_;
  int child_fd_;
  bool master_open_ = true;
  bool keys_open_ = true;
  std::optional<Clock::time_point> ended_at_;
  Clock::time_point last_output_{};
  std::string keys_;  // typed and not yet taken by the command's terminal
  PtyCommandEnd end_;
};

void Relay::LookForEnd(const PtyCommand::End& on_end) {
  if (ended_at_) return;
  int status = 0;
  const pid_t done = waitpid(pid_, &status, WNOHANG);
  if (done == pid_ || (done < 0 && errno != EINTR)) {
    end_.status = done == pid_ ? status : 0;
    ended_at_ = last_output_ = Clock::now();
    if (on_end) on_end(end_.status);
  }
}

bool Relay::Drain(const PtyCommand::Output& on_output) {
  char buffer[4096];
  for (;;) {
    const ssize_t count = read(master_, buffer, sizeof buffer);
    if (count > 0) {
      last_output_ = Clock::now();
      keys_ += on_output(std::string_view(buffer, static_cast<std::size_t>(count)));
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    // EIO: the slave is closed by all, and all it wrote has been read.
    return count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
}

void Relay::TakeKeys() {
  const std::optional<std::string> typed = host_.ReadKeys();
  if (!typed) {
    // The real terminal is gone: the command's ends too, as with SIGHUP.
    keys_open_ = false;
    PassOn(SIGHUP);
    return;
  }
  for (const char byte : *typed) {
    if (byte != kSuspendKey) {
      keys_ += byte;
      continue;
    }
    WriteKeys();  // what came before it, before the command stops
    Suspend();
  }
}

void Relay::WriteKeys() {
  while (!keys_.empty()) {
    const ssize_t count = write(master_, keys_.data(), keys_.size());
    if (count > 0) {
      keys_.erase(0, static_cast<std::size_t>(count));
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    // The command's input is full (it reads nothing): the rest waits for
    // room; a master that takes nothing more drops it.
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    keys_.clear();
  }
}

void Relay::ActOnSignals(unsigned bits) {
  for (const int ending : {SIGTERM, SIGHUP})
    if (bits & SignalBit(ending)) PassOn(ending);
  if (bits & SignalBit(SIGTSTP)) Suspend();
  // SIGWINCH: the command's terminal keeps its size. SIGCONT: nothing of
  // the command's terminal was shown on the real one.
}

void Relay::Suspend() {
  if (ended_at_) {
    host_.Suspend();
    return;
  }
  kill(-pid_, SIGSTOP);
  host_.Suspend();
  kill(-pid_, SIGCONT);
}

// A signal that ends the program goes to every process of the command,
// then SIGCONT, so that a stopped one acts on it.
void Relay::PassOn(int signal_number) {
  SignalDescendants(processes_, processes_.Self(), signal_number);
  if (end_.ending_signal == 0) end_.ending_signal = signal_number;
}

int Relay::Timeout(Clock::time_point next_tick) const {
  const Clock::time_point now = Clock::now();
  Clock::time_point until = next_tick;
  if (ended_at_) until = std::min({until, last_output_ + kQuiet, *ended_at_ + kDrainLimit});
  if (child_fd_ < 0 && !ended_at_) until = std::min(until, now + kEndLookup);
  const auto left = std::chrono::ceil<milliseconds>(until - now).count();
  return static_cast<int>(std::max<milliseconds::rep>(0, left));
}

PtyCommandEnd Relay::Loop(milliseconds tick, const PtyCommand::Output& on_output, const PtyCommand::Tick& on_tick,
                          const PtyCommand::End& on_end) {
  Clock::time_point next_tick = Clock::now() + tick;
  for (;;) {
    LookForEnd(on_end);
    if (ended_at_) {
      const Clock::time_point now = Clock::now();
      if (!master_open_ || now >= last_output_ + kQuiet || now >= *ended_at_ + kDrainLimit) break;
    }
    const int keys_fd = keys_open_ ? host_.KeysFd() : -1;
    // poll skips a descriptor of -1.
    pollfd fds[4] = {
        {master_open_ ? master_ : -1, static_cast<short>(POLLIN | (keys_.empty() ? 0 : POLLOUT)), 0},
        {keys_fd, POLLIN, 0},
        {host_.WakeFd(), POLLIN, 0},
        {ended_at_ ? -1 : child_fd_, POLLIN, 0},
    };
    const int ready = poll(fds, 4, Timeout(next_tick));
    if (ready < 0 && errno != EINTR) break;
    if (ready > 0) {
      if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) master_open_ = Drain(on_output);
      if (fds[2].revents & POLLIN) ActOnSignals(host_.TakeSignals());
      if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) TakeKeys();
      if (master_open_) WriteKeys();
    }
    if (const Clock::time_point now = Clock::now(); now >= next_tick) {
      if (on_tick) on_tick();
      next_tick += tick;
      if (next_tick <= now) next_tick = now + tick;  // a tick late is not made up for
    }
  }
  if (master_open_) Drain(on_output);
  return end_;
}

}  // namespace

unsigned TtyPtyHost::TakeSignals() {
  const unsigned bits = session_.PendingSignals();
  while (session_.TakeEndingSignal() != 0) {
  }
  session_.TakeSignals(bits);
  return bits;
}

void TtyPtyHost::Suspend() {
  session_.Suspend();
  session_.RawModes();
}

std::optional<PtyCommandEnd> PtyCommand::Run(const std::string& command, const PtyCommandOptions& options,
                                             const Output& on_output, const Tick& on_tick, const End& on_end) {
  // Ctrl-Z is the loop's to act on; SIGINT and SIGQUIT come from the
  // command's terminal to the command, not to the program.
  CommandSignals signals(/*keep_stop=*/true);
  // The orphans of a command become the program's children, not init's.
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  const std::optional<Pty> pty = OpenPty();
  if (!pty) return std::nullopt;
  CommandTerminal terminal;
  terminal.slave_path = pty->slave;
  terminal.stdin_fd = options.stdin_fd;
  terminal.stdout_fd = options.stdout_fd;
  const Spawned spawned = SpawnShell(command, terminal);
  if (spawned.pid <= 0) {
    close(pty->master);
    throw Failure(kCannotStart);
  }
  PtyCommandEnd end;
  {
    Relay relay(host_, processes_, spawned.pid, pty->master);
    end = relay.Loop(options.tick, on_output, on_tick, on_end);
  }
  close(pty->master);
  ReapOrphans();
  return end;
}

}  // namespace quaymark
