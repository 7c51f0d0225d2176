// Advisory locks on whole files (flock), and the one way the program waits
// for a lock that another process holds.
//
// The wait polls: it tries without blocking every kLockPoll, so that a
// signal is answered between the tries (a blocking flock would hold it up
// for as long as the other process keeps its lock). Once kLockGrace has
// passed it asks at every try whether to go on waiting, which is where a
// caller may show that it waits and let the user abandon; a lock that is
// free or soon given back shows nothing. Where the caller sets a limit, the
// wait gives up after it.
#pragma once

#include <chrono>
#include <functional>
#include <optional>

namespace quaymark {

enum class LockMode { kShared, kExclusive };

// How a lock was waited for.
enum class LockOutcome {
  kHeld,       // the lock is held
  kAbandoned,  // the caller asked to stop waiting
  kGaveUp,     // the caller's limit passed first
  kFailed,     // the file cannot be locked (a file system without locks)
};

struct LockResult {
  LockOutcome outcome = LockOutcome::kFailed;
  int error = 0;  // for kFailed, the errno of flock
  bool Held() const { return outcome == LockOutcome::kHeld; }
};

// The time between tries, and how long a lock is waited for before the
// caller is first asked whether to go on.
inline constexpr std::chrono::milliseconds kLockPoll{20};
inline constexpr std::chrono::milliseconds kLockGrace{250};

// What the wait does between its tries.
struct LockWaiting {
  // Called before each new try: acts on a signal that came to end the
  // program (it may throw to end the wait).
  std::function<void()> answer_signals;
  // Called at each try once kLockGrace has passed; may show that the
  // program waits. False abandons the wait.
  std::function<bool()> still_waiting;
  // The longest wait; none: for as long as it takes.
  std::optional<std::chrono::milliseconds> give_up_after;
};

// The clock the wait reads and its pause between tries.
class LockClock {
 public:
  virtual ~LockClock() = default;
  virtual std::chrono::steady_clock::time_point Now() = 0;
  virtual void Pause(std::chrono::milliseconds length) = 0;
};

// The steady clock, and a pause that a signal may cut short.
LockClock& SystemLockClock();

// Takes the lock on `fd` when it is free, without waiting: kHeld, kGaveUp
// when another holds it, or kFailed.
LockResult TryLock(int fd, LockMode mode);

// Takes the lock on `fd`, waiting for another holder as `waiting` says.
LockResult WaitForLock(int fd, LockMode mode, const LockWaiting& waiting, LockClock& clock = SystemLockClock());

// Gives the lock on `fd` back.
void Unlock(int fd);

}  // namespace quaymark
