// The cursor-key mode a command asks of its terminal, followed in what it
// writes: DECCKM, "CSI ? 1 h" for the application mode (Up as ESC O A) and
// "CSI ? 1 l" for the normal one (ESC [ A), alone or among other modes of
// one sequence; a reset (ESC c) is the normal mode again. A sequence cut
// between two writes is read whole.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quaymark {

class CursorKeyMode {
 public:
  // Reads `bytes`; returns whether the mode they leave is the application
  // one, when they set it.
  std::optional<bool> Feed(std::string_view bytes);

 private:
  enum class State { kGround, kEscape, kControl, kPrivate, kOther };
  // The mode that the private sequence of `params` and `final` sets.
  std::optional<bool> Settles(char final) const;

  State state_ = State::kGround;
  std::string params_;
};

}  // namespace quaymark
