#include "terminal/frame_writer.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

namespace quaymark {

namespace {

constexpr int kColumns = Screen::kColumns;
// Relative moves by repeated single steps are tried up to this far.
constexpr int kMaxSteps = 8;

int Index(int row, int column) { return row * kColumns + column; }

std::string Times(const std::string& text, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += text;
  return out;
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
  colours_ = terminfo.Has("setaf") && terminfo.Has("setab") ? terminfo.Number("colors") : 0;
  for (int attribute = 0; attribute < 256; ++attribute)
    styles_[attribute] = StyleFor(static_cast<std::uint8_t>(attribute), colours_);
  std::map<std::pair<std::string_view, bool>, std::uint8_t> first_glyph;
  std::vector<std::uint8_t> distinct_styles;
  for (int byte = 0; byte < 256; ++byte) {
    const auto value = static_cast<std::uint8_t>(byte);
    glyph_class_[byte] = first_glyph.try_emplace({glyphs_[byte].text, glyphs_[byte].line_drawing}, value).first->second;
    const auto same_style = std::find_if(distinct_styles.begin(), distinct_styles.end(),
                                         [&](std::uint8_t other) { return styles_[other] == styles_[byte]; });
    if (same_style != distinct_styles.end()) {
      style_class_[byte] = *same_style;
    } else {
      style_class_[byte] = value;
      distinct_styles.push_back(value);
    }
  }
  const std::string* sgr0 = terminfo.String("sgr0");
  const std::string* rmacs = terminfo.String("rmacs");
  sgr0_ends_line_drawing_ = sgr0 != nullptr && rmacs != nullptr && sgr0->find(*rmacs) != std::string::npos;
}

// ---- Frames ----------------------------------------------------------------

std::string FrameWriter::Frame(const Screen& model, ShownTerminal& shown) const {
  std::string out;
  if (!shown.Fits()) {
    if (!shown.notice) {
      shown.Forget();
      out += Normal(shown);
      out += terminfo_.Expand("clear");
      out += kSmallTerminalNotice;
      shown.notice = true;
    }
    return out;
  }
  const bool visible = model.CursorShown();
  // Hidden before drawing, so that the cursor is not seen moving about.
  if (!visible) out += CursorVisibility(shown, false);
  // A terminal known to show the model's last frame differs from it only
  // in the rows written since: the others are not looked at.
  const bool only_dirty = shown.known;
  if (!shown.known) Repaint(model, shown, out);

  const int rows = std::min(Screen::kRows, shown.rows);
  const auto first_change = [&](int row) {
    for (int column = 0; column < kColumns; ++column)
      if (!Shows(model, shown, row, column)) return column;
    return -1;
  };
  std::vector<int> pending;
  for (int row = 0; row < rows; ++row)
    if ((!only_dirty || model.IsDirty(row + 1)) && first_change(row) >= 0) pending.push_back(row);
  // A row whose first change is in the colours in force goes first: a
  // highlight moved between two rows costs one change of colours.
  while (!pending.empty()) {
    auto next = pending.begin();
    for (auto it = pending.begin(); it != pending.end(); ++it) {
      const Cell& cell = model.At(*it + 1, first_change(*it) + 1);
      if (shown.pen && *shown.pen == styles_[cell.attribute]) {
        next = it;
        break;
      }
    }
    DrawRow(model, shown, *next, out);
    pending.erase(next);
  }
  out += Move(shown, model.Row() - 1, model.Column() - 1);
  if (visible) out += CursorVisibility(shown, true);
  return out;
}

// Clears the terminal, in the colours of the model's most common blank
// where erasing leaves the colours in force, and takes the cleared grid as
// what it shows.
void FrameWriter::Repaint(const Screen& model, ShownTerminal& shown, std::string& out) const {
  const int rows = std::min(Screen::kRows, shown.rows);
  int best_count = 0;
  std::uint8_t best_attribute = 0x07;
  std::map<int, int> by_attribute;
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
  out += terminfo_.Expand("enacs");
  out += terminfo_.Expand("clear");
  shown.known = true;
  shown.notice = false;
  shown.row = 0;
  shown.column = 0;
  shown.wrap_pending = false;
  const bool matches = erased == styles_[best_attribute];
  shown.cells.fill(Cell{' ', best_attribute});
  shown.valid.fill(matches);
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
  const bool last_row = row == shown.rows - 1;
  const bool wraps_at_corner = terminfo_.Flag("am") && !terminfo_.Flag("xenl");
  int column = 0;
  while (column < kColumns) {
    // Writing the last cell of a terminal that wraps at once would scroll it.
    if (!differs[column] || (last_row && wraps_at_corner && column == shown.columns - 1)) {
      ++column;
      continue;
    }
    const Cell& first = model.At(row + 1, column + 1);
    int end = column + 1;  // past the run of the same cell
    while (end < kColumns && model.At(row + 1, end + 1) == first) ++end;
    int last = column;  // the run's last changed cell
    for (int at = column; at < end; ++at)
      if (differs[at]) last = at;
    const bool trailing = last >= last_differing;
    WriteRun(model, shown, row, column, last - column + 1, trailing, out);
    column = last + 1;
  }
}

// `count` copies of the cell at (row, column), written, repeated or erased,
// whichever is shortest, after the cheapest move there.
void FrameWriter::WriteRun(const Screen& model, ShownTerminal& shown, int row, int column, int count,
                           bool trailing, std::string& out) const {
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
    if (column + count == kColumns && shown.columns == kColumns && terminfo_.Has("el")) {
      erase = terminfo_.Expand("el");
    } else if (terminfo_.Has("ech")) {
      erase = terminfo_.Expand("ech", count);
    }
  }
  if (!erase.empty() && erase.size() < body.size()) {
    body = erase;
    moves = false;
  }

  // The move, unless writing the cells between is shorter, or the terminal
  // wraps to the next row by itself.
  std::string move;
  if (!(shown.wrap_pending && moves && row == shown.row + 1 && column == 0 && terminfo_.Flag("am"))) {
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

// `count` copies of `glyph` through rep, or empty when rep cannot. A run
// that ends just before a terminal's last column ends with its last copy
// written out: after a rep that ends there, libvterm 0.1 wraps the next
// character a column early.
std::string FrameWriter::Repeat(const Glyph& glyph, int count, bool before_last_column) const {
  if (before_last_column) {
    const std::string shorter = Repeat(glyph, count - 1, false);
    return shorter.empty() ? shorter : shorter + glyph.text;
  }
  if (count < 2 || !terminfo_.Has("rep")) return {};
  const auto first = static_cast<unsigned char>(glyph.text[0]);
  if (glyph.text.size() == 1) return terminfo_.Expand("rep", first, count);
  // A glyph of several bytes: rep writes a single byte and repeats the last
  // character written, so the glyph takes that byte's place.
  const std::string expanded = terminfo_.Expand("rep", 'x', count);
  if (expanded.empty() || expanded[0] != 'x') return {};
  return glyph.text + expanded.substr(1);
}

// Whether erasing with `style` in force leaves blanks that look as it does.
bool FrameWriter::ErasesIn(const Style& style) const {
  if (style.bold || style.blink || style.reverse) return false;
  return style == Style{} || terminfo_.Flag("bce");
}

void FrameWriter::Advance(ShownTerminal& shown, int count) const {
  shown.column += count;
  if (shown.column < shown.columns) return;
  if (terminfo_.Flag("xenl")) {
    shown.column = shown.columns - 1;
    shown.wrap_pending = true;
  } else if (terminfo_.Flag("am")) {
    shown.row += 1;
    shown.column = 0;
  } else {
    shown.column = shown.columns - 1;
  }
}

// ---- Attributes ------------------------------------------------------------

void FrameWriter::SetPen(ShownTerminal& shown, const Style& want, bool line_drawing, std::string& out) const {
  Style have = shown.pen.value_or(Style{});
  std::optional<bool> drawing = shown.line_drawing;
  const bool reset = !shown.pen || (have.bold && !want.bold) || (have.blink && !want.blink) ||
                     (have.reverse && !want.reverse) || (want.foreground < 0 && have.foreground >= 0) ||
                     (want.background < 0 && have.background >= 0);
  if (reset) {
    out += terminfo_.Expand("sgr0");
    have = Style{};
    if (sgr0_ends_line_drawing_) drawing = false;
  }
  if (want.bold && !have.bold) out += terminfo_.Expand("bold");
  if (want.blink && !have.blink) out += terminfo_.Expand("blink");
  if (want.reverse && !have.reverse) out += terminfo_.Expand("rev");
  if (want.foreground >= 0 && want.foreground != have.foreground) out += terminfo_.Expand("setaf", want.foreground);
  if (want.background >= 0 && want.background != have.background) out += terminfo_.Expand("setab", want.background);
  shown.pen = want;
  if (drawing != line_drawing) {
    out += terminfo_.Expand(line_drawing ? "smacs" : "rmacs");
    drawing = line_drawing;
  }
  shown.line_drawing = drawing;
}

std::string FrameWriter::Normal(ShownTerminal& shown) const {
  std::string out;
  if (!shown.pen || !(*shown.pen == Style{})) {
    out += terminfo_.Expand("sgr0");
    shown.pen = Style{};
    if (sgr0_ends_line_drawing_) shown.line_drawing = false;
  }
  if (shown.line_drawing != false) {
    out += terminfo_.Expand("rmacs");
    shown.line_drawing = false;
  }
  return out;
}

std::string FrameWriter::CursorVisibility(ShownTerminal& shown, bool visible) const {
  if (shown.cursor_visible == visible) return {};
  shown.cursor_visible = visible;
  return terminfo_.Expand(visible ? "cnorm" : "civis");
}

// ---- Moves -----------------------------------------------------------------

std::string FrameWriter::Move(ShownTerminal& shown, int row, int column) const {
  const bool pending = shown.wrap_pending;
  if (!pending && shown.row == row && shown.column == column) return {};
  std::string best = terminfo_.Expand("cup", row, column);
  const auto consider = [&best](const std::string& move) {
    if (move.size() < best.size()) best = move;
  };
  if (row == 0 && column == 0 && terminfo_.Has("home")) consider(terminfo_.Expand("home"));
  if (shown.row >= 0) {
    const Terminfo& t = terminfo_;
    std::vector<std::string> across;  // to the column, along the row
    const bool column_known = !pending && shown.column >= 0;
    if (column_known && shown.column == column) across.emplace_back();
    if (t.Has("hpa")) across.push_back(t.Expand("hpa", column));
    if (t.Has("cr")) {
      if (column == 0) {
        across.push_back(t.Expand("cr"));
      } else {
        if (t.Has("cuf")) across.push_back(t.Expand("cr") + t.Expand("cuf", column));
        if (t.Has("cuf1") && column <= kMaxSteps) across.push_back(t.Expand("cr") + Times(t.Expand("cuf1"), column));
      }
    }
    if (column_known && column > shown.column) {
      const int steps = column - shown.column;
      if (t.Has("cuf")) across.push_back(t.Expand("cuf", steps));
      if (t.Has("cuf1") && steps <= kMaxSteps) across.push_back(Times(t.Expand("cuf1"), steps));
    }
    if (column_known && column < shown.column) {
      const int steps = shown.column - column;
      if (t.Has("cub")) across.push_back(t.Expand("cub", steps));
      if (t.Has("cub1") && steps <= kMaxSteps) across.push_back(Times(t.Expand("cub1"), steps));
    }
    std::vector<std::string> down;  // to the row, along the column
    if (row == shown.row) down.emplace_back();
    if (t.Has("vpa")) down.push_back(t.Expand("vpa", row));
    if (row > shown.row) {
      const int steps = row - shown.row;
      if (t.Has("cud")) down.push_back(t.Expand("cud", steps));
      if (t.Has("cud1") && steps <= kMaxSteps) down.push_back(Times(t.Expand("cud1"), steps));
    }
    if (row < shown.row) {
      const int steps = shown.row - row;
      if (t.Has("cuu")) down.push_back(t.Expand("cuu", steps));
      if (t.Has("cuu1") && steps <= kMaxSteps) down.push_back(Times(t.Expand("cuu1"), steps));
    }
    for (const std::string& horizontal : across)
      for (const std::string& vertical : down) consider(horizontal + vertical);
  }
  shown.row = row;
  shown.column = column;
  shown.wrap_pending = false;
  return best;
}

}  // namespace quaymark
