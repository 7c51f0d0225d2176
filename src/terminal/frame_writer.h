// The frame writer: from what the terminal shows and the screen model, the
// bytes of one frame that make the terminal show the model. It does no
// output itself; the caller sends each frame in one write.
//
// `ShownTerminal` is what the writer knows of the terminal: its size, its
// cells (where known), the cursor, the attributes in force, the cursor's
// visibility. A terminal not known (the first frame, after a resize or
// after another program had it) is cleared first, in the colours of the
// model's most common blank where the terminal erases in the colours in
// force (bce); the frame is then the difference from the cleared grid, so
// the first frame and the rest take one path.
//
// Within a frame the writer picks the shortest forms terminfo offers: the
// cheapest cursor move (absolute, along a row or column, relative, a
// carriage return, or writing the cells in between), runs of one glyph as
// `rep` where the terminal has shown that it repeats them (SetRepeats),
// trailing blanks erased with `ech` or `el`, rows the model scrolled moved
// with the terminal's own scrolling (`csr` and `ind` or `indn`), and the
// rows whose colours are in force first. A cursor the model shows ends at
// the model's cursor; a hidden one is left where the drawing left it.
//
// The model is drawn at the top-left; rows beyond the terminal's are not
// drawn. A terminal smaller than 80 x 24 shows the notice instead.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "console/screen.h"
#include "terminal/glyphs.h"
#include "terminal/terminfo.h"

namespace quaymark {

inline constexpr const char* kSmallTerminalNotice = "Quaymark needs a terminal of at least 80 columns and 24 rows.";
inline constexpr int kLeastRows = 24;

struct ShownTerminal {
  static constexpr int kCells = Screen::kRows * Screen::kColumns;

  int rows = 0;
  int columns = 0;
  bool notice = false;  // the terminal shows the notice that it is too small
  // A cell of the model's area as the terminal shows it; not valid when
  // unknown or in colours no attribute gives.
  std::array<Cell, kCells> cells{};
  std::array<bool, kCells> valid{};
  bool known = false;  // the terminal shows a cleared or drawn grid
  int row = -1;        // the cursor, counted from 0; -1 when not known
  int column = -1;
  bool wrap_pending = false;         // the cursor waits in the last column to wrap
  std::optional<Style> pen;          // the attributes in force; none when not known
  std::optional<bool> line_drawing;  // smacs in force
  std::optional<bool> cursor_visible;

  // Forgets what the terminal shows, keeping its size.
  void Forget();
  bool Fits() const { return rows >= kLeastRows && columns >= Screen::kColumns; }
};

// Which runs of one glyph the terminal is known to repeat with `rep`: none,
// those of a glyph of one ASCII byte, or all.
enum class Repeats { kNone, kAscii, kAll };

class FrameWriter {
 public:
  FrameWriter(const Terminfo& terminfo, GlyphTable glyphs);

  // Where `rep` may be used; kNone at first, and for good where the entry
  // has no `rep`.
  void SetRepeats(Repeats repeats);

  // The bytes that bring the terminal from `shown` to the model; `shown`
  // then describes the terminal with them written. Where `shown` is known,
  // it is taken to show the model's rows that are not dirty as they are.
  // Only the first `rows` rows of the model are drawn (those below are to
  // be erased).
  std::string Frame(const Screen& model, ShownTerminal& shown, int rows = Screen::kRows) const;

  // Normal attributes and the normal character set.
  std::string Normal(ShownTerminal& shown) const;
  // The cheapest move of the cursor to (row, column), counted from 0.
  std::string Move(ShownTerminal& shown, int row, int column) const;
  // Shows or hides the cursor.
  std::string CursorVisibility(ShownTerminal& shown, bool visible) const;

 private:
  void Repaint(const Screen& model, ShownTerminal& shown, std::string& out) const;
  bool ScrollShifted(const Screen& model, ShownTerminal& shown, std::string& out) const;
  void DrawRow(const Screen& model, ShownTerminal& shown, int row, std::string& out) const;
  void PaintCorner(const Screen& model, ShownTerminal& shown, int row, std::string& out) const;
  void WriteRun(const Screen& model, ShownTerminal& shown, int row, int column, int count, bool trailing,
                std::string& out) const;
  void Advance(ShownTerminal& shown, int count) const;
  void SetPen(ShownTerminal& shown, const Style& want, bool line_drawing, std::string& out) const;
  std::string WriteThrough(const Screen& model, const ShownTerminal& shown, int row, int column) const;
  std::string Repeat(const Glyph& glyph, int count, bool before_last_column) const;
  bool ErasesIn(const Style& style) const;
  // The first column, from 0, where the terminal does not show the model's
  // row `row`; -1 when it shows all of it.
  int FirstChange(const Screen& model, const ShownTerminal& shown, int row) const;
  // Whether the terminal shows the model's cell at (row, column), from 0.
  bool Shows(const Screen& model, const ShownTerminal& shown, int row, int column) const {
    const Cell& cell = model.At(row + 1, column + 1);
    const int at = row * Screen::kColumns + column;
    return shown.valid[at] && glyph_class_[shown.cells[at].glyph] == glyph_class_[cell.glyph] &&
           style_class_[shown.cells[at].attribute] == style_class_[cell.attribute];
  }

  const Terminfo& terminfo_;
  GlyphTable glyphs_;
  Repeats repeats_ = Repeats::kNone;
  int colours_;
  std::array<Style, 256> styles_;
  // For each glyph byte and attribute, the first one that looks the same:
  // cells are compared by these, not by their texts.
  std::array<std::uint8_t, 256> glyph_class_{};
  std::array<std::uint8_t, 256> style_class_{};
  bool sgr0_ends_line_drawing_;
};

}  // namespace quaymark
