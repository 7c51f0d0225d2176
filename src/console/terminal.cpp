// The ncursesw side of the terminal.
//
// A repaint (the first frame, after a resize, after the terminal was away)
// copies the model into stdscr as wide characters (code page 437 glyphs)
// and lets doupdate draw it on a cleared screen. Any other frame compares
// the model's dirty rows with `shown_`, the cells on the terminal, and
// writes the cells that differ itself, through terminfo: the shortest
// cursor move, vid_puts for attributes and colours, the glyphs as the
// locale encodes them. doupdate would end every frame by resetting the
// attributes, a quarter of the bytes of a highlight move, and no ncurses
// setting avoids that; here they stay until the terminal is handed over.
// vid_puts keeps ncurses' record of them right, and stdscr is untouched
// between repaints, so wget_wch never refreshes behind the program's back.
//
// An attribute byte becomes a Style the first time it is drawn: PC colours
// map to curses colours, bright foregrounds to colours 8-15 or to bold,
// blink to A_BLINK, each foreground/background combination to its own
// colour pair.
//
// ncurses enters the alternate screen as it starts and endwin() would leave
// it and move the cursor to the bottom-left, so the alternate screen is left
// at once and endwin() is never called: the terminal is given back with
// reset_shell_mode() after the cursor is placed. Terminfo strings the
// program sends itself are collected with tputs and written after ncurses
// has flushed its own output, so the two never interleave.
//
// Signal handlers only write the signal's number to a pipe; the key waits
// poll that pipe beside standard input and act on what came.
#include "console/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cwchar>
#include <iterator>

#include "console/cp437.h"
#include "console/failure.h"

#include <curses.h>
#include <term.h>

namespace quaymark {

namespace {

constexpr const char* kNeedsTerminal = "Quaymark needs a terminal";
constexpr const char* kSmallNotice = "Quaymark needs a terminal of at least 80 columns and 25 rows.";
constexpr int kEscapeDelayMs = 25;

// ---- Signals ---------------------------------------------------------------

constexpr int kCaughtSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP, SIGWINCH};
constexpr int kEndingSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

int g_signal_pipe[2] = {-1, -1};
struct sigaction g_previous[std::size(kCaughtSignals)];

constexpr unsigned Bit(int signal_number) { return 1u << signal_number; }

extern "C" void OnSignal(int signal_number) {
  const int saved_errno = errno;
  const auto byte = static_cast<unsigned char>(signal_number);
  [[maybe_unused]] const ssize_t written = write(g_signal_pipe[1], &byte, 1);
  errno = saved_errno;
}

void Catch(int signal_number) {
  struct sigaction action {};
  action.sa_handler = OnSignal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
}

// A signal ignored when the program started (nohup, a background job of a
// shell without job control) stays ignored.
void InstallSignals() {
  if (pipe2(g_signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) throw Failure(kNeedsTerminal);
  for (std::size_t i = 0; i < std::size(kCaughtSignals); ++i) {
    sigaction(kCaughtSignals[i], nullptr, &g_previous[i]);
    if (g_previous[i].sa_handler != SIG_IGN) Catch(kCaughtSignals[i]);
  }
}

void RestoreSignals() {
  for (std::size_t i = 0; i < std::size(kCaughtSignals); ++i) sigaction(kCaughtSignals[i], &g_previous[i], nullptr);
  for (int& fd : g_signal_pipe) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

// The signals that came since the last call, as bits.
unsigned DrainSignalPipe() {
  unsigned signals = 0;
  unsigned char bytes[64];
  ssize_t count;
  while ((count = read(g_signal_pipe[0], bytes, sizeof bytes)) > 0) {
    for (ssize_t i = 0; i < count; ++i)
      if (bytes[i] < 32) signals |= Bit(bytes[i]);
  }
  return signals;
}

// ---- Terminfo output -------------------------------------------------------

std::string g_output;

int Collect(int ch) {
  g_output.push_back(static_cast<char>(ch));
  return ch;
}

// A string capability, or null when the terminal lacks it.
const char* Capability(const char* name) {
  const char* value = tigetstr(name);
  return value == reinterpret_cast<const char*>(-1) ? nullptr : value;
}

void Emit(const char* sequence) {
  if (sequence != nullptr) tputs(sequence, 1, Collect);
}

void EmitScrollRegion(int top, int bottom) {
  if (const char* csr = Capability("csr")) Emit(tiparm(csr, top, bottom));
}

// What tputs makes of `sequence`, without sending it; empty for none.
std::string Expanded(const char* sequence) {
  const std::size_t mark = g_output.size();
  Emit(sequence);
  std::string text = g_output.substr(mark);
  g_output.resize(mark);
  return text;
}

std::string Expanded(const char* name, int value) {
  const char* capability = Capability(name);
  return capability != nullptr ? Expanded(tiparm(capability, value)) : std::string();
}

// The attributes and colour pair of the cells written next. ncurses sends
// only what changes and remembers what is in force; the pair goes among the
// attributes as well, as in its own cells.
void EmitStyle(attr_t attributes, short pair) { vid_puts(attributes | COLOR_PAIR(pair), pair, nullptr, Collect); }

// The shortest move the terminal offers to (row, column), counted from 0:
// the absolute one or, from a known place (from_row not -1), one along the
// row or a return to the start of another row.
std::string CursorMove(int from_row, int from_column, int row, int column) {
  std::string best = Expanded(tiparm(Capability("cup"), row, column));
  const auto consider = [&best](const std::string& move) {
    if (!move.empty() && move.size() < best.size()) best = move;
  };
  if (from_row < 0) return best;
  const std::string to_row = row == from_row ? std::string() : Expanded("vpa", row);
  if (row == from_row) consider(Expanded("hpa", column));
  if (column == from_column) consider(to_row);
  if (column == 0 && (row == from_row || !to_row.empty())) consider(Expanded(Capability("cr")) + to_row);
  return best;
}

// Writes what Emit collected; ncurses' own output must be flushed before.
void Send() {
  std::size_t done = 0;
  while (done < g_output.size()) {
    const ssize_t count = write(STDOUT_FILENO, g_output.data() + done, g_output.size() - done);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    done += static_cast<std::size_t>(count);
  }
  g_output.clear();
}

// newterm() has sent smcup. doupdate() flushes ncurses' output, with the
// clearing of the first update held back, and rmcup goes out through stdio,
// as putp() writes it; the first frame then clears the main screen.
void LeaveAlternateScreen() {
  clearok(curscr, FALSE);
  clearok(newscr, FALSE);
  doupdate();
  if (const char* rmcup = Capability("rmcup")) {
    putp(rmcup);
    std::fflush(stdout);
  }
  clearok(curscr, TRUE);
}

// ---- Colours and keys ------------------------------------------------------

// PC colours 0-7 (black, blue, green, cyan, red, magenta, brown, grey).
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// Brightness of the sixteen PC colours, for terminals without colour: a
// cell whose background is brighter than its text is shown in reverse.
constexpr int kLuminance[16] = {0, 19, 100, 119, 51, 70, 101, 170, 85, 104, 190, 209, 135, 154, 235, 255};

struct KeyScan {
  int key;
  unsigned char scan;
};

constexpr KeyScan kExtendedKeys[] = {
    {KEY_UP, 72},      {KEY_DOWN, 80},    {KEY_LEFT, 75},    {KEY_RIGHT, 77},   {KEY_HOME, 71},
    {KEY_END, 79},     {KEY_PPAGE, 73},   {KEY_NPAGE, 81},   {KEY_IC, 82},      {KEY_DC, 83},
    {KEY_F(1), 59},    {KEY_F(2), 60},    {KEY_F(3), 61},    {KEY_F(4), 62},    {KEY_F(5), 63},
    {KEY_F(6), 64},    {KEY_F(7), 65},    {KEY_F(8), 66},    {KEY_F(9), 67},    {KEY_F(10), 68},
    {KEY_F(11), 133},  {KEY_F(12), 134},  {KEY_BTAB, 15},
    // The keypad's corners and the keys some terminals send for Home and End.
    {KEY_A1, 71},      {KEY_A3, 73},      {KEY_C1, 79},      {KEY_C3, 81},      {KEY_FIND, 71},
    {KEY_SELECT, 79},
};

// Sequences that terminals send although their terminfo entry names another
// form or none: keypad Enter, and the cursor keys and Home and End in both
// cursor-key modes. Only strings bound to nothing are added.
struct KeySequence {
  const char* sequence;
  int key;
};

constexpr KeySequence kCommonKeys[] = {
    {"\033OM", KEY_ENTER}, {"\033[A", KEY_UP},   {"\033[B", KEY_DOWN},  {"\033[C", KEY_RIGHT},
    {"\033[D", KEY_LEFT},  {"\033OA", KEY_UP},   {"\033OB", KEY_DOWN},  {"\033OC", KEY_RIGHT},
    {"\033OD", KEY_LEFT},  {"\033[H", KEY_HOME}, {"\033[F", KEY_END},   {"\033OH", KEY_HOME},
    {"\033OF", KEY_END},   {"\033[1~", KEY_HOME}, {"\033[4~", KEY_END},
};

void DefineCommonKeys() {
  for (const auto& entry : kCommonKeys)
    if (key_defined(entry.sequence) == 0) define_key(entry.sequence, entry.key);
}

}  // namespace

// ---- Start and stop --------------------------------------------------------

Terminal::Terminal(Screen& screen) : screen_(screen) {}

Terminal::~Terminal() {
  try {
    Stop();
  } catch (...) {
  }
}

void Terminal::Start() {
  if (started_) return;
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) throw Failure(kNeedsTerminal);
  std::setlocale(LC_CTYPE, "");
  // Look the terminal up before anything is sent to it: one that cannot
  // place the cursor cannot show the screen.
  int setup_error = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &setup_error) != OK) throw Failure(kNeedsTerminal);
  const bool addressable = Capability("cup") != nullptr;
  del_curterm(cur_term);
  if (!addressable) throw Failure(kNeedsTerminal);

  // Caught before ncurses starts, so that it installs no handlers of its own.
  InstallSignals();
  if (newterm(nullptr, stdout, stdin) == nullptr) {
    RestoreSignals();
    throw Failure(kNeedsTerminal);
  }
  set_escdelay(kEscapeDelayMs);
  cbreak();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  typeahead(-1);
  DefineCommonKeys();
  colour_ = has_colors() && start_color() == OK;
  curs_set(1);
  def_prog_mode();
  LeaveAlternateScreen();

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
  started_ = true;
  layout_changed_ = true;
  // ncurses prefers LINES and COLUMNS from the environment, which may be stale.
  CheckSize();
}

void Terminal::Stop() {
  if (!started_) return;
  if (handed_over_) TakeBack();
  Release();
  RestoreSignals();
  started_ = false;
}

// The terminal as the shell expects it, showing the last frame, with the
// cursor visible where the model has it.
void Terminal::Release() {
  Flush();
  // Through ncurses, so that its record of the attributes stays right.
  EmitStyle(A_NORMAL, 0);
  Emit(Capability("sgr0"));
  Emit(Capability("cnorm"));
  Send();
  reset_shell_mode();
}

// Program modes again after the terminal was away; what it shows now is
// unknown, so the next Flush repaints it all.
void Terminal::Retake() {
  reset_prog_mode();
  // ncurses would send smkx only at its next read, after the first key
  // came in the wrong form.
  Emit(Capability("smkx"));
  Emit(Capability("cnorm"));
  CheckSize();
  screen_.Invalidate();
}

// ---- Screen ------------------------------------------------------------------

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
      g_output += glyph_text_[cell.glyph];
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
  g_output += CursorMove(cursor_row_, cursor_column_, row, column);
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

void Terminal::Bell() {
  if (started_) beep();
}

void Terminal::SetSpeaker(Speaker* speaker) { speaker_ = speaker; }

// ---- Keyboard ----------------------------------------------------------------

std::string Terminal::ReadKey() {
  if (!started_) throw Failure(kNeedsTerminal);
  Flush();
  while (keys_.empty()) {
    if (WaitForInput(-1)) ReadAvailableKeys();
  }
  std::string key = std::move(keys_.front());
  keys_.pop_front();
  return key;
}

bool Terminal::WaitForKey(std::chrono::milliseconds limit) {
  Flush();
  return WaitForKeyAsShown(limit);
}

bool Terminal::WaitForKeyAsShown(std::chrono::milliseconds limit) {
  using std::chrono::milliseconds;
  if (!started_) return false;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (keys_.empty()) {
    const auto left = std::chrono::ceil<milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left < milliseconds(0)) return false;
    if (WaitForInput(static_cast<int>(left.count()))) ReadAvailableKeys();
  }
  return true;
}

// Blocks until standard input has bytes (true), a signal came and was acted
// on, or the time is up (false).
bool Terminal::WaitForInput(int timeout_ms) {
  if (pending_signals_ != 0) ActOnSignals();
  pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {g_signal_pipe[0], POLLIN, 0}};
  if (poll(fds, 2, timeout_ms) <= 0) return false;
  if (fds[1].revents & POLLIN) ActOnSignals();
  // The terminal went away without a hang-up signal.
  if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) throw ProgramExit{128 + SIGHUP};
  return (fds[0].revents & POLLIN) != 0;
}

// Takes every key ncurses can decode now, so that none waits in its buffer
// while poll() sees an empty input.
void Terminal::ReadAvailableKeys() {
  wint_t ch;
  int kind;
  while ((kind = wget_wch(stdscr, &ch)) != ERR) {
    if (kind == KEY_CODE_YES && ch == KEY_RESIZE) {
      CheckSize();
      if (layout_changed_) Flush();
    } else if (kind == OK && ch == 27) {
      TakeEscape();
    } else {
      TakeKey(kind, ch);
    }
  }
}

// ncurses gives Esc and then the rest of a sequence it could not match (a
// key the terminfo entry does not name, say Ctrl-Left). Such a sequence is
// already waiting when the Esc is read and is dropped whole: read as Esc and
// letters it would quit a menu. A lone Esc has nothing behind it yet.
void Terminal::TakeEscape() {
  wint_t ch;
  int kind = wget_wch(stdscr, &ch);
  if (kind == OK && (ch == '[' || ch == 'O')) {
    const bool csi = ch == '[';
    // CSI: parameters and intermediates (0x20-0x3F), then one final byte.
    while ((kind = wget_wch(stdscr, &ch)) == OK && csi && ch >= 0x20 && ch <= 0x3F) {
    }
    return;
  }
  TakeKey(OK, 27);
  if (kind != ERR) TakeKey(kind, ch);
}

void Terminal::TakeKey(int kind, unsigned ch) {
  // Keys typed while the notice hides the screen are dropped.
  if (!fits_) return;
  if (kind == KEY_CODE_YES) {
    if (ch == KEY_ENTER) keys_.emplace_back("\r");
    if (ch == KEY_BACKSPACE) keys_.emplace_back("\b");
    for (const auto& entry : kExtendedKeys)
      if (static_cast<unsigned>(entry.key) == ch) keys_.push_back(ExtendedKey(entry.scan));
    return;
  }
  switch (ch) {
    case '\r':
    case '\n':
      keys_.emplace_back("\r");
      return;
    case 8:
    case 127:
      keys_.emplace_back("\b");
      return;
    case 0:
      return;  // Ctrl-@ would read as the lead of an extended key
  }
  if (ch < 32) {
    keys_.emplace_back(1, static_cast<char>(ch));
    return;
  }
  const auto byte = UnicodeToCp437(static_cast<char32_t>(ch));
  if (!byte) {
    Refuse();
    return;
  }
  keys_.emplace_back(1, static_cast<char>(*byte));
}

void Terminal::Refuse() { speaker_ != nullptr ? speaker_->Beep() : Bell(); }

// ---- Signals -----------------------------------------------------------------

int Terminal::TakeEndingSignal() {
  pending_signals_ |= DrainSignalPipe();
  for (int signal_number : kEndingSignals) {
    if (pending_signals_ & Bit(signal_number)) {
      pending_signals_ &= ~Bit(signal_number);
      return signal_number;
    }
  }
  return 0;
}

void Terminal::ActOnSignals() {
  if (const int ending = TakeEndingSignal()) throw ProgramExit{128 + ending};
  bool redraw = false;
  if (pending_signals_ & Bit(SIGTSTP)) {
    Suspend();
    redraw = true;
  }
  if (pending_signals_ & Bit(SIGWINCH)) {
    CheckSize();
    redraw = redraw || layout_changed_;
  }
  pending_signals_ = 0;
  // Only then: a pause after a command keeps its output on screen.
  if (redraw) Flush();
}

// Ctrl-Z: the terminal goes back to the shell while the program is stopped,
// and comes back repainted when it continues.
void Terminal::Suspend() {
  Release();
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  struct sigaction mine {};
  sigaction(SIGTSTP, &stop, &mine);
  raise(SIGTSTP);
  sigaction(SIGTSTP, &mine, nullptr);
  Retake();
  Send();
}

// ---- The shell's turn ----------------------------------------------------------

void Terminal::HandOver() {
  if (!started_ || handed_over_) return;
  Flush();
  // The command's output comes in the colours a frame ends in with doupdate.
  EmitStyle(A_NORMAL, 0);
  EmitScrollRegion(0, std::min(Screen::kWindowRows, LINES) - 1);
  // Setting the scroll region homes the cursor.
  g_output += CursorMove(-1, -1, screen_.Row() - 1, screen_.Column() - 1);
  Send();
  reset_shell_mode();
  handed_over_ = true;
}

void Terminal::TakeBack() {
  if (!started_ || !handed_over_) return;
  handed_over_ = false;
  // The command's last lines stay as they are until the next Flush; saving
  // the cursor keeps it where the command left it.
  Emit(Capability("sc"));
  EmitScrollRegion(0, LINES - 1);
  Emit(Capability("rc"));
  Send();
  // A resize meanwhile is found by Retake.
  pending_signals_ &= ~(Bit(SIGWINCH) | Bit(SIGTSTP));
  Retake();
  Send();
}

int Terminal::WaitHandedOver(int fd, int timeout_ms) {
  if (const int ending = TakeEndingSignal()) return ending;
  pollfd fds[2] = {{g_signal_pipe[0], POLLIN, 0}, {fd, POLLIN, 0}};  // poll skips fd -1
  poll(fds, 2, timeout_ms);
  return TakeEndingSignal();
}

void Terminal::WriteBelow(std::string_view text) {
  Emit(Capability("sgr0"));
  g_output += "\r\n";
  g_output.append(text);
  Send();
}

}  // namespace quaymark
