#include "progress_line.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>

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
  close(report[1]);
  if (first < 0) {
    close(report[0]);
    return;
  }
  pid_t command_pid = -1;
  const ssize_t got = read(report[0], &command_pid, sizeof command_pid);
  close(report[0]);
  waitpid(first, nullptr, 0);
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
  if (pidfd_ < 0) return true;
  pollfd ended{pidfd_, POLLIN, 0};
  return poll(&ended, 1, static_cast<int>(timeout.count())) > 0;
}

void DetachedCommand::Stop() {
  // The session's number is not given again while any of it runs; its
  // first process is looked at, so that an ended session is left alone.
  if (pidfd_ < 0 || !Running()) return;
  kill(-session_, SIGTERM);
  if (!Wait(milliseconds(2000))) kill(-session_, SIGKILL);
  Wait(milliseconds(2000));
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

std::int64_t WireCount::By(SteadyClock::time_point at) const {
  const auto after = std::upper_bound(times_.begin(), times_.end(), at);
  if (after == times_.begin()) return 0;
  return cumulative_[static_cast<std::size_t>(after - times_.begin()) - 1];
}

ThrottledLine::ThrottledLine(const std::string& relay, const std::string& dir, int rate)
    : a_(dir + "/ttyA"),
      b_(dir + "/ttyB"),
      log_(dir + "/relay.log"),
      relay_("exec /usr/bin/python3 '" + relay + "' --rate " + std::to_string(rate) + " --log '" + log_ + "' '" + a_ +
                 "' '" + b_ + "'",
             dir + "/relay.out") {
  // The relay starts its clock just after it links B; the link is looked
  // for often enough that the log's times are ours within a millisecond.
  const auto deadline = SteadyClock::now() + milliseconds(10000);
  struct stat status {};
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

}  // namespace quaymark::bench
