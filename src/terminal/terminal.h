// The real terminal: shows the screen model through ncursesw and reads the
// keyboard as PC key texts.
//
// The model is drawn at the top-left of the terminal's main screen (never
// the alternate screen), so what the program leaves there stays visible
// after it ends. Only what changed since the last frame is sent. Signals
// arrive through a pipe and are acted on while a key is awaited: SIGINT,
// SIGQUIT, SIGTERM and SIGHUP end the program with 128 + the signal's
// number, Ctrl-Z suspends it, and a resize lays the screen out again.
//
// The shell borrows the terminal with HandOver and returns it with
// TakeBack; in between it waits through WaitHandedOver, so that signals
// are still seen.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "console/keyboard.h"
#include "console/screen.h"
#include "console/speaker.h"

namespace quaymark {

class Terminal : public Keyboard {
 public:
  explicit Terminal(Screen& screen);
  ~Terminal() override;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Takes the terminal for the program; the failure "Quaymark needs a
  // terminal" when standard input or output is none or ncurses cannot start.
  void Start();
  // Gives the terminal back in the modes it had before Start, with the
  // program's last screen visible and the cursor shown at the model's
  // cursor. Does nothing when the terminal is not taken.
  void Stop();

  // Brings the terminal up to date with the model, sending only changes.
  void Flush();

  std::string ReadKey() override;
  bool WaitForKey(std::chrono::milliseconds limit) override;
  // As WaitForKey, but leaves the terminal showing what it shows now (the
  // last lines of a command stay visible while the program pauses).
  bool WaitForKeyAsShown(std::chrono::milliseconds limit);

  // The terminal bell.
  void Bell();
  // The speaker that beeps when a typed character has no code page 437 byte;
  // the terminal bell when none is set.
  void SetSpeaker(Speaker* speaker);

  // Hands the terminal to a command: brought up to date, cursor at the
  // model's cursor, scrolling limited to rows 1 to 24, normal modes.
  void HandOver();
  // Takes it back after the command: program modes, whole-screen scrolling,
  // and the next Flush repaints everything from the model.
  void TakeBack();

  // While handed over: waits until `fd` is readable (-1: none), `timeout_ms`
  // have passed (-1: no limit) or a signal asks the program to end, and
  // returns that signal, else 0. Other signals are kept for later.
  int WaitHandedOver(int fd, int timeout_ms);
  // While handed over: writes `text` at the start of a new line.
  void WriteBelow(std::string_view text);

 private:
  // How one attribute byte is shown: ncurses video attributes and a colour
  // pair, made the first time the byte is drawn.
  struct Style {
    unsigned attributes = 0;
    short pair = 0;
    bool made = false;
  };

  // Screen (terminal_frame.cpp).
  void PrepareRenderer();
  void Repaint();
  void WriteChanges();
  void MoveCursor(int row, int column);
  Cell& Shown(int row, int column) { return shown_[(row - 1) * Screen::kColumns + (column - 1)]; }
  const Cell& Shown(int row, int column) const { return shown_[(row - 1) * Screen::kColumns + (column - 1)]; }
  void RenderRow(int row);
  const Style& StyleFor(std::uint8_t attribute);
  short PairFor(short foreground, short background);
  void CheckSize();

  // Keyboard (terminal_keys.cpp).
  bool WaitForInput(int timeout_ms);
  void ReadAvailableKeys();
  void TakeCode(int code);
  void TakeEscape();
  void TakeByte(unsigned char byte);
  void EndBrokenCharacter();
  void TakeFunctionKey(int code);
  void TakeCharacter(char32_t ch);
  void Refuse();

  // Taking and giving back, and signals (terminal.cpp).
  void Release();
  void Retake();
  int TakeEndingSignal();
  void ActOnSignals();
  void Suspend();

  // A typed character being decoded from UTF-8: its bits so far, how many
  // continuation bytes are still to come, and the range the next must be in.
  struct PartialCharacter {
    char32_t code = 0;
    int missing = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
  };

  Screen& screen_;
  Speaker* speaker_ = nullptr;
  bool started_ = false;
  bool handed_over_ = false;
  bool colour_ = false;
  bool fits_ = false;
  bool layout_changed_ = true;
  unsigned pending_signals_ = 0;  // bit n: signal n came and is not yet acted on
  std::deque<std::string> keys_;
  PartialCharacter partial_;
  std::array<wchar_t, 256> glyphs_{};
  std::array<std::string, 256> glyph_text_{};  // each glyph as the locale writes it
  // What the terminal shows, valid after the first repaint that fitted, and
  // where its cursor is (counted from 0; -1 when not known).
  std::array<Cell, Screen::kRows * Screen::kColumns> shown_{};
  bool shown_valid_ = false;
  int cursor_row_ = -1;
  int cursor_column_ = -1;
  std::array<Style, 256> styles_{};
  std::array<std::array<short, 8>, 16> pairs_{};  // terminal colours to pair; 0 not made
  short next_pair_ = 1;
};

}  // namespace quaymark
