// Notices: a text the user must read before the program goes on, placed on
// row 24, or over rows 23 and 24 when one row is too short for it. Every
// notice ends in " Press a key...", waits for one key and then gives the
// rows back as they were. A row notice shows on row 24 for as long as
// something goes on, and waits for nothing. This is the one place that
// places them.
//
// A notice is broken at blanks, never inside a word, and stays within the
// first 79 columns of each row, so that nothing scrolls. It may hold one
// path (a directory, a device), which is the part that gives way: when the
// whole does not fit its rows, the path is shown by its end after "...".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "state/program_state.h"

namespace quaymark {

// What every notice ends in; its words live here alone.
inline constexpr std::string_view kPressAKey = " Press a key...";

// The columns of a notice row: never the last one, whose cell on row 24
// would scroll the screen.
inline constexpr std::size_t kNoticeWidth = Screen::kColumns - 1;

// A notice's words: `before`, the path, `after`, and then kPressAKey.
struct NoticeText {
  std::string before;
  // Shown by its end after "..." when the notice does not fit otherwise.
  std::string path;
  std::string after;
  // The rows it may take: 2 (rows 23 and 24) or 1 (row 24 alone).
  int most_rows = 2;
};

// The rows the notice takes, one or two, top first, each at most
// kNoticeWidth long, kPressAKey at the end of the last.
std::vector<std::string> NoticeRows(const NoticeText& text);

// Shows the notice on row 24 (and 23 when it takes two) in TextColours,
// waits for a key, which it takes, and puts back the rows, the colours and
// the cursor as they were.
void ShowNotice(Console& console, const ProgramState& state, const NoticeText& text);

// The same for a notice without a path: `words`, then kPressAKey.
void ShowNotice(Console& console, const ProgramState& state, std::string_view words);

// What a notice covers while it shows: its rows down to row 24 as they
// were, and the colours and the cursor in force.
struct CoveredRows {
  int first = Screen::kRows - 1;
  std::vector<Cell> cells;
  std::uint8_t attribute = 0x07;
  int cursor_row = 1, cursor_column = 1;
};

// A line on row 24 that says what the program is doing while it does it,
// without a wait and without kPressAKey: placed as a notice's row (broken
// at a blank, its first row kept), it gives the row, the colours and the
// cursor back when it goes.
class RowNotice {
 public:
  RowNotice(Screen& screen, const ProgramState& state, std::string_view words);
  ~RowNotice();
  RowNotice(const RowNotice&) = delete;
  RowNotice& operator=(const RowNotice&) = delete;

 private:
  Screen& screen_;
  CoveredRows covered_;
};

}  // namespace quaymark
