// The keyboard: waits for what the terminal sends, gives it to the key
// decoder with the time it came, and keeps the keys in `keys_` until they
// are read. The wait ends at the decoder's deadline too, so that a lone Esc
// is Esc once the escape delay has passed.
#include <signal.h>

#include "console/failure.h"
#include "terminal/terminal.h"
#include "terminal/terminal_internal.h"

namespace quaymark {

using namespace terminal_internal;
using Clock = std::chrono::steady_clock;

std::string Terminal::ReadKey() {
  if (!started_) throw Failure(kNeedsTerminal);
  // Keys already typed are answered before the terminal is brought up to
  // date: a paste costs one frame, not one a key.
  if (keys_.empty()) Flush();
  while (keys_.empty()) WaitForKeys(std::nullopt);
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
  const auto deadline = Clock::now() + limit;
  while (keys_.empty()) {
    if (Clock::now() >= deadline) return false;
    WaitForKeys(deadline);
  }
  return true;
}

// Waits once: for input, a signal, `until` (none: no limit) or the
// decoder's deadline, and decodes what came.
bool Terminal::WaitForKeys(std::optional<Clock::time_point> until) {
  ActOnSignals();
  std::optional<Clock::time_point> wake = decoder_->Deadline();
  if (until && (!wake || *until < *wake)) wake = until;
  std::vector<DecodedKey> decoded;
  switch (tty_.WaitForInput(wake)) {
    case TtySession::Wait::kInput:
      decoder_->Feed(tty_.ReadInput(), Clock::now(), decoded);
      break;
    case TtySession::Wait::kSignal:
      ActOnSignals();
      break;
    case TtySession::Wait::kTimeout:
      decoder_->Expire(Clock::now(), decoded);
      break;
    case TtySession::Wait::kHangUp:
      throw ProgramExit{128 + SIGHUP};
  }
  Decode(decoded);
  return !keys_.empty();
}

void Terminal::Decode(const std::vector<DecodedKey>& decoded) {
  for (const DecodedKey& key : decoded) {
    if (key.Refused()) {
      Refuse();
    } else if (shown_.Fits()) {
      keys_.push_back(key.key);  // keys typed while the notice hides the screen are dropped
    }
  }
}

void Terminal::Refuse() {
  if (!shown_.Fits()) return;
  speaker_ != nullptr ? speaker_->Beep() : Bell();
}

}  // namespace quaymark
