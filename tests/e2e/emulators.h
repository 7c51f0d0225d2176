// Real terminal emulators for the end-to-end tests, each running an
// interactive shell and driven the way a user drives it: libvterm (through
// TerminalSession), tmux (a server of its own, `send-keys` to type and
// `capture-pane` to read the pane back) and GNU screen (attached to a
// terminal of the test's, `stuff` to type and `hardcopy` to read the
// window back), xterm and VTE (each under an X server of its own; see
// xterm_emulator.cpp and vte_emulator.cpp).
//
// What each tells of a cell differs: libvterm gives the character, the
// colours and the attributes, with the line-drawing set mapped to Unicode;
// tmux gives the same with the line-drawing set's letters marked as such;
// GNU screen's hardcopy gives only the low byte of a character beyond
// Latin-1 and no colours; xterm and VTE give the character, the colours
// and bold (xterm blink and reverse too), but no colour for a cell cleared
// at the end of its row and not written since (VTE).
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/temp_dir.h"
#include "e2e/terminal_session.h"

namespace quaymark::e2e {

enum class EmulatorKind { kLibvterm, kTmux, kScreen, kXterm, kVte };
const char* NameOf(EmulatorKind kind);
// Whether the emulator's program is installed (libvterm always is).
bool Installed(EmulatorKind kind);

// One cell as the emulator tells it.
struct ShownCell {
  char32_t code = U' ';
  bool line_drawing = false;  // a letter of the line-drawing set (tmux, xterm in one byte a character)
  int fg = -1;                // palette index; -1 for the terminal's default, kUnknown
  int bg = -1;                // where the emulator does not tell
  bool bold = false, blink = false, reverse = false;
};
using ShownScreen = std::vector<std::vector<ShownCell>>;
// The colour of a cell tmux's capture leaves out: one cleared at the end
// of its row and not written since.
inline constexpr int kUnknown = -2;

struct EmulatorOptions {
  std::string directory;                   // where the shell starts
  std::map<std::string, std::string> env;  // added to the shell's (LANG, say)
  int rows = 25;
  int columns = 80;
};

class Emulator {
 public:
  virtual ~Emulator() = default;
  virtual EmulatorKind Kind() const = 0;
  // Types `text` as it is.
  virtual void Type(std::string_view text) = 0;
  // Presses `key` (the keys of terminal_session.h); the drivers of tmux and
  // GNU screen know the walk's keys (Enter, Esc, Down, Up, Ctrl-Z) and
  // throw std::out_of_range for another.
  virtual void Press(WalkKey key) = 0;
  // Makes the terminal `rows` x `columns`; the programs in it get SIGWINCH.
  virtual void Resize(int rows, int columns) = 0;
  // The whole screen now, rows of cells.
  virtual ShownScreen Screen() = 0;
  // Whether Screen tells colours and attributes.
  virtual bool TellsColours() const = 0;
  // The last bytes written to the emulator's terminal, where it keeps them
  // (libvterm), for a failure's report; empty otherwise.
  virtual std::string LastOutput() const { return {}; }
  // The lines scrolled off above the screen, oldest first, where the
  // emulator tells them (xterm, VTE); throws std::logic_error elsewhere.
  virtual std::vector<std::u32string> Scrollback();
  // Lets the emulator run for a moment (libvterm and screen's display are
  // read only while the test reads them).
  virtual void Pump(std::chrono::milliseconds duration) = 0;
};

// Starts `kind` with an interactive shell (bash, prompt "$ ") in it;
// throws std::runtime_error when it cannot.
std::unique_ptr<Emulator> StartEmulator(EmulatorKind kind, const EmulatorOptions& options);

}  // namespace quaymark::e2e
