// A throttled serial line for the progress benchmark, the programs on its
// far end, and the command on its near end: the relay of the test tree (tools/throttled_relay.py) and
// each far-end program run in a session of its own, outside this process's
// tree, so that a sampler searching down from this process finds the
// protocol program it started and nothing else, as it would below the
// program. The relay's log, read at the end, tells when each byte crossed.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace quaymark::bench {

using SteadyClock = std::chrono::steady_clock;

// A shell command run through /bin/sh in a session of its own whose first
// process is no child of this one; it is ended (SIGTERM to its session)
// unless it ended first.
class DetachedCommand {
 public:
  // Starts `command`, its output and errors into `log`.
  DetachedCommand(const std::string& command, const std::string& log);
  ~DetachedCommand();
  DetachedCommand(const DetachedCommand&) = delete;
  DetachedCommand& operator=(const DetachedCommand&) = delete;

  // Whether its first process still runs.
  bool Running() const;
  // Waits at most `timeout` for its first process to end; whether it did.
  bool Wait(std::chrono::milliseconds timeout) const;
  // Ends what of its session still runs.
  void Stop();

 private:
  pid_t pid_ = -1;
  pid_t session_ = -1;
  int pidfd_ = -1;
};

// What crossed the line at once, one way.
struct Crossing {
  SteadyClock::time_point at;
  bool a_to_b = true;
  std::int64_t bytes = 0;
};

// The line's bytes one way up to each moment.
class WireCount {
 public:
  WireCount(const std::vector<Crossing>& crossings, bool a_to_b);
  // Bytes that had crossed by `at`.
  std::int64_t By(SteadyClock::time_point at) const;
  std::int64_t Total() const { return cumulative_.empty() ? 0 : cumulative_.back(); }
  SteadyClock::time_point First() const { return times_.front(); }
  SteadyClock::time_point Last() const { return times_.back(); }
  bool Empty() const { return times_.empty(); }

 private:
  std::vector<SteadyClock::time_point> times_;
  std::vector<std::int64_t> cumulative_;
};

// The relay between two links in `dir` (`name`A and `name`B) at `rate`
// bytes a second each way, logging to `dir`/relay.log.
class ThrottledLine {
 public:
  ThrottledLine(const std::string& relay, const std::string& dir, int rate, const std::string& name = "tty");
  // Whether the links appeared.
  bool Ready() const { return ready_; }
  const std::string& A() const { return a_; }
  const std::string& B() const { return b_; }
  // Ends the relay and reads its log.
  std::vector<Crossing> Finish();

 private:
  std::string a_, b_, log_;
  DetachedCommand relay_;
  bool ready_ = false;
  // When the relay's clock started: the moment its last link appeared.
  SteadyClock::time_point start_;
};

// The device the link `path` names (st_rdev), 0 when none.
dev_t DeviceOf(const std::string& path);

// The command started as the program starts one it watches: /bin/sh -c in
// a new session on a pseudo-terminal of its own of 80 x 24, whose output is
// read and dropped while it runs. It is killed at the end unless it ended.
class WatchedCommand {
 public:
  explicit WatchedCommand(const std::string& command);
  ~WatchedCommand();
  WatchedCommand(const WatchedCommand&) = delete;
  WatchedCommand& operator=(const WatchedCommand&) = delete;

  bool Started() const { return pidfd_ >= 0; }
  // Reads its output until `until` or its end; whether it has ended.
  bool RunUntil(SteadyClock::time_point until);
  // Its exit status once it has ended (128 + N for signal N), else -1.
  int Status() const { return status_; }
  // About what the command has written to its terminal so far.
  std::int64_t Written() const { return written_; }

 private:
  int master_ = -1;
  pid_t pid_ = -1;
  int pidfd_ = -1;
  int status_ = -1;
  bool ended_ = false;
  std::int64_t written_ = 0;
};

}  // namespace quaymark::bench
