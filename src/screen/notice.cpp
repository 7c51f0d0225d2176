// A notice is laid out as text first (NoticeRows), then placed. The layout
// is greedy: each row takes as many whole words as fit. Only a word longer
// than a whole row is cut where the row ends, and a path in it is first
// shortened until that is no longer needed. Keeping fewer characters of the
// path never makes the greedy layout take more rows, so the longest end of
// the path that fits is found by halving.
#include "screen/notice.h"

#include <algorithm>

#include "console/text.h"

namespace quaymark {

namespace {

constexpr std::string_view kCut = "...";
constexpr int kLastRow = 24;

// Rows of at most `width` broken at blanks; `whole` tells that no word had
// to be cut.
struct Broken {
  std::vector<std::string> rows;
  bool whole = true;
};

Broken BreakAtBlanks(std::string_view text, std::size_t width) {
  Broken broken;
  const auto skip_blanks = [&text] { text.remove_prefix(std::min(text.find_first_not_of(' '), text.size())); };
  skip_blanks();
  while (!text.empty()) {
    if (text.size() <= width) {
      broken.rows.emplace_back(text);
      break;
    }
    // The last blank that leaves the row at most `width` long; the text
    // starts with no blank, so it is never the first character.
    std::size_t end = text.rfind(' ', width);
    if (end == std::string_view::npos) {
      end = width;
      broken.whole = false;
    }
    broken.rows.push_back(TrimRight(text.substr(0, end)));
    text.remove_prefix(end);
    skip_blanks();
  }
  return broken;
}

// Shows `rows` down to row 24 in TextColours, each in a row cleared in the
// colours the clearing leaves, as the note row has it; what they cover.
CoveredRows Place(Screen& screen, const ProgramState& state, const std::vector<std::string>& rows) {
  CoveredRows covered;
  covered.first = kLastRow - static_cast<int>(rows.size()) + 1;
  const int columns = static_cast<int>(kNoticeWidth);
  for (int row = covered.first; row <= kLastRow; ++row)
    for (int column = 1; column <= columns; ++column) covered.cells.push_back(screen.At(row, column));
  covered.attribute = screen.Attribute();
  covered.cursor_row = screen.Row();
  covered.cursor_column = screen.Column();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const int row = covered.first + static_cast<int>(i);
    screen.SetColours(7, 0);
    screen.Locate(row, 1);
    screen.PrintRun(' ', columns);
    screen.SetColours(state.TextColours);
    screen.Locate(row, 1);
    screen.Print(rows[i]);
  }
  return covered;
}

void GiveBack(Screen& screen, const CoveredRows& covered) {
  const int columns = static_cast<int>(kNoticeWidth);
  auto cell = covered.cells.begin();
  for (int row = covered.first; row <= kLastRow; ++row) {
    for (int column = 1; column <= columns; ++column, ++cell) {
      screen.SetAttribute(cell->attribute);
      screen.Locate(row, column);
      screen.PrintRun(cell->glyph, 1);
    }
  }
  screen.SetAttribute(covered.attribute);
  screen.Locate(covered.cursor_row, covered.cursor_column);
}

}  // namespace

std::vector<std::string> NoticeRows(const NoticeText& text) {
  const std::size_t most = static_cast<std::size_t>(std::clamp(text.most_rows, 1, 2));
  const auto lay_out = [&](std::string_view path) {
    std::string whole = text.before;
    whole += path;
    whole += text.after;
    whole += kPressAKey;
    return BreakAtBlanks(whole, kNoticeWidth);
  };
  const auto fits = [&](const Broken& broken) { return broken.whole && broken.rows.size() <= most; };
  const auto cut = [&](std::size_t kept) { return std::string(kCut) + text.path.substr(text.path.size() - kept); };
  Broken laid = lay_out(text.path);
  if (!fits(laid) && !text.path.empty() && fits(lay_out(cut(0)))) {
    std::size_t fitting = 0, too_long = text.path.size();
    while (too_long - fitting > 1) {
      const std::size_t kept = fitting + (too_long - fitting) / 2;
      if (fits(lay_out(cut(kept)))) {
        fitting = kept;
      } else {
        too_long = kept;
      }
    }
    laid = lay_out(cut(fitting));
  }
  // Words too many for the rows even so: the rows hold their beginning.
  if (laid.rows.size() > most) laid.rows.resize(most);
  return laid.rows;
}

void ShowNotice(Console& console, const ProgramState& state, const NoticeText& text) {
  const std::vector<std::string> rows = NoticeRows(text);
  const CoveredRows covered = Place(console.screen, state, rows);
  console.keys.ReadKey();
  GiveBack(console.screen, covered);
}

void ShowNotice(Console& console, const ProgramState& state, std::string_view words) {
  ShowNotice(console, state, NoticeText{std::string(words), {}, {}});
}

RowNotice::RowNotice(Screen& screen, const ProgramState& state, std::string_view words) : screen_(screen) {
  std::vector<std::string> rows = BreakAtBlanks(words, kNoticeWidth).rows;
  rows.resize(1);
  covered_ = Place(screen_, state, rows);
}

RowNotice::~RowNotice() { GiveBack(screen_, covered_); }

}  // namespace quaymark
