// The renderer: shows the screen model on the terminal.
//
// A repaint (the first frame, after a resize, after the terminal was away)
// copies the model into stdscr as wide characters (code page 437 glyphs)
// and lets doupdate draw it on a cleared screen. Any other frame compares
// the model's dirty rows with `shown_`, the cells on the terminal, and
// writes the cells that differ itself, through terminfo: the shortest
// cursor move, vid_puts for attributes and colours, the glyphs as the
// locale encodes them (`glyph_text_`). doupdate would end every frame by
// resetting the attributes, a quarter of the bytes of a highlight move, and
// no ncurses setting avoids that; here they stay until the terminal is
// handed over. vid_puts keeps ncurses' record of them right, and stdscr is
// untouched between repaints, so wgetch never refreshes behind the
// program's back.
//
// An attribute byte becomes a Style the first time it is drawn: PC colours
// map to curses colours, bright foregrounds to colours 8-15 or to bold,
// blink to A_BLINK, each foreground/background combination to its own
// colour pair (`pairs_`, made as combinations first appear).
#include <sys/ioctl.h>
#include <unistd.h>

#include <climits>
#include <cwchar>

#include "console/cp437.h"
#include "terminal/terminal.h"
#include "terminal/terminal_internal.h"

#include <curses.h>
#include <term.h>

namespace quaymark {

using namespace terminal_internal;

namespace {

constexpr const char* kSmallNotice = "Quaymark needs a terminal of at least 80 columns and 25 rows.";

// PC colours 0-7 (black, blue, green, cyan, red, magenta, brown, grey).
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// Brightness of the sixteen PC colours, for terminals without colour: a
// cell whose background is brighter than its text is shown in reverse.
constexpr int kLuminance[16] = {0, 19, 100, 119, 51, 70, 101, 170, 85, 104, 190, 209, 135, 154, 235, 255};

}  // namespace

// Each byte's glyph, one column wide, and nothing known of the terminal.
void Terminal::PrepareRenderer() {
  for (int byte = 0; byte < 256; ++byte) {
    const auto ch = static_cast<wchar_t>(Cp437ToUnicode(static_cast<std::uint8_t>(byte)));
    glyphs_[byte] = byte == 0 ? L' ' : wcwidth(ch) == 1 ? ch : L'?';
    char text[MB_LEN_MAX];
    std::mbstate_t state{};
    const std::size_t length = std::wcrtomb(text, glyphs_[byte], &state);
    glyph_text_[byte] = length == static_cast<std::size_t>(-1) ? std::string("?") : std::string(text, length);
  }
  shown_valid_ = false;
  styles_ = {};
  pairs_ = {};
  next_pair_ = 1;
  layout_changed_ = true;
}

void Terminal::Flush() {
  if (!started_ || handed_over_) return;
  // The bottom-right cell scrolls some terminals when written; doupdate
  // knows how to avoid that.
  const bool corner = screen_.At(Screen::kRows, Screen::kColumns) != Shown(Screen::kRows, Screen::kColumns);
  if (layout_changed_ || screen_.NeedsRepaint() || (fits_ && (!shown_valid_ || corner))) {
    Repaint();
  } else if (fits_) {
    WriteChanges();
  }
  screen_.MarkClean();
}

// The whole terminal from a cleared screen, through doupdate, which also
// leaves the attributes normal and the cursor at stdscr's.
void Terminal::Repaint() {
  if (layout_changed_) {
    layout_changed_ = false;
    fits_ = LINES >= Screen::kRows && COLS >= Screen::kColumns;
    werase(stdscr);
    if (!fits_) mvwaddstr(stdscr, 0, 0, kSmallNotice);
  }
  if (fits_) {
    for (int row = 1; row <= Screen::kRows; ++row) RenderRow(row);
    wmove(stdscr, screen_.Row() - 1, screen_.Column() - 1);
  }
  clearok(curscr, TRUE);
  wnoutrefresh(stdscr);
  doupdate();
  shown_valid_ = fits_;
  for (int row = 1; row <= Screen::kRows; ++row)
    for (int column = 1; column <= Screen::kColumns; ++column) Shown(row, column) = screen_.At(row, column);
  getyx(curscr, cursor_row_, cursor_column_);
}

// The cells that differ from what the terminal shows, each run of them
// after one cursor move, and the cursor back at the model's.
void Terminal::WriteChanges() {
  for (int row = 1; row <= Screen::kRows; ++row) {
    if (!screen_.IsDirty(row)) continue;
    for (int column = 1; column <= Screen::kColumns; ++column) {
      const Cell& cell = screen_.At(row, column);
      if (cell == Shown(row, column)) continue;
      MoveCursor(row - 1, column - 1);
      const Style& style = StyleFor(cell.attribute);
      EmitStyle(style.attributes, style.pair);
      EmitText(glyph_text_[cell.glyph]);
      Shown(row, column) = cell;
      // After the last column the cursor waits or wraps, by terminal.
      cursor_column_ = column < Screen::kColumns ? column : -1;
      if (cursor_column_ < 0) cursor_row_ = -1;
    }
  }
  MoveCursor(screen_.Row() - 1, screen_.Column() - 1);
  Send();
}

void Terminal::MoveCursor(int row, int column) {
  if (row == cursor_row_ && column == cursor_column_) return;
  // Some terminals cannot move the cursor in standout modes.
  if (tigetflag("msgr") <= 0) EmitStyle(A_NORMAL, 0);
  EmitText(CursorMove(cursor_row_, cursor_column_, row, column));
  cursor_row_ = row;
  cursor_column_ = column;
}

void Terminal::RenderRow(int row) {
  cchar_t cells[Screen::kColumns];
  for (int column = 1; column <= Screen::kColumns; ++column) {
    const Cell& cell = screen_.At(row, column);
    const Style& style = StyleFor(cell.attribute);
    const wchar_t text[2] = {glyphs_[cell.glyph], L'\0'};
    setcchar(&cells[column - 1], text, style.attributes, style.pair, nullptr);
  }
  mvwadd_wchnstr(stdscr, row - 1, 0, cells, Screen::kColumns);
}

const Terminal::Style& Terminal::StyleFor(std::uint8_t attribute) {
  Style& style = styles_[attribute];
  if (style.made) return style;
  const int foreground = attribute & 0x0F;
  const int background = (attribute >> 4) & 0x07;
  attr_t attributes = (attribute & 0x80) ? A_BLINK : A_NORMAL;
  short pair = 0;
  if (colour_) {
    short terminal_foreground = kCursesColour[foreground & 7];
    if (foreground >= 8) {
      if (COLORS >= 16) {
        terminal_foreground += 8;
      } else {
        attributes |= A_BOLD;
      }
    }
    pair = PairFor(terminal_foreground, kCursesColour[background]);
  } else {
    if (kLuminance[background] > kLuminance[foreground]) attributes |= A_REVERSE;
    if (foreground >= 8) attributes |= A_BOLD;
  }
  style = {static_cast<unsigned>(attributes), pair, true};
  return style;
}

// Pairs are made as combinations first appear, so that a terminal with few
// pairs still has one for each combination a screen uses; should they run
// out, a pair with the same background stands in.
short Terminal::PairFor(short foreground, short background) {
  short& pair = pairs_[foreground][background];
  if (pair != 0) return pair;
  if (next_pair_ < COLOR_PAIRS && init_pair(next_pair_, foreground, background) == OK) {
    pair = next_pair_++;
    return pair;
  }
  for (const auto& by_background : pairs_)
    if (by_background[background] != 0) return by_background[background];
  return 0;
}

// Follows a change of the terminal's size; the next Flush lays the screen
// out again (the model, or the notice when the terminal is too small).
void Terminal::CheckSize() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return;
  if (size.ws_row == LINES && size.ws_col == COLS) return;
  resize_term(size.ws_row, size.ws_col);
  // Terminals rewrap or keep their old contents on a resize: paint anew.
  clearok(curscr, TRUE);
  layout_changed_ = true;
}

}  // namespace quaymark
