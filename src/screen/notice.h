// Notices: a text the user must read before the program goes on, placed on
// row 24, or over rows 23 and 24 when one row is too short for it. Every
// notice ends in " Press a key...", waits for one key and then gives the
// rows back as they were. This is the one place that places them.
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

// What a notice covers from its first row on, and the colours and cursor
// in force before it.
struct NoticeCover {
  int first = 24;
  std::vector<Cell> under;
  std::uint8_t attribute = 0;
  int cursor_row = 1, cursor_column = 1;
};

// A notice for a wait that no key ends (another Quaymark's lock): `words`
// on row 24 in TextColours, without kPressAKey and without a wait, until
// it ends, which puts back the row, the colours and the cursor.
class StandingNotice {
 public:
  StandingNotice(Screen& screen, const ProgramState& state, std::string_view words);
  ~StandingNotice();
  StandingNotice(const StandingNotice&) = delete;
  StandingNotice& operator=(const StandingNotice&) = delete;

 private:
  Screen& screen_;
  NoticeCover covered_;
};

}  // namespace quaymark
