// A terminal emulator (libvterm) of a given size that the frame writer's
// bytes are replayed through, for the unit tests and the fuzz target: it
// shows what a terminal in a UTF-8 locale shows, or in a Latin-1 one, each
// byte as its character. Header only, so that the fuzz build, which has no
// test library, uses the same one.
#pragma once

#include <vterm.h>

#include <memory>
#include <string>
#include <utility>

namespace quaymark::testing {

// The cursor position and cells, rows and columns counted from 0.
class ReplayTerminal {
 public:
  ReplayTerminal(int rows, int columns, bool utf8) : vt_(vterm_new(rows, columns), &vterm_free), utf8_(utf8) {
    vterm_set_utf8(vt_.get(), 1);
    vterm_output_set_callback(
        vt_.get(),
        [](const char* bytes, std::size_t length, void* user) {
          static_cast<ReplayTerminal*>(user)->answers_.append(bytes, length);
        },
        this);
    screen_ = vterm_obtain_screen(vt_.get());
    vterm_screen_reset(screen_, 1);
  }
  // The emulator answers through `this`: not to be copied or moved.
  ReplayTerminal(const ReplayTerminal&) = delete;
  ReplayTerminal& operator=(const ReplayTerminal&) = delete;
  void Feed(const std::string& bytes) {
    std::string input;
    for (const char byte : bytes) {
      const auto value = static_cast<unsigned char>(byte);
      if (utf8_ || value < 0x80) {
        input += byte;
      } else {
        input += static_cast<char>(0xC0 | (value >> 6));
        input += static_cast<char>(0x80 | (value & 0x3F));
      }
    }
    if (!watch_last_cell_) {
      vterm_input_write(vt_.get(), input.data(), input.size());
      return;
    }
    for (const char byte : input) {
      const auto value = static_cast<unsigned char>(byte);
      if (in_sequence_ == 0 && value >= 0x20 && value != 0x7F && (value & 0xC0) != 0x80) {
        int rows = 0, columns = 0;
        vterm_get_size(vt_.get(), &rows, &columns);
        const VTermPos at = Cursor();
        if (at.row == rows - 1 && at.col == columns - 1) wrote_last_cell_ = true;
      }
      in_sequence_ = NextInSequence(in_sequence_, value);
      vterm_input_write(vt_.get(), &byte, 1);
    }
  }
  // Watches for a glyph written in the terminal's last cell (its last row
  // and column), where a terminal that wraps at once (am without xenl)
  // scrolls; libvterm waits there, as xterm does, and would not show it.
  void WatchLastCell(bool watch = true) { watch_last_cell_ = watch; }
  bool WroteLastCell() const { return wrote_last_cell_; }
  // What the terminal sent back since the last call (its cursor reports).
  std::string TakeAnswers() { return std::exchange(answers_, {}); }
  void Resize(int rows, int columns) { vterm_set_size(vt_.get(), rows, columns); }
  VTermScreenCell At(int row, int column) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
    return cell;
  }
  VTermPos Cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_.get()), &pos);
    return pos;
  }

 private:
  // Where an escape sequence is after `byte`: 0 outside one, 1 after Esc,
  // 2 in a CSI, 3 before the last byte of a character set's choice.
  static int NextInSequence(int state, unsigned char byte) {
    switch (state) {
      case 1:
        return byte == '[' ? 2 : byte == '(' || byte == ')' ? 3 : 0;
      case 2:
        return byte >= 0x40 && byte <= 0x7E ? 0 : 2;
      case 3:
        return 0;
      default:
        return byte == 0x1B ? 1 : 0;
    }
  }

  std::unique_ptr<VTerm, void (*)(VTerm*)> vt_;
  VTermScreen* screen_;
  bool utf8_;
  std::string answers_;
  bool watch_last_cell_ = false;
  bool wrote_last_cell_ = false;
  int in_sequence_ = 0;
};

// A colour's palette index; -1 for the terminal's default, -2 for one
// given otherwise (as red, green and blue).
inline int ColourIndex(const VTermColor& colour) {
  if (colour.type & VTERM_COLOR_DEFAULT_MASK) return -1;
  return VTERM_COLOR_IS_INDEXED(&colour) ? colour.indexed.idx : -2;
}

}  // namespace quaymark::testing
