// The one waiting policy for locks, against real flocks held through a
// second open of the same file (flock locks belong to the open file, so a
// second one in this process competes as another process would) and by a
// child process that lets go later.
#include "os/file_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>

#include "support/temp_dir.h"

namespace quaymark {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using testing::TempDir;

volatile std::sig_atomic_t g_alarm = 0;
void OnAlarm(int) { g_alarm = 1; }

struct SignalSeen {};

class FileLockTest : public ::testing::Test {
 protected:
  int Open() const { return ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600); }
  void TearDown() override {
    for (const int fd : {mine_, other_}) ::close(fd);
  }

  TempDir dir_;
  const std::string path_ = dir_.PathOf("proto.cfg");
  const int mine_ = Open();
  const int other_ = Open();
};

TEST_F(FileLockTest, AFreeLockIsHeldAtOnceAndSharedLocksHoldTogether) {
  int waits = 0;
  const LockWait count{.answer_signals = {}, .still_waiting = [&] { return ++waits > 0; }, .give_up = {}};
  ASSERT_EQ(LockFile(other_, LockKind::kShared, count), LockOutcome::kHeld);
  EXPECT_EQ(LockFile(mine_, LockKind::kShared, count), LockOutcome::kHeld);
  EXPECT_EQ(waits, 0) << "a lock that was free was waited for";
  EXPECT_EQ(TryLockFile(mine_, LockKind::kExclusive), LockOutcome::kGaveUp) << "another reader holds it";
  UnlockFile(other_);
  EXPECT_EQ(TryLockFile(mine_, LockKind::kExclusive), LockOutcome::kHeld);
  EXPECT_NE(::flock(other_, LOCK_SH | LOCK_NB), 0) << "the exclusive lock is really taken";
}

// Held elsewhere: the wait answers signals and asks whether to go on at
// every look, ends when told to, and gives up at the time it was given.
TEST_F(FileLockTest, AWaitIsAbandonedOrGivenUpAndAnswersSignalsMeanwhile) {
  ASSERT_EQ(::flock(other_, LOCK_EX), 0);
  int answers = 0, waits = 0;
  const LockWait abandon_third{
      .answer_signals = [&] { ++answers; }, .still_waiting = [&] { return ++waits < 3; }, .give_up = {}};
  EXPECT_EQ(LockFile(mine_, LockKind::kExclusive, abandon_third), LockOutcome::kAbandoned);
  EXPECT_EQ(waits, 3);
  EXPECT_EQ(answers, 3);

  answers = 0;
  const auto start = Clock::now();
  const LockWait give_up{.answer_signals = [&] { ++answers; }, .still_waiting = {}, .give_up = milliseconds{120}};
  EXPECT_EQ(LockFile(mine_, LockKind::kShared, give_up), LockOutcome::kGaveUp);
  const auto waited = Clock::now() - start;
  EXPECT_GE(waited, milliseconds{120});
  EXPECT_GT(answers, 5) << "signals were not looked at while it waited";

  // A wait without end is still left by a signal that ends the program.
  struct sigaction action {};
  action.sa_handler = OnAlarm;
  struct sigaction before {};
  ASSERT_EQ(::sigaction(SIGALRM, &action, &before), 0);
  g_alarm = 0;
  const itimerval soon{{0, 0}, {0, 50'000}};
  ASSERT_EQ(::setitimer(ITIMER_REAL, &soon, nullptr), 0);
  const LockWait forever{.answer_signals =
                             [] {
                               if (g_alarm != 0) throw SignalSeen{};
                             },
                         .still_waiting = {},
                         .give_up = {}};
  EXPECT_THROW(LockFile(mine_, LockKind::kExclusive, forever), SignalSeen);
  ::sigaction(SIGALRM, &before, nullptr);
}

// Another process holds the table for a while; the wait ends when it lets
// go, not before and not by giving up.
TEST_F(FileLockTest, AWaitEndsWhenTheOtherProcessLetsGo) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int fd = ::open(path_.c_str(), O_RDWR);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0) _exit(1);
    (void)!::write(ready[1], "x", 1);
    ::usleep(200'000);
    _exit(0);
  }
  ::close(ready[1]);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);
  int waits = 0;
  const auto start = Clock::now();
  EXPECT_EQ(LockFile(mine_, LockKind::kExclusive,
                     {.answer_signals = {}, .still_waiting = [&] { return ++waits > 0; }, .give_up = {}}),
            LockOutcome::kHeld);
  EXPECT_GE(Clock::now() - start, milliseconds{100});
  EXPECT_GT(waits, 1);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace quaymark
