#include "terminal/frame_writer.h"

#include <algorithm>
#include <numeric>
#include <utility>
#include <vector>

namespace quaymark {

namespace {

constexpr int kColumns = Screen::kColumns;
constexpr int kWindowRows = Screen::kWindowRows;
// Relative moves by repeated single steps are tried up to this far.
constexpr int kMaxSteps = 8;
// The terminal's scrolling is looked for only when at least this many rows
// changed, and used when it spares at least this many rows.
constexpr int kRowsBeforeScrolling = 3;
constexpr int kRowsScrollMustSpare = 2;

int Index(int row, int column) { return row * kColumns + column; }

std::string Times(const std::string& text, int count) {
  std::string out;
  out.reserve(text.size() * static_cast<std::size_t>(std::max(count, 0)));
  for (int i = 0; i < count; ++i) out += text;
  return out;
}

// Each of 256 values' class: the first value with the same key, found by
// sorting the keys rather than by comparing every pair.
std::array<std::uint8_t, 256> Classes(const std::array<std::uint64_t, 256>& keys) {
  std::array<std::uint16_t, 256> order;
  std::iota(order.begin(), order.end(), 0);
  // Equal keys in their order, so that each class is its lowest member.
  std::sort(order.begin(), order.end(),
            [&](std::uint16_t a, std::uint16_t b) { return keys[a] != keys[b] ? keys[a] < keys[b] : a < b; });
  std::array<std::uint8_t, 256> classes{};
  for (std::size_t i = 0; i < order.size(); ++i)
    classes[order[i]] =
        static_cast<std::uint8_t>(i > 0 && keys[order[i - 1]] == keys[order[i]] ? classes[order[i - 1]] : order[i]);
  return classes;
}

// A glyph as one number: its bytes (a glyph of one column is at most four),
// their count and whether it is drawn from the line-drawing set; a longer
// text is its own.
std::uint64_t GlyphKey(const Glyph& glyph, int byte) {
  if (glyph.text.size() > 6) return (std::uint64_t{1} << 63) | static_cast<std::uint64_t>(byte);
  std::uint64_t bytes = 0;
  for (const char ch : glyph.text) bytes = bytes << 8 | static_cast<unsigned char>(ch);
  return std::uint64_t{glyph.line_drawing} << 62 | std::uint64_t{glyph.text.size()} << 48 | bytes;
}

std::uint64_t StyleKey(const Style& style) {
  return static_cast<std::uint64_t>(style.foreground + 1) << 32 |
         static_cast<std::uint64_t>(style.background + 1) << 8 | std::uint64_t{style.bold} << 2 |
         std::uint64_t{style.blink} << 1 | std::uint64_t{style.reverse};
}

}  // namespace

void ShownTerminal::Forget() {
  notice = false;
  valid.fill(false);
  known = false;
  row = -1;
  column = -1;
  wrap_pending = false;
  pen.reset();
  line_drawing.reset();
  cursor_visible.reset();
}

FrameWriter::FrameWriter(const Terminfo& terminfo, GlyphTable glyphs)
    : terminfo_(terminfo), glyphs_(std::move(glyphs)) {
  colours_ = terminfo.Has(Cap::kSetaf) && terminfo.Has(Cap::kSetab) ? terminfo.Number(NumberCap::kColors) : 0;
  for (int attribute = 0; attribute < 256; ++attribute)
    styles_[attribute] = StyleFor(static_cast<std::uint8_t>(attribute), colours_);
  std::array<std::uint64_t, 256> glyph_keys{}, style_keys{};
  for (int value = 0; value < 256; ++value) {
    glyph_keys[value] = GlyphKey(glyphs_[value], value);
    style_keys[value] = StyleKey(styles_[value]);
  }
  glyph_class_ = Classes(glyph_keys);
  style_class_ = Classes(style_keys);
  const std::string* sgr0 = terminfo.String(Cap::kSgr0);
  const std::string* rmacs = terminfo.String(Cap::kRmacs);
  sgr0_ends_line_drawing_ = sgr0 != nullptr && rmacs != nullptr && sgr0->find(*rmacs) != std::string::npos;
}

void FrameWriter::SetRepeats(Repeats repeats) { repeats_ = terminfo_.Has(Cap::kRep) ? repeats : Repeats::kNone; }

// ---- Frames ----------------------------------------------------------------

std::string FrameWriter::Frame(const Screen& model, ShownTerminal& shown, int rows) const {
  std::string out;
  if (!shown.Fits()) {
    if (!shown.notice) {
      shown.Forget();
      out += Normal(shown);
      out += terminfo_.Expand(Cap::kClear);
      out += kSmallTerminalNotice;
      shown.notice = true;
    }
    return out;
  }
  const bool visible = model.CursorShown();
  // Hidden before drawing, so that the cursor is not seen moving about.
  if (!visible) out += CursorVisibility(shown, false);
  rows = std::clamp(std::min(rows, shown.rows), 0, Screen::kRows);
  // A terminal known to show the model's last frame differs from it only
  // in the rows written since: the others are not looked at.
  bool only_dirty = shown.known;
  if (!shown.known) {
    Repaint(model, shown, out);
  } else if (ScrollShifted(model, shown, out)) {
    only_dirty = false;
  }

  // Each row's first change, looked for once: drawing one row leaves the
  // others as they are.
  std::array<int, Screen::kRows> first{};
  std::vector<int> pending;
  pending.reserve(Screen::kRows);
  for (int row = 0; row < rows; ++row) {
    first[row] = !only_dirty || model.IsDirty(row + 1) ? FirstChange(model, shown, row) : -1;
    if (first[row] >= 0) pending.push_back(row);
  }
  // A row whose first change is in the colours in force goes first: a
  // highlight moved between two rows costs one change of colours.
  while (!pending.empty()) {
    auto next = pending.begin();
    for (auto it = pending.begin(); it != pending.end(); ++it) {
      const Cell& cell = model.At(*it + 1, first[*it] + 1);
      if (shown.pen && *shown.pen == styles_[cell.attribute]) {
        next = it;
        break;
      }
    }
    DrawRow(model, shown, *next, out);
    pending.erase(next);
  }
  if (visible) {
    out += Move(shown, model.Row() - 1, model.Column() - 1);
    out += CursorVisibility(shown, true);
  }
  return out;
}

int FrameWriter::FirstChange(const Screen& model, const ShownTerminal& shown, int row) const {
  for (int column = 0; column < kColumns; ++column)
    if (!Shows(model, shown, row, column)) return column;
  return -1;
}

// Clears the terminal, in the colours of the model's most common blank
// where erasing leaves the colours in force, and takes the cleared grid as
// what it shows.
void FrameWriter::Repaint(const Screen& model, ShownTerminal& shown, std::string& out) const {
  const int rows = std::min(Screen::kRows, shown.rows);
  std::array<int, 256> by_attribute{};
  int best_count = 0;
  std::uint8_t best_attribute = 0x07;
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      const Cell& cell = model.At(row, column);
      if (glyphs_[cell.glyph].text != " ") continue;
      if (++by_attribute[cell.attribute] > best_count) {
        best_count = by_attribute[cell.attribute];
        best_attribute = cell.attribute;
      }
    }
  }
  // Beyond the model's area a larger terminal stays in its own colours.
  const bool exact = shown.columns == kColumns && shown.rows <= Screen::kRows;
  Style erased;
  if (exact && ErasesIn(styles_[best_attribute])) {
    SetPen(shown, styles_[best_attribute], false, out);
    erased = styles_[best_attribute];
  } else {
    out += Normal(shown);
  }
  // The line-drawing set made ready, should another program have changed it.
  out += terminfo_.Expand(Cap::kEnacs);
  out += terminfo_.Expand(Cap::kClear);
  shown.known = true;
  shown.notice = false;
  shown.row = 0;
  shown.column = 0;
  shown.wrap_pending = false;
  const bool matches = erased == styles_[best_attribute];
  shown.cells.fill(Cell{' ', best_attribute});
  shown.valid.fill(matches);
}

// When the model's window (rows 1 to 24) moved up since the terminal was
// drawn, as a line end on its last row moves it, the terminal's rows are
// moved the same way with its own scrolling, limited to those rows, so
// that the rows that moved are not written again. False when that spares
// too little or the entry cannot scroll only those rows.
bool FrameWriter::ScrollShifted(const Screen& model, ShownTerminal& shown, std::string& out) const {
  const Terminfo& t = terminfo_;
  const bool whole_screen = shown.rows == kWindowRows;
  if (!t.Has(Cap::kInd) || (!whole_screen && !t.Has(Cap::kCsr))) return false;
  // Rows compared by a hash of their cells' classes, with the rows the
  // terminal does not fully know left out.
  std::array<std::uint64_t, kWindowRows> want{}, have{};
  std::array<bool, kWindowRows> known{};
  int changed = 0;
  for (int row = 0; row < kWindowRows; ++row) {
    std::uint64_t model_hash = 14695981039346656037ull, shown_hash = model_hash;
    known[row] = true;
    for (int column = 0; column < kColumns; ++column) {
      const Cell& cell = model.At(row + 1, column + 1);
      model_hash = (model_hash ^ (glyph_class_[cell.glyph] << 8 | style_class_[cell.attribute])) * 1099511628211ull;
      const int at = Index(row, column);
      known[row] = known[row] && shown.valid[at];
      const Cell& seen = shown.cells[at];
      shown_hash = (shown_hash ^ (glyph_class_[seen.glyph] << 8 | style_class_[seen.attribute])) * 1099511628211ull;
    }
    want[row] = model_hash;
    have[row] = shown_hash;
    if (!known[row] || want[row] != have[row]) ++changed;
  }
  if (changed < kRowsBeforeScrolling) return false;
  const auto rows_match = [&](int row, int shown_row) {
    if (!known[shown_row] || want[row] != have[shown_row]) return false;
    for (int column = 0; column < kColumns; ++column) {
      const Cell& cell = model.At(row + 1, column + 1);
      const Cell& seen = shown.cells[Index(shown_row, column)];
      if (glyph_class_[seen.glyph] != glyph_class_[cell.glyph] ||
          style_class_[seen.attribute] != style_class_[cell.attribute])
        return false;
    }
    return true;
  };
  // The rows scrolled in are blank in the colours in force where the
  // terminal erases in them: in those of the model's last row, if it can.
  const Cell& bottom = model.At(kWindowRows, 1);
  const bool blank_bottom = glyphs_[bottom.glyph].text == " " && !glyphs_[bottom.glyph].line_drawing;
  const bool blank_in_colour = blank_bottom && ErasesIn(styles_[bottom.attribute]);
  const auto blank_row = [&](int row) {
    if (!blank_in_colour) return false;
    for (int column = 1; column <= kColumns; ++column) {
      const Cell& cell = model.At(row + 1, column);
      if (glyph_class_[cell.glyph] != glyph_class_[bottom.glyph] ||
          style_class_[cell.attribute] != style_class_[bottom.attribute])
        return false;
    }
    return true;
  };
  // The rows left to write after scrolling `by` rows: those the scroll
  // does not bring right, and those it breaks.
  int best_by = 0, best_left = changed;
  for (int by = 1; by < kWindowRows; ++by) {
    int left = 0;
    for (int row = 0; row < kWindowRows && left < best_left; ++row)
      if (row + by < kWindowRows ? !rows_match(row, row + by) : !blank_row(row)) ++left;
    if (left < best_left) {
      best_left = left;
      best_by = by;
    }
  }
  if (changed - best_left < kRowsScrollMustSpare) return false;

  if (!whole_screen) {
    out += t.Expand(Cap::kCsr, 0, kWindowRows - 1);
    shown.row = -1;  // where setting the region leaves the cursor is the terminal's choice
  }
  if (blank_in_colour) SetPen(shown, styles_[bottom.attribute], false, out);
  out += Move(shown, kWindowRows - 1, 0);
  const std::string one = t.Expand(Cap::kInd);
  std::string scroll = Times(one, best_by);
  if (best_by > 1 && t.Has(Cap::kIndn)) {
    const std::string many = t.Expand(Cap::kIndn, best_by);
    if (many.size() < scroll.size()) scroll = many;
  }
  out += scroll;
  if (!whole_screen) {
    out += t.Expand(Cap::kCsr, 0, shown.rows - 1);
    shown.row = -1;
  }
  shown.wrap_pending = false;
  std::move(shown.cells.begin() + Index(best_by, 0), shown.cells.begin() + Index(kWindowRows, 0), shown.cells.begin());
  std::move(shown.valid.begin() + Index(best_by, 0), shown.valid.begin() + Index(kWindowRows, 0), shown.valid.begin());
  const bool blank_known = blank_in_colour && shown.pen && *shown.pen == styles_[bottom.attribute];
  std::fill(shown.cells.begin() + Index(kWindowRows - best_by, 0), shown.cells.begin() + Index(kWindowRows, 0),
            Cell{' ', bottom.attribute});
  std::fill(shown.valid.begin() + Index(kWindowRows - best_by, 0), shown.valid.begin() + Index(kWindowRows, 0),
            blank_known);
  return true;
}

// The changed cells of one row, run by run.
void FrameWriter::DrawRow(const Screen& model, ShownTerminal& shown, int row, std::string& out) const {
  // Which cells differ, looked at once: a run writes only its own cells.
  std::array<bool, kColumns> differs{};
  int last_differing = -1;
  for (int column = 0; column < kColumns; ++column) {
    differs[column] = !Shows(model, shown, row, column);
    if (differs[column]) last_differing = column;
  }
  // Writing the last cell of a terminal that wraps at once would scroll
  // it: that cell is painted apart, and no run reaches it.
  const bool wraps_at_corner = terminfo_.Flag(FlagCap::kAm) && !terminfo_.Flag(FlagCap::kXenl);
  const int corner = row == shown.rows - 1 && wraps_at_corner ? shown.columns - 1 : kColumns;
  int column = 0;
  while (column < kColumns) {
    if (!differs[column] || column >= corner) {
      ++column;
      continue;
    }
    const Cell& first = model.At(row + 1, column + 1);
    int end = column + 1;  // past the run of the same cell
    while (end < std::min(kColumns, corner) && model.At(row + 1, end + 1) == first) ++end;
    int last = column;  // the run's last changed cell
    for (int at = column; at < end; ++at)
      if (differs[at]) last = at;
    const bool trailing = last >= last_differing;
    WriteRun(model, shown, row, column, last - column + 1, trailing, out);
    column = last + 1;
  }
  if (corner < kColumns && differs[corner]) PaintCorner(model, shown, row, out);
}

// The last cell of a terminal that wraps at once, painted without writing
// it: its glyph is written one column early and pushed into it by a blank
// inserted before it (ich), which the cell before then fills. Where the
// entry cannot insert, the cell stays as the terminal shows it.
void FrameWriter::PaintCorner(const Screen& model, ShownTerminal& shown, int row, std::string& out) const {
  const std::string insert = terminfo_.Has(Cap::kIch1)  ? terminfo_.Expand(Cap::kIch1)
                             : terminfo_.Has(Cap::kIch) ? terminfo_.Expand(Cap::kIch, 1)
                                                        : std::string();
  if (insert.empty()) return;
  const int corner = kColumns - 1;
  const auto write = [&](int column, int from_column) {
    const Cell& cell = model.At(row + 1, from_column + 1);
    const Glyph& glyph = glyphs_[cell.glyph];
    out += Move(shown, row, column);
    SetPen(shown, styles_[cell.attribute], glyph.line_drawing, out);
    out += glyph.text;
    Advance(shown, 1);
  };
  write(corner - 1, corner);
  out += Move(shown, row, corner - 1);
  out += insert;
  write(corner - 1, corner - 1);
  for (const int at : {corner - 1, corner}) {
    shown.cells[Index(row, at)] = model.At(row + 1, at + 1);
    shown.valid[Index(row, at)] = true;
  }
}

// `count` copies of the cell at (row, column), written, repeated or erased,
// whichever is shortest, after the cheapest move there.
void FrameWriter::WriteRun(const Screen& model, ShownTerminal& shown, int row, int column, int count, bool trailing,
                           std::string& out) const {
  const Cell& cell = model.At(row + 1, column + 1);
  const Glyph& glyph = glyphs_[cell.glyph];
  const Style& style = styles_[cell.attribute];

  // Which form, before the move: only a written character makes a pending
  // wrap happen.
  std::string body = Times(glyph.text, count);
  bool moves = true;
  if (const std::string repeated = Repeat(glyph, count, column + count == shown.columns - 1);
      !repeated.empty() && repeated.size() < body.size())
    body = repeated;
  std::string erase;
  // Erasing is judged in the pen the run is written in.
  if (glyph.text == " " && !glyph.line_drawing && trailing && ErasesIn(style)) {
    if (column + count == kColumns && shown.columns == kColumns && terminfo_.Has(Cap::kEl)) {
      erase = terminfo_.Expand(Cap::kEl);
    } else if (terminfo_.Has(Cap::kEch)) {
      erase = terminfo_.Expand(Cap::kEch, count);
    }
  }
  if (!erase.empty() && erase.size() < body.size()) {
    body = erase;
    moves = false;
  }

  // The move, unless writing the cells between is shorter, or the terminal
  // wraps to the next row by itself.
  std::string move;
  if (!(shown.wrap_pending && moves && row == shown.row + 1 && column == 0 && terminfo_.Flag(FlagCap::kAm))) {
    // Move changes only the cursor of `shown`, which is set below anyway.
    const int from_row = shown.row, from_column = shown.column;
    const bool from_pending = shown.wrap_pending;
    move = Move(shown, row, column);
    shown.row = from_row;
    shown.column = from_column;
    shown.wrap_pending = from_pending;
    if (shown.row == row && !shown.wrap_pending && shown.column >= 0 && shown.column < column) {
      const std::string through = WriteThrough(model, shown, row, column);
      if (!through.empty() && through.size() < move.size()) move = through;
    }
  }
  out += move;
  shown.row = row;
  shown.column = column;
  shown.wrap_pending = false;

  SetPen(shown, style, glyph.line_drawing, out);
  out += body;
  for (int at = column; at < column + count; ++at) {
    shown.cells[Index(row, at)] = model.At(row + 1, at + 1);
    shown.valid[Index(row, at)] = true;
  }
  if (moves) Advance(shown, count);
}

// The cells from the cursor up to `column`, written as they already are,
// when all are known and in the pen in force; empty otherwise.
std::string FrameWriter::WriteThrough(const Screen& model, const ShownTerminal& shown, int row, int column) const {
  if (!shown.pen || !shown.line_drawing) return {};
  std::string out;
  for (int at = shown.column; at < column; ++at) {
    const Cell& cell = model.At(row + 1, at + 1);
    const Glyph& glyph = glyphs_[cell.glyph];
    if (!shown.valid[Index(row, at)] || !(shown.cells[Index(row, at)] == cell) ||
        !(styles_[cell.attribute] == *shown.pen) || glyph.line_drawing != *shown.line_drawing)
      return {};
    out += glyph.text;
  }
  return out;
}

// `count` copies of `glyph` through rep, or empty when rep cannot, or may
// not for this glyph. A run that ends just before a terminal's last column
// ends with its last copy written out: after a rep that ends there,
// libvterm 0.1 wraps the next character a column early.
std::string FrameWriter::Repeat(const Glyph& glyph, int count, bool before_last_column) const {
  if (repeats_ == Repeats::kNone) return {};
  if (repeats_ == Repeats::kAscii && (glyph.text.size() != 1 || static_cast<unsigned char>(glyph.text[0]) >= 0x80))
    return {};
  if (before_last_column) {
    const std::string shorter = Repeat(glyph, count - 1, false);
    return shorter.empty() ? shorter : shorter + glyph.text;
  }
  if (count < 2) return {};
  const auto first = static_cast<unsigned char>(glyph.text[0]);
  if (glyph.text.size() == 1) return terminfo_.Expand(Cap::kRep, first, count);
  // A glyph of several bytes: rep writes a single byte and repeats the last
  // character written, so the glyph takes that byte's place.
  const std::string expanded = terminfo_.Expand(Cap::kRep, 'x', count);
  if (expanded.empty() || expanded[0] != 'x') return {};
  return glyph.text + expanded.substr(1);
}

// Whether erasing with `style` in force leaves blanks that look as it does.
bool FrameWriter::ErasesIn(const Style& style) const {
  if (style.bold || style.blink || style.reverse) return false;
  return style == Style{} || terminfo_.Flag(FlagCap::kBce);
}

void FrameWriter::Advance(ShownTerminal& shown, int count) const {
  shown.column += count;
  if (shown.column < shown.columns) return;
  if (terminfo_.Flag(FlagCap::kXenl)) {
    shown.column = shown.columns - 1;
    shown.wrap_pending = true;
  } else if (terminfo_.Flag(FlagCap::kAm)) {
    // An entry that says the terminal wraps at once is often used on one
    // that waits, as xterm does (ansi on tmux, say): where the cursor is
    // now is not known.
    shown.row = -1;
    shown.column = -1;
  } else {
    shown.column = shown.columns - 1;
  }
}

// ---- Moves -----------------------------------------------------------------

std::string FrameWriter::Move(ShownTerminal& shown, int row, int column) const {
  const bool pending = shown.wrap_pending;
  if (!pending && shown.row == row && shown.column == column) return {};
  const Terminfo& t = terminfo_;
  std::string best = t.Expand(Cap::kCup, row, column);
  const auto consider = [&best](const std::string& move) {
    if (move.size() < best.size()) best = move;
  };
  if (row == 0 && column == 0 && t.Has(Cap::kHome)) consider(t.Expand(Cap::kHome));
  if (shown.row >= 0) {
    std::vector<std::string> across;  // to the column, along the row
    const bool column_known = !pending && shown.column >= 0;
    if (column_known && shown.column == column) across.emplace_back();
    if (t.Has(Cap::kHpa)) across.push_back(t.Expand(Cap::kHpa, column));
    if (t.Has(Cap::kCr)) {
      if (column == 0) {
        across.push_back(t.Expand(Cap::kCr));
      } else {
        if (t.Has(Cap::kCuf)) across.push_back(t.Expand(Cap::kCr) + t.Expand(Cap::kCuf, column));
        if (t.Has(Cap::kCuf1) && column <= kMaxSteps)
          across.push_back(t.Expand(Cap::kCr) + Times(t.Expand(Cap::kCuf1), column));
      }
    }
    if (column_known && column > shown.column) {
      const int steps = column - shown.column;
      if (t.Has(Cap::kCuf)) across.push_back(t.Expand(Cap::kCuf, steps));
      if (t.Has(Cap::kCuf1) && steps <= kMaxSteps) across.push_back(Times(t.Expand(Cap::kCuf1), steps));
    }
    if (column_known && column < shown.column) {
      const int steps = shown.column - column;
      if (t.Has(Cap::kCub)) across.push_back(t.Expand(Cap::kCub, steps));
      if (t.Has(Cap::kCub1) && steps <= kMaxSteps) across.push_back(Times(t.Expand(Cap::kCub1), steps));
    }
    std::vector<std::string> down;  // to the row, along the column
    if (row == shown.row) down.emplace_back();
    if (t.Has(Cap::kVpa)) down.push_back(t.Expand(Cap::kVpa, row));
    if (row > shown.row) {
      const int steps = row - shown.row;
      if (t.Has(Cap::kCud)) down.push_back(t.Expand(Cap::kCud, steps));
      if (t.Has(Cap::kCud1) && steps <= kMaxSteps) down.push_back(Times(t.Expand(Cap::kCud1), steps));
    }
    if (row < shown.row) {
      const int steps = shown.row - row;
      if (t.Has(Cap::kCuu)) down.push_back(t.Expand(Cap::kCuu, steps));
      if (t.Has(Cap::kCuu1) && steps <= kMaxSteps) down.push_back(Times(t.Expand(Cap::kCuu1), steps));
    }
    for (const std::string& horizontal : across)
      for (const std::string& vertical : down)
        if (horizontal.size() + vertical.size() < best.size()) best = horizontal + vertical;
  }
  shown.row = row;
  shown.column = column;
  shown.wrap_pending = false;
  return best;
}

}  // namespace quaymark
