// The one way the program waits for an advisory lock (flock) that another
// process holds: by looking again every few milliseconds rather than in a
// blocking call, so that between looks a signal that ends the program is
// answered, a notice may tell the user why nothing happens and the user
// may abandon the wait, and so that a wait can end at a time the caller
// chose.
#pragma once

#include <chrono>
#include <functional>
#include <optional>

namespace quaymark {

enum class LockKind { kShared, kExclusive };

// What is done while another process holds the lock.
struct LockWait {
  // Called at every look, held or not yet: answers the signals.
  std::function<void()> answer_signals;
  // Called at every look that found the lock held elsewhere; false
  // abandons the wait. It may show a notice the first time.
  std::function<bool()> still_waiting;
  // How long the lock is waited for at most; none waits until the lock
  // is had or the wait abandoned, zero looks once.
  std::optional<std::chrono::milliseconds> give_up;
};

// How often a lock held elsewhere is looked at again.
inline constexpr std::chrono::milliseconds kLockLookEvery{5};

enum class LockOutcome {
  kHeld,
  kNoLocks,    // the file system keeps no locks (some network ones)
  kAbandoned,  // still_waiting said false
  kGaveUp,     // held elsewhere for all of give_up
};

// Takes the lock of `kind` on the open file `fd` under the policy `wait`.
LockOutcome LockFile(int fd, LockKind kind, const LockWait& wait);

// LockFile that looks once and never waits.
LockOutcome TryLockFile(int fd, LockKind kind);

// Gives the lock on `fd` back (closing it does too).
void UnlockFile(int fd);

}  // namespace quaymark
