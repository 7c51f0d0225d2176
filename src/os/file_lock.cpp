#include "os/file_lock.h"

#include <sys/file.h>

#include <cerrno>
#include <thread>

#include "os/fd_io.h"

namespace quaymark {

LockOutcome LockFile(int fd, LockKind kind, const LockWait& wait) {
  const int operation = (kind == LockKind::kShared ? LOCK_SH : LOCK_EX) | LOCK_NB;
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    if (wait.answer_signals) wait.answer_signals();
    if (RetryOnInterrupt([&] { return ::flock(fd, operation); }) == 0) return LockOutcome::kHeld;
    if (errno != EWOULDBLOCK) return LockOutcome::kNoLocks;
    if (wait.still_waiting && !wait.still_waiting()) return LockOutcome::kAbandoned;
    if (wait.give_up && std::chrono::steady_clock::now() - start >= *wait.give_up) return LockOutcome::kGaveUp;
    std::this_thread::sleep_for(kLockLookEvery);
  }
}

LockOutcome TryLockFile(int fd, LockKind kind) {
  return LockFile(fd, kind, {.answer_signals = {}, .still_waiting = {}, .give_up = std::chrono::milliseconds{0}});
}

void UnlockFile(int fd) { (void)::flock(fd, LOCK_UN); }

}  // namespace quaymark
