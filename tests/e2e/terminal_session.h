// A program running in a real terminal emulator, for end-to-end tests.
//
// Everything the program writes to its pseudo-terminal is fed into libvterm,
// which keeps the screen a user would see: glyphs, colours, attributes, the
// cursor, the bells rung and the alternate-screen and cursor-visibility
// modes. Keys go to the program as xterm-256color sends them, including the
// cursor-key mode the program set. Rows and columns are counted from 1.
//
// Output is only read while the test calls into the session (Pump, the
// waits, Send); each wait is driven by poll() against a deadline.
#pragma once

#include <gtest/gtest.h>
#include <termios.h>
#include <vterm.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "e2e/pty_process.h"

namespace quaymark::e2e {

using std::chrono::milliseconds;

inline constexpr milliseconds kDefaultTimeout{5000};
// Quiet time after Esc, longer than the program's 25 ms wait for the rest of
// an escape sequence, so that the next key is not read as part of one.
inline constexpr milliseconds kEscGap{60};

// xterm's 16 colours by their terminal numbers; None for any other colour
// and for the terminal's default colours.
enum class XtermColour {
  None = -1,
  Black,
  Red,
  Green,
  Yellow,
  Blue,
  Magenta,
  Cyan,
  White,
  BrightBlack,
  BrightRed,
  BrightGreen,
  BrightYellow,
  BrightBlue,
  BrightMagenta,
  BrightCyan,
  BrightWhite,
};
std::ostream& operator<<(std::ostream& out, XtermColour colour);

// The xterm colour that shows PC colour 0-15 (PC blue 1 is xterm blue 4,
// PC brown 6 is xterm yellow 3, 8-15 are the bright forms).
XtermColour PcColour(int pc_colour);

// A cell's foreground or background as libvterm reports it.
struct Colour {
  bool is_default = true;                     // the terminal's default: no colour was chosen
  int index = -1;                             // palette index 0-255 when chosen by index, else -1
  std::uint8_t red = 0, green = 0, blue = 0;  // through libvterm's palette

  // Which of xterm's 16 colours was chosen, None for default or any other.
  XtermColour Xterm16() const;
};

struct Cell {
  std::string glyph = " ";  // UTF-8; empty for the right half of a wide glyph
  char32_t code = U' ';
  Colour fg, bg;
  bool bold = false, underline = false, blink = false, reverse = false;
};

struct CursorPos {
  int row = 1;
  int col = 1;
  bool operator==(const CursorPos&) const = default;
};
std::ostream& operator<<(std::ostream& out, CursorPos pos);

// The keys a test presses, as a terminal sends them; Ctrl-Z is the one
// control character a test presses by name.
enum class WalkKey {
  kUp,
  kDown,
  kLeft,
  kRight,
  kHome,
  kEnd,
  kPageUp,
  kPageDown,
  kInsert,
  kDelete,
  kF1,
  kF2,
  kF3,
  kF4,
  kF5,
  kF6,
  kF7,
  kF8,
  kF9,
  kF10,
  kF11,
  kF12,
  kEnter,
  kEsc,
  kBackspace,
  kTab,
  kCtrlZ,
};

class TerminalSession {
 public:
  // Starts the program; throws std::system_error when it cannot be started.
  explicit TerminalSession(const SessionOptions& options);
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // Types raw bytes (UTF-8 text, control characters) to the program.
  void Send(std::string_view bytes);
  // Presses a named key; Esc is followed by kEscGap of quiet.
  void Press(WalkKey key);
  // Keeps reading the program's output for `duration`.
  void Pump(milliseconds duration);

  int Rows() const;
  int Cols() const;
  // Row `row` at full width, blanks included.
  std::string Row(int row) const;
  // Row `row` without its trailing blanks.
  std::string RowTrimmed(int row) const;
  // `length` cells of row `row` from column `col`.
  std::string Text(int row, int col, int length) const;
  // All rows without trailing blanks, joined by "\n".
  std::string ScreenText() const;
  // Numbered rows, cursor, bells and program state, for failure messages.
  std::string Dump() const;
  Cell CellAt(int row, int col) const;
  CursorPos Cursor() const;
  bool CursorVisible() const { return cursor_visible_; }
  bool AltScreen() const { return alt_screen_; }
  int BellCount() const { return bells_; }
  // The mouse reporting the program asked for: 0 none, else libvterm's
  // VTERM_PROP_MOUSE value.
  int MouseMode() const { return mouse_mode_; }
  // What the terminal would send for `key` now (it tells the cursor-key
  // mode), without sending it.
  std::string KeyBytes(WalkKey key);
  // Whether a paste would be sent bracketed.
  bool BracketedPaste();
  // Shows `bytes` as if a program started later wrote them (the shell after
  // the program ended, say).
  void EmulateOutput(std::string_view bytes);
  // Whether the terminal answers the program's questions (where its cursor
  // is, what it is), as every terminal here does unless told not to.
  void AnswerQuestions(bool answer) { answer_ = answer; }
  // Every byte the program wrote so far, as it wrote them.
  const std::string& Output() const { return output_; }

  // Whether the program waits for a key and nothing else: it is blocked in
  // a wait without a time limit (not the escape delay's), nothing typed
  // waits for it to read, and nothing it wrote waits to be shown. What the
  // screen shows is then the program's answer to every key sent.
  bool WaitsForKey();

  // Reads output until `ready` holds; fails with `what` and the screen when
  // the timeout passes or the program ends first.
  testing::AssertionResult WaitFor(const std::function<bool()>& ready, std::string_view what,
                                   milliseconds timeout = kDefaultTimeout);
  // Waits until `text` appears anywhere on the screen.
  testing::AssertionResult WaitForText(std::string_view text, milliseconds timeout = kDefaultTimeout);
  // Waits until row `row` contains `text`.
  testing::AssertionResult WaitForRow(int row, std::string_view text, milliseconds timeout = kDefaultTimeout);
  // Waits for the program to end and reads all it wrote; not ended on timeout.
  ExitStatus WaitForExit(milliseconds timeout = kDefaultTimeout);

  // Resizes the terminal; the program gets SIGWINCH.
  void Resize(int rows, int cols);
  // Sends `signal_number` to the program.
  void Kill(int signal_number);
  // The pty's modes now; after the end, the modes the program left behind.
  termios Modes() const { return process_.CurrentModes(); }
  // The pty's modes before the program started.
  const termios& ModesBeforeStart() const { return process_.ModesBeforeStart(); }
  pid_t Pid() const { return process_.Pid(); }

 private:
  static int OnBell(void* user);
  static int OnTermProp(VTermProp prop, VTermValue* value, void* user);
  static void OnOutput(const char* bytes, size_t length, void* user);

  // Queues what the terminal sends for `key`.
  void QueueKey(WalkKey key);
  std::optional<unsigned long long> ReadBytes() const;
  void PumpOnce(milliseconds slice);
  void Feed();
  void FlushToProgram();
  void DrainAfterExit();
  bool Finished();

  std::unique_ptr<VTerm, void (*)(VTerm*)> vt_;
  VTermScreen* screen_;
  VTermState* state_;
  std::string from_program_;  // read, not yet fed to the emulator
  std::string to_program_;    // keys and replies from the emulator, not yet written
  bool cursor_visible_ = true;
  bool alt_screen_ = false;
  int mouse_mode_ = 0;
  int bells_ = 0;
  bool latin1_ = false;  // the terminal shows bytes as Latin-1
  bool answer_ = true;
  std::string output_;
  // Bytes typed that the program may not have read yet, how much it had
  // read before them, and when the last of them was written.
  std::size_t unread_ = 0;
  unsigned long long read_mark_ = 0;
  std::chrono::steady_clock::time_point last_sent_{};
  bool drained_ = false;  // all output after the end has been read
  PtyProcess process_;
};

}  // namespace quaymark::e2e
