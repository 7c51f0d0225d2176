// The keyboard: waits for what the terminal sends, gives it to the key
// decoder with the time it came, and keeps the keys in `keys_` until they
// are read. The wait ends at the decoder's deadline too, so that a lone Esc
// is Esc once the escape delay has passed.
#include <signal.h>

#include <algorithm>

#include "console/failure.h"
#include "terminal/terminal.h"
#include "terminal/terminal_internal.h"

namespace quaymark {

using namespace terminal_internal;
using Clock = std::chrono::steady_clock;

namespace {

// Typed-ahead keys are read up to this many before a frame shows them, and
// at most this many bytes at once: a paste of 100 KB costs a few dozen
// frames, and memory stays bounded.
constexpr std::size_t kKeysBeforeFrame = 4096;
constexpr std::size_t kBytesBeforeFrame = 64 * 1024;

}  // namespace

std::string Terminal::ReadKey() {
  if (!started_) throw Failure(kNeedsTerminal);
  while (keys_.empty()) {
    // Keys already typed are answered before the terminal is brought up to
    // date: a paste costs one frame, not one a key.
    TakeTypedAhead();
    if (!keys_.empty()) break;
    Flush();
    WaitForKeys(std::nullopt);
  }
  std::string key = std::move(keys_.front());
  keys_.pop_front();
  return key;
}

bool Terminal::WaitForKey(std::chrono::milliseconds limit) {
  Flush();
  return WaitForKeyAsShown(limit);
}

void Terminal::CheckSignals() {
  // Only the ending signals: a suspension or a resize waits for the next
  // key wait, which may repaint.
  if (const int ending = tty_.TakeEndingSignal()) throw ProgramExit{128 + ending};
}

bool Terminal::WaitForKeyAsShown(std::chrono::milliseconds limit) {
  if (!started_) return false;
  // A bell asked for goes now, without the frame.
  if (bell_pending_ && !handed_over_) {
    bell_pending_ = false;
    Send(terminfo_->Expand(Cap::kBel));
  }
  const auto deadline = Clock::now() + limit;
  while (keys_.empty()) {
    if (Clock::now() >= deadline) return false;
    WaitForKeys(deadline);
  }
  return true;
}

// Waits once: for input, a signal, `until` (none: no limit) or the
// decoder's deadline, and decodes what came.
void Terminal::WaitForKeys(std::optional<Clock::time_point> until) {
  ActOnSignals();
  if (hung_up_) throw ProgramExit{128 + SIGHUP};
  std::optional<Clock::time_point> wake = decoder_->Deadline();
  if (until && (!wake || *until < *wake)) wake = until;
  std::vector<DecodedKey> decoded;
  switch (tty_.WaitForInput(wake)) {
    case TtySession::Wait::kInput:
      Take(tty_.ReadInput());
      break;
    case TtySession::Wait::kSignal:
      ActOnSignals();
      break;
    case TtySession::Wait::kTimeout:
      decoder_->Expire(Clock::now(), decoded);
      Decode(decoded);
      break;
    case TtySession::Wait::kHangUp:
      hung_up_ = true;
      break;
  }
  // A terminal that hung up without SIGHUP (it is not the controlling
  // terminal, or SIGHUP is ignored) ends the program as SIGHUP would.
  if (hung_up_) throw ProgramExit{128 + SIGHUP};
}

// Reads, without waiting, what has come already.
void Terminal::TakeTypedAhead() {
  std::size_t bytes = 0;
  while (!hung_up_ && keys_.size() < kKeysBeforeFrame && bytes < kBytesBeforeFrame) {
    const TtySession::Wait wait = tty_.WaitForInput(Clock::now());
    if (wait == TtySession::Wait::kSignal) {
      ActOnSignals();
      continue;
    }
    if (wait == TtySession::Wait::kHangUp) hung_up_ = true;
    if (wait != TtySession::Wait::kInput) return;
    const std::optional<std::string> input = tty_.ReadInput();
    bytes += input ? input->size() : 0;
    Take(input);
  }
}

// What one read gave: bytes to decode, or none when the terminal is gone.
void Terminal::Take(const std::optional<std::string>& bytes) {
  if (!bytes) {
    hung_up_ = true;
    return;
  }
  std::vector<DecodedKey> decoded;
  decoder_->Feed(*bytes, Clock::now(), decoded);
  Decode(decoded);
}

void Terminal::Decode(const std::vector<DecodedKey>& decoded) {
  for (const DecodedKey& key : decoded) {
    if (key.report) {
      // Only the question's answers count, and only while they are awaited.
      if (asking_) reports_.push_back({*key.report, Clock::now()});
    } else if (key.Refused()) {
      Refuse();
    } else if (shown_.Fits()) {
      keys_.push_back(key.key);  // keys typed while the notice hides the screen are dropped
    }
  }
}

int Terminal::WaitForKeyHandedOver() {
  tty_.KeyModes();
  decoder_->Reset();
  int ending = 0;
  for (bool key = false; !key && ending == 0;) {
    if ((ending = tty_.TakeEndingSignal()) != 0) break;
    std::vector<DecodedKey> decoded;
    switch (tty_.WaitForInput(decoder_->Deadline())) {
      case TtySession::Wait::kInput:
        if (const auto bytes = tty_.ReadInput()) {
          decoder_->Feed(*bytes, Clock::now(), decoded);
        } else {
          ending = SIGHUP;
        }
        break;
      case TtySession::Wait::kTimeout:
        decoder_->Expire(Clock::now(), decoded);
        break;
      case TtySession::Wait::kSignal:
        break;
      case TtySession::Wait::kHangUp:
        ending = SIGHUP;
        break;
    }
    // A key the program would refuse is a key pressed all the same; the
    // terminal's reports are none.
    key = std::any_of(decoded.begin(), decoded.end(), [](const DecodedKey& k) { return !k.report; });
  }
  if (ending == SIGHUP && tty_.EndedBy() != SIGHUP) hung_up_ = true;
  tty_.ShellModes();
  return ending;
}

int Terminal::EndedBy() const { return hung_up_ ? SIGHUP : tty_.EndedBy(); }

void Terminal::Refuse() {
  if (!shown_.Fits()) return;
  speaker_ != nullptr ? speaker_->Beep() : Bell();
}

}  // namespace quaymark
