// The model of the PC text screen: 80 columns by 25 rows of cells, each a
// code page 437 byte and an attribute, plus the cursor and the colour pair in
// force. Rows and columns count from 1. Rows 1 to 24 are the text window:
// clearing and scrolling touch them only, and row 25 keeps what it holds.
//
// The attribute byte is the PC's: bits 0-3 the foreground (0-15), bits 4-6
// the background (0-7), bit 7 blink. Writing goes to the cursor; after
// column 80 the next character goes to column 1 of the next row, but the
// cursor waits at column 80 until then, so 80 characters and a line end
// advance one row, not two. A line end on row 24 scrolls rows 1 to 24 up and
// blanks row 24 in the current colours.
//
// Nothing here knows how the model reaches a terminal; a renderer reads the
// cells and the dirty rows and marks them clean.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace quaymark {

// A foreground and a background colour number as the colour file gives
// them: general numbers, rounded (a half to the even neighbour) only when
// they are applied to the screen.
struct ColourPair {
  double foreground = 7;
  double background = 0;
  bool operator==(const ColourPair&) const = default;
};

struct Cell {
  std::uint8_t glyph = ' ';
  std::uint8_t attribute = 0x07;
  bool operator==(const Cell&) const = default;
};

class Screen {
 public:
  static constexpr int kRows = 25;
  static constexpr int kColumns = 80;
  static constexpr int kWindowRows = 24;

  Screen();

  // Rows 1 to 24 become blanks in the current colours; the cursor goes to
  // row 1, column 1.
  void Clear();

  // Foreground 0 to 31 (16 to 31 blink), background 0 to 15 (8 to 15 show
  // as 0 to 7); anything else is the failure "Illegal function call".
  void SetColours(int foreground, int background);
  void SetColours(const ColourPair& pair);
  // The colours an attribute byte stands for, to give back what was saved
  // of a cell or of the colours in force.
  void SetAttribute(std::uint8_t attribute) { attribute_ = attribute; }

  // Row 1 to 24, column 1 to 80, else "Illegal function call".
  void Locate(int row, int column);

  // Writes code page 437 bytes at the cursor; PrintLine adds a line end.
  void Print(std::string_view bytes);
  void PrintLine(std::string_view bytes);
  void NewLine();
  // Writes `count` copies of one byte.
  void PrintRun(std::uint8_t glyph, int count);

  int Row() const { return row_; }
  int Column() const { return column_; }
  std::uint8_t Attribute() const { return attribute_; }

  const Cell& At(int row, int column) const { return cells_[Index(row, column)]; }
  // Row 1 to 25 as code page 437 bytes.
  std::string RowText(int row) const;

  // For the renderer: rows written since the last MarkClean, or every row
  // after Invalidate (when the terminal was handed to another program).
  bool IsDirty(int row) const { return dirty_[row - 1]; }
  void MarkClean();
  void Invalidate();
  bool NeedsRepaint() const { return repaint_; }

  // Whether the cursor is seen: where the user types, but not while a menu
  // or a list waits for a key. Shown at first.
  void ShowCursor(bool shown) { cursor_shown_ = shown; }
  bool CursorShown() const { return cursor_shown_; }

 private:
  static int Index(int row, int column) { return (row - 1) * kColumns + (column - 1); }
  void Put(std::uint8_t glyph);
  void Advance();
  void ScrollWindow();

  std::array<Cell, kRows * kColumns> cells_;
  std::array<bool, kRows> dirty_{};
  bool repaint_ = true;
  bool cursor_shown_ = true;
  int row_ = 1;
  int column_ = 1;
  bool wrap_pending_ = false;
  std::uint8_t attribute_ = 0x07;
};

}  // namespace quaymark
