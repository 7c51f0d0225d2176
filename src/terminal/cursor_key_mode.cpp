#include "terminal/cursor_key_mode.h"

namespace quaymark {

namespace {

constexpr char kEscape = '\x1b';
// A parameter string longer than this is no mode a program sets.
constexpr std::size_t kMostParams = 64;

bool IsFinal(char byte) { return byte >= 0x40 && byte <= 0x7e; }

}  // namespace

std::optional<bool> CursorKeyMode::Settles(char final) const {
  if (final != 'h' && final != 'l') return std::nullopt;
  std::size_t from = 0;
  while (from <= params_.size()) {
    const std::size_t end = std::min(params_.find(';', from), params_.size());
    if (std::string_view(params_).substr(from, end - from) == "1") return final == 'h';
    from = end + 1;
  }
  return std::nullopt;
}

std::optional<bool> CursorKeyMode::Feed(std::string_view bytes) {
  std::optional<bool> mode;
  for (const char byte : bytes) {
    switch (state_) {
      case State::kGround:
        if (byte == kEscape) state_ = State::kEscape;
        break;
      case State::kEscape:
        if (byte == 'c') mode = false;
        state_ = byte == '[' ? State::kControl : byte == kEscape ? State::kEscape : State::kGround;
        break;
      case State::kControl:
        if (byte == '?') {
          params_.clear();
          state_ = State::kPrivate;
        } else {
          state_ = IsFinal(byte) ? State::kGround : State::kOther;
        }
        break;
      case State::kPrivate:
        if ((byte >= '0' && byte <= '9') || byte == ';') {
          params_ += byte;
          if (params_.size() > kMostParams) state_ = State::kOther;
          break;
        }
        if (const auto set = Settles(byte); set && IsFinal(byte)) mode = set;
        state_ = byte == kEscape ? State::kEscape : IsFinal(byte) ? State::kGround : State::kOther;
        break;
      case State::kOther:
        if (byte == kEscape) {
          state_ = State::kEscape;
        } else if (IsFinal(byte)) {
          state_ = State::kGround;
        }
        break;
    }
  }
  return mode;
}

}  // namespace quaymark
