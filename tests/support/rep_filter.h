// What terminals that claim `rep` do with it, as a filter in front of an
// emulator that always repeats (libvterm): the bytes pass, and a `rep`
// (CSI n b) the terminal would not act on is dropped. xterm and VTE forget
// the glyph to repeat after any control code or sequence; tmux before 3.5
// repeats only after an ASCII character; GNU screen 4.9 ignores `rep`
// altogether. Header only, for the unit tests and the benchmark.
#pragma once

#include <string>
#include <string_view>

namespace quaymark::testing {

enum class RepKind { kRepeats, kForgetsAfterControls, kAsciiOnly, kIgnores };

class RepFilter {
 public:
  explicit RepFilter(RepKind kind) : kind_(kind) {}

  // The bytes the emulator is to see of `bytes`; a sequence cut between
  // two calls is held until it is whole.
  std::string Pass(std::string_view bytes) {
    std::string out;
    for (const char byte : bytes) {
      const auto value = static_cast<unsigned char>(byte);
      if (!sequence_.empty()) {
        sequence_ += byte;
        // Esc and one byte, a character set chosen (Esc, one of "()*+" and
        // its name), or a CSI up to its final byte.
        const bool charset = std::string_view("()*+").find(sequence_[1]) != std::string_view::npos;
        const bool whole = charset                 ? sequence_.size() == 3
                           : sequence_.size() == 2 ? byte != '['
                                                   : value >= 0x40 && value <= 0x7E;
        if (whole) EndSequence(out);
        continue;
      }
      if (value == 0x1B) {
        sequence_ = byte;
      } else if (value < 0x20 || value == 0x7F) {
        last_ = Last::kNone;
        out += byte;
      } else {
        // The first byte of a character tells whether it is ASCII.
        if ((value & 0xC0) != 0x80) last_ = value < 0x80 ? Last::kAscii : Last::kOther;
        out += byte;
      }
    }
    return out;
  }

 private:
  enum class Last { kNone, kAscii, kOther };

  void EndSequence(std::string& out) {
    const bool rep = sequence_.size() > 2 && sequence_[1] == '[' && sequence_.back() == 'b';
    bool kept = true;
    if (rep) {
      kept = kind_ == RepKind::kRepeats || (kind_ == RepKind::kForgetsAfterControls && last_ != Last::kNone) ||
             (kind_ == RepKind::kAsciiOnly && last_ == Last::kAscii);
    } else if (kind_ == RepKind::kForgetsAfterControls) {
      last_ = Last::kNone;
    }
    if (kept) out += sequence_;
    sequence_.clear();
  }

  RepKind kind_;
  std::string sequence_;  // an escape sequence begun
  Last last_ = Last::kNone;
};

}  // namespace quaymark::testing
