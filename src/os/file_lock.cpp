/*
 * Takes flock locks by trying, never by blocking in the kernel. WaitForLock repeats TryLock and
 * goes on only from kGaveUp, which there means that another holds the lock now; held and failed
 * end the wait at once. Time and pauses come from the LockClock passed in.
 */
#include "os/file_lock.h"

#include <sys/file.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

namespace quaymark {

namespace {

class SteadyLockClock : public LockClock {
 public:
  std::chrono::steady_clock::time_point Now() override { return std::chrono::steady_clock::now(); }
  void Pause(std::chrono::milliseconds length) override {
    // Not resumed after a signal: the wait answers it first.
    const auto count = length.count();
    // The nanoseconds must stay below one second: 1500 ms becomes 1 s and 500,000,000 ns.
    const timespec pause{static_cast<time_t>(count / 1000), static_cast<long>(count % 1000) * 1'000'000};
    ::nanosleep(&pause, nullptr);
  }
};

int Operation(LockMode mode) { return mode == LockMode::kShared ? LOCK_SH : LOCK_EX; }

}  // namespace

LockClock& SystemLockClock() {
  static SteadyLockClock clock;
  return clock;
}

LockResult TryLock(int fd, LockMode mode) {
  for (;;) {
    if (::flock(fd, Operation(mode) | LOCK_NB) == 0) return {LockOutcome::kHeld};
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return {LockOutcome::kGaveUp};
    return {LockOutcome::kFailed, errno};
  }
}

LockResult WaitForLock(int fd, LockMode mode, const LockWaiting& waiting, LockClock& clock) {
  const auto start = clock.Now();
  for (;;) {
    const LockResult tried = TryLock(fd, mode);
    if (tried.outcome != LockOutcome::kGaveUp) return tried;
    if (waiting.answer_signals) waiting.answer_signals();
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(clock.Now() - start);
    std::chrono::milliseconds pause = kLockPoll;
    if (waiting.give_up_after) {
      // Checked after a try, so even a limit of 0 gets one attempt.
      if (waited >= *waiting.give_up_after) return {LockOutcome::kGaveUp};
      // The last pause is cut to what is left: with a limit of 50 ms and 45 waited it is 5 ms, and
      // a final try follows.
      pause = std::min(pause, *waiting.give_up_after - waited);
    }
    if (waiting.still_waiting && waited >= kLockGrace && !waiting.still_waiting()) return {LockOutcome::kAbandoned};
    clock.Pause(pause);
  }
}

void Unlock(int fd) { (void)::flock(fd, LOCK_UN); }

}  // namespace quaymark
