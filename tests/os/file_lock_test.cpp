// The one wait for a lock, on real flocks: another open description of the
// same file, or another process, holds the lock, and a fake clock tells
// the time, so that a wait of seconds takes none.
#include "os/file_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <vector>

#include "support/temp_dir.h"

namespace quaymark {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;

// Time passes only in pauses; `at_pause` runs after each with the time
// waited so far, where the other holder may give its lock back.
class FakeLockClock : public LockClock {
 public:
  std::chrono::steady_clock::time_point Now() override { return now_; }
  void Pause(std::chrono::milliseconds length) override {
    pauses.push_back(length);
    now_ += length;
    if (at_pause) at_pause(now_ - start_);
  }
  std::chrono::milliseconds Waited() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(now_ - start_);
  }
  // Back to the start, with no pauses and nothing done at them.
  void Restart() {
    now_ = start_;
    pauses.clear();
    at_pause = {};
  }
  std::function<void(std::chrono::steady_clock::duration)> at_pause;
  std::vector<std::chrono::milliseconds> pauses;

 private:
  std::chrono::steady_clock::time_point start_{std::chrono::hours(1)};
  std::chrono::steady_clock::time_point now_ = start_;
};

class FileLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.WriteFile("proto.cfg", "");
    mine_ = Open();
    other_ = Open();
  }
  void TearDown() override {
    ::close(mine_);
    if (other_ >= 0) ::close(other_);
  }
  int Open() const { return ::open(dir_.PathOf("proto.cfg").c_str(), O_RDWR | O_CLOEXEC); }
  // The other descriptor gives its lock back once `after` has passed.
  void ReleaseAfter(std::chrono::milliseconds after) {
    clock_.at_pause = [this, after](std::chrono::steady_clock::duration waited) {
      if (waited >= after) ::flock(other_, LOCK_UN);
    };
  }

  TempDir dir_;
  int mine_ = -1, other_ = -1;
  FakeLockClock clock_;
  int signal_checks_ = 0;
  std::vector<std::chrono::milliseconds> asked_at_;
  // Counts the signal checks, notes when the caller was asked, and goes on.
  LockWaiting Counting(std::optional<std::chrono::milliseconds> limit = std::nullopt, bool go_on = true) {
    return {[this] { ++signal_checks_; },
            [this, go_on] {
              asked_at_.push_back(clock_.Waited());
              return go_on;
            },
            limit};
  }
};

TEST_F(FileLockTest, AFreeLockIsTakenAtOnceAndShowsNothing) {
  for (const LockMode mode : {LockMode::kShared, LockMode::kExclusive}) {
    EXPECT_EQ(WaitForLock(mine_, mode, Counting(), clock_).outcome, LockOutcome::kHeld);
    Unlock(mine_);
  }
  // A shared lock of another holder does not keep out a shared one.
  ASSERT_EQ(::flock(other_, LOCK_SH), 0);
  EXPECT_EQ(WaitForLock(mine_, LockMode::kShared, Counting(), clock_).outcome, LockOutcome::kHeld);
  EXPECT_TRUE(asked_at_.empty()) << "the caller was asked though nothing waited";
  EXPECT_EQ(signal_checks_, 0);
  EXPECT_TRUE(clock_.pauses.empty());
}

// Another holder that gives its lock back within the grace is waited for
// without a word; one that keeps it longer has the caller asked from the
// grace on, at every try.
TEST_F(FileLockTest, TheCallerIsAskedOnlyAfterTheGrace) {
  const struct {
    std::chrono::milliseconds held_for;
    std::size_t asked;
  } cases[] = {{20ms, 0}, {240ms, 0}, {340ms, 4}, {5000ms, 237}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.held_for.count());
    asked_at_.clear();
    signal_checks_ = 0;
    clock_.Restart();
    ASSERT_EQ(::flock(other_, LOCK_EX), 0);
    ReleaseAfter(c.held_for);
    EXPECT_EQ(WaitForLock(mine_, LockMode::kExclusive, Counting(), clock_).outcome, LockOutcome::kHeld);
    EXPECT_EQ(asked_at_.size(), c.asked);
    if (!asked_at_.empty()) {
      EXPECT_GE(asked_at_.front(), kLockGrace);
      EXPECT_LT(asked_at_.front(), kLockGrace + kLockPoll);
    }
    EXPECT_EQ(clock_.Waited(), c.held_for);
    EXPECT_EQ(static_cast<std::size_t>(signal_checks_), clock_.pauses.size()) << "a pause without a look at signals";
    Unlock(mine_);
  }
}

TEST_F(FileLockTest, TheCallerMayAbandonTheWait) {
  ASSERT_EQ(::flock(other_, LOCK_EX), 0);
  EXPECT_EQ(WaitForLock(mine_, LockMode::kExclusive, Counting(std::nullopt, false), clock_).outcome,
            LockOutcome::kAbandoned);
  ASSERT_EQ(asked_at_.size(), 1u) << "asked again after it abandoned";
  // Nothing was taken: once the other holder lets go, a third may lock.
  EXPECT_EQ(::flock(other_, LOCK_UN), 0);
  const int third = Open();
  EXPECT_EQ(TryLock(third, LockMode::kExclusive).outcome, LockOutcome::kHeld);
  ::close(third);
}

TEST_F(FileLockTest, TheWaitGivesUpAtItsLimit) {
  ASSERT_EQ(::flock(other_, LOCK_SH), 0);
  // 2 s is no whole number of tries of 20 ms past the first one: the last
  // pause is shortened, so the limit is kept exactly.
  const auto limit = 2s + 7ms;
  EXPECT_EQ(WaitForLock(mine_, LockMode::kExclusive, Counting(limit), clock_).outcome, LockOutcome::kGaveUp);
  EXPECT_EQ(clock_.Waited(), limit);
  EXPECT_EQ(clock_.pauses.back(), 7ms);
  // A lock given back just before the limit is still taken.
  clock_.Restart();
  ReleaseAfter(limit - 1ms);
  EXPECT_EQ(WaitForLock(mine_, LockMode::kExclusive, Counting(limit), clock_).outcome, LockOutcome::kHeld);
}

TEST_F(FileLockTest, WithoutWaitingALockHeldElsewhereIsNotTaken) {
  ASSERT_EQ(::flock(other_, LOCK_EX), 0);
  EXPECT_EQ(TryLock(mine_, LockMode::kShared).outcome, LockOutcome::kGaveUp);
  EXPECT_EQ(::flock(other_, LOCK_UN), 0);
  EXPECT_EQ(TryLock(mine_, LockMode::kExclusive).outcome, LockOutcome::kHeld);
  // What cannot be locked at all fails with the reason, whatever the wait.
  const LockResult bad = WaitForLock(-1, LockMode::kExclusive, Counting(), clock_);
  EXPECT_EQ(bad.outcome, LockOutcome::kFailed);
  EXPECT_EQ(bad.error, EBADF);
}

std::atomic<int> alarms{0};

// A real wait on the real clock for a lock another process holds for ever:
// a signal that comes meanwhile is answered within a try or two, and the
// answer (a throw, as the program's end is) ends the wait.
TEST_F(FileLockTest, ASignalIsAnsweredWhileAnotherProcessHoldsTheLock) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t holder = ::fork();
  if (holder == 0) {
    const int fd = Open();
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0) _exit(1);
    (void)!::write(ready[1], "x", 1);
    ::pause();
    _exit(0);
  }
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  struct sigaction action {};
  action.sa_handler = [](int) { alarms.fetch_add(1); };
  struct sigaction old {};
  ASSERT_EQ(::sigaction(SIGALRM, &action, &old), 0);
  const itimerval in_400ms{{0, 0}, {0, 400'000}};
  ASSERT_EQ(::setitimer(ITIMER_REAL, &in_400ms, nullptr), 0);
  const auto start = std::chrono::steady_clock::now();
  bool still_asked = false;
  const LockWaiting waiting{[] {
                              if (alarms.load() > 0) throw std::runtime_error("ended by the signal");
                            },
                            [&still_asked] { return still_asked = true; },
                            {}};
  EXPECT_THROW(WaitForLock(mine_, LockMode::kExclusive, waiting), std::runtime_error);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, 400ms);
  EXPECT_LT(waited, 400ms + 10 * kLockPoll) << "the signal waited for the lock";
  EXPECT_TRUE(still_asked);
  ::sigaction(SIGALRM, &old, nullptr);
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
}

}  // namespace
}  // namespace quaymark
