/*
 * Lays a rate-limited line between two links, runs commands on its ends and turns the relay's log
 * into byte counts by time. ThrottledLine starts the relay as a DetachedCommand, waits for its
 * second link and takes that moment as the zero of the log's clock; Finish stops the relay, then
 * reads the log into crossings, which WireCount sums for one direction. DetachedCommand forks
 * twice, so its process cannot be waited for as a child and its end is seen through a pidfd.
 * WatchedCommand forks once, so it can collect the exit status, and it holds the master side of
 * the command's terminal.
 */
#include "progress_line.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>

#include "os/proc_table.h"

namespace quaymark::bench {

using std::chrono::milliseconds;

DetachedCommand::DetachedCommand(const std::string& command, const std::string& log) {
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return;
  const pid_t first = fork();
  if (first == 0) {
    // A session of its own, whose leader leaves at once: the command is
    // then a child of init, not of the benchmark.
    setsid();
    const pid_t command_pid = fork();
    if (command_pid == 0) {
      const int in = open("/dev/null", O_RDONLY);
      const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (in < 0 || out < 0) _exit(127);
      dup2(in, 0);
      dup2(out, 1);
      dup2(out, 2);
      execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    const ssize_t written = write(report[1], &command_pid, sizeof command_pid);
    _exit(written == sizeof command_pid ? 0 : 1);
  }
  // With this copy of the write end closed, a first child that dies without reporting gives the
  // read below an end of file, not an endless wait.
  close(report[1]);
  if (first < 0) {
    close(report[0]);
    return;
  }
  pid_t command_pid = -1;
  const ssize_t got = read(report[0], &command_pid, sizeof command_pid);
  close(report[0]);
  waitpid(first, nullptr, 0);
  // A failed second fork still reports a full-sized -1, so the value is checked as well as the
  // length.
  if (got != sizeof command_pid || command_pid <= 0) return;
  pid_ = command_pid;
  session_ = first;
  pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
}

DetachedCommand::~DetachedCommand() {
  Stop();
  if (pidfd_ >= 0) close(pidfd_);
}

bool DetachedCommand::Running() const { return !Wait(milliseconds(0)); }

bool DetachedCommand::Wait(milliseconds timeout) const {
  // Without a pidfd the command counts as ended. A pidfd turns readable when its process ends and
  // stays so, so the question can be repeated.
  if (pidfd_ < 0) return true;
  pollfd ended{pidfd_, POLLIN, 0};
  return poll(&ended, 1, static_cast<int>(timeout.count())) > 0;
}

namespace {

// The processes of session `session`, whatever groups they made in it
// (timeout(1) makes one of its own).
std::vector<pid_t> SessionMembers(pid_t session) {
  ProcTable table;
  std::vector<pid_t> members;
  for (const pid_t pid : table.Processes()) {
    const auto stat = table.Stat(pid);
    if (stat && stat->session == session && !Ended(*stat)) members.push_back(pid);
  }
  return members;
}

}  // namespace

void DetachedCommand::Stop() {
  // The session's number is not given again while any of it runs.
  for (const int signal_number : {SIGTERM, SIGKILL}) {
    std::vector<pid_t> members = SessionMembers(session_);
    if (members.empty()) return;
    for (const pid_t pid : members) kill(pid, signal_number);
    // Up to 200 looks 10 ms apart give the session about 2 s to go after SIGTERM before SIGKILL
    // follows.
    for (int wait = 0; wait < 200 && !members.empty(); ++wait) {
      std::this_thread::sleep_for(milliseconds(10));
      members = SessionMembers(session_);
    }
  }
}

WireCount::WireCount(const std::vector<Crossing>& crossings, bool a_to_b) {
  std::int64_t sum = 0;
  for (const Crossing& crossing : crossings) {
    if (crossing.a_to_b != a_to_b) continue;
    sum += crossing.bytes;
    times_.push_back(crossing.at);
    cumulative_.push_back(sum);
  }
}

// The crossings must be in time order for this search. With 100 bytes at 1 s and 50 at 2 s the
// sums are 100 and 150: 1.5 s gives 100, and exactly 2 s gives 150, since upper_bound steps past
// equal times.
std::int64_t WireCount::By(SteadyClock::time_point at) const {
  const auto after = std::upper_bound(times_.begin(), times_.end(), at);
  if (after == times_.begin()) return 0;
  return cumulative_[static_cast<std::size_t>(after - times_.begin()) - 1];
}

ThrottledLine::ThrottledLine(const std::string& relay, const std::string& dir, int rate, const std::string& name)
    : a_(dir + "/" + name + "A"),
      b_(dir + "/" + name + "B"),
      log_(dir + "/relay.log"),
      relay_("exec /usr/bin/python3 '" + relay + "' --rate " + std::to_string(rate) + " --log '" + log_ + "' '" + a_ +
                 "' '" + b_ + "'",
             dir + "/relay.out") {
  // The relay starts its clock just after it links B; the link is looked
  // for often enough that the log's times are ours within a millisecond.
  const auto deadline = SteadyClock::now() + milliseconds(10000);
  struct stat status {};
  // A relay that exits early ends the wait at once, leaving ready_ false.
  while (SteadyClock::now() < deadline && relay_.Running()) {
    if (lstat(b_.c_str(), &status) == 0) {
      start_ = SteadyClock::now();
      ready_ = true;
      return;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

std::vector<Crossing> ThrottledLine::Finish() {
  relay_.Stop();
  std::vector<Crossing> crossings;
  std::ifstream log(log_);
  for (std::string line; std::getline(log, line);) {
    std::istringstream fields(line);
    double seconds = 0;
    std::string direction;
    std::int64_t bytes = 0;
    // A line without all three fields, such as one cut short when the relay was stopped, is
    // skipped.
    if (!(fields >> seconds >> direction >> bytes)) continue;
    const auto at = start_ + std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(seconds));
    crossings.push_back({at, direction == "a>b", bytes});
  }
  return crossings;
}

dev_t DeviceOf(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 ? status.st_rdev : 0;
}

WatchedCommand::WatchedCommand(const std::string& command) {
  winsize size{24, 80, 0, 0};
  int slave = -1;
  if (openpty(&master_, &slave, nullptr, nullptr, &size) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    // Only a session leader without a terminal can take one as its controlling terminal, so setsid
    // comes before TIOCSCTTY.
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(slave, 2);
    if (slave > 2) close(slave);
    close(master_);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // Were this copy kept open, the master would never report that the command's side had closed.
  close(slave);
  if (pid_ > 0) pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
}

WatchedCommand::~WatchedCommand() {
  // Once ended_ is set the process has been reaped and its number may belong to another, so no
  // signal is sent then.
  if (pid_ > 0 && !ended_) {
    // Its own session, led by it: the group goes with it.
    kill(-pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (pidfd_ >= 0) close(pidfd_);
  if (master_ >= 0) close(master_);
}

bool WatchedCommand::RunUntil(SteadyClock::time_point until) {
  for (;;) {
    // Rounded up, 0.4 ms left is a wait of 1 ms; rounded down it would be 0 and the loop would
    // give up before `until`.
    const auto left = std::chrono::ceil<milliseconds>(until - SteadyClock::now()).count();
    pollfd fds[2] = {{pidfd_, POLLIN, 0}, {master_, POLLIN, 0}};
    const int ready = poll(fds, master_ >= 0 ? 2 : 1, static_cast<int>(std::max<long>(0, left)));
    if (ready > 0 && (fds[0].revents & POLLIN)) {
      int status = 0;
      waitpid(pid_, &status, 0);
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      ended_ = true;
      return true;
    }
    if (ready > 0 && master_ >= 0 && fds[1].revents != 0) {
      char bytes[4096];
      const ssize_t got = read(master_, bytes, sizeof bytes);
      // A closed terminal would make every later poll return at once, so from here on only the
      // pidfd is polled.
      if (got <= 0) {
        close(master_);
        master_ = -1;
      } else {
        // The terminal writes each line feed as CR LF: one byte the command
        // did not write.
        written_ += got - std::count(bytes, bytes + got, '\n');
      }
      continue;
    }
    // Reached only when nothing was ready, so output already waiting at `until` is read first.
    if (left <= 0) return false;
  }
}

}  // namespace quaymark::bench
