// The keyboard: waits for input and turns what the terminal sends into PC
// key texts, kept in `keys_` until they are read.
//
// ncurses reads the terminal and decodes the keys its terminfo entry names
// (codes from KEY_MIN); wgetch gives every other byte as it came, and typed
// characters are decoded from UTF-8 here, in `partial_` until their last
// byte comes, even in a later read. A byte that cannot be part of a
// character, or a character cut short, is refused with one beep and reading
// carries on with the next byte. (wget_wch answers such a byte with ERR, and
// the keys that came with it were lost.) All that ncurses holds is taken
// before the next wait, so that nothing waits in its buffer while poll()
// sees an empty input.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include "console/cp437.h"
#include "console/failure.h"
#include "terminal/terminal.h"
#include "terminal/terminal_internal.h"

#include <curses.h>

namespace quaymark {

using namespace terminal_internal;

namespace {

constexpr int kEsc = 27;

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

// The bytes that begin a UTF-8 character: how many continuation bytes
// follow, and the range the first of them must fall in, so that no
// character is taken in a longer form than its own, from among the
// surrogates or beyond U+10FFFF. Every later one is 80-BF.
struct LeadBytes {
  unsigned char first, last;
  int continuations;
  unsigned char low, high;
};

constexpr LeadBytes kLeadBytes[] = {
    {0xC2, 0xDF, 1, 0x80, 0xBF}, {0xE0, 0xE0, 2, 0xA0, 0xBF}, {0xE1, 0xEC, 2, 0x80, 0xBF},
    {0xED, 0xED, 2, 0x80, 0x9F}, {0xEE, 0xEF, 2, 0x80, 0xBF}, {0xF0, 0xF0, 3, 0x90, 0xBF},
    {0xF1, 0xF3, 3, 0x80, 0xBF}, {0xF4, 0xF4, 3, 0x80, 0x8F},
};

}  // namespace

namespace terminal_internal {

void DefineCommonKeys() {
  for (const auto& entry : kCommonKeys)
    if (key_defined(entry.sequence) == 0) define_key(entry.sequence, entry.key);
}

}  // namespace terminal_internal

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
  pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {SignalPipe(), POLLIN, 0}};
  if (poll(fds, 2, timeout_ms) <= 0) return false;
  if (fds[1].revents & POLLIN) ActOnSignals();
  // The terminal went away without a hang-up signal.
  if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) throw ProgramExit{128 + SIGHUP};
  return (fds[0].revents & POLLIN) != 0;
}

// wgetch answers ERR only once ncurses holds nothing and the terminal has
// sent nothing more.
void Terminal::ReadAvailableKeys() {
  int code;
  while ((code = wgetch(stdscr)) != ERR) TakeCode(code);
}

// One answer of wgetch: a key ncurses decoded, or a byte.
void Terminal::TakeCode(int code) {
  if (code == KEY_RESIZE) {
    CheckSize();
    if (layout_changed_) Flush();
  } else if (code >= KEY_MIN) {
    EndBrokenCharacter();
    TakeFunctionKey(code);
  } else if (code == kEsc) {
    EndBrokenCharacter();
    TakeEscape();
  } else {
    TakeByte(static_cast<unsigned char>(code));
  }
}

// ncurses gives Esc and then the rest of a sequence it could not match (a
// key the terminfo entry does not name, say Ctrl-Left). Such a sequence is
// already waiting when the Esc is read and is dropped whole: read as Esc and
// letters it would quit a menu. A lone Esc has nothing behind it yet.
void Terminal::TakeEscape() {
  const int next = wgetch(stdscr);
  if (next == '[' || next == 'O') {
    const bool csi = next == '[';
    // CSI: parameters and intermediates (0x20-0x3F), then one final byte.
    int code;
    while ((code = wgetch(stdscr)) != ERR && csi && code >= 0x20 && code <= 0x3F) {
    }
    return;
  }
  TakeCharacter(kEsc);
  // A second Esc is a key of its own, not the start of another sequence.
  if (next == kEsc) {
    TakeCharacter(kEsc);
  } else if (next != ERR) {
    TakeCode(next);
  }
}

void Terminal::TakeByte(unsigned char byte) {
  if (partial_.missing > 0) {
    if (byte >= partial_.low && byte <= partial_.high) {
      partial_.code = (partial_.code << 6) | (byte & 0x3F);
      partial_.low = 0x80;
      partial_.high = 0xBF;
      if (--partial_.missing == 0) TakeCharacter(partial_.code);
      return;
    }
    // The byte that broke the character may begin the next one.
    EndBrokenCharacter();
  }
  if (byte < 0x80) {
    TakeCharacter(byte);
    return;
  }
  for (const auto& lead : kLeadBytes) {
    if (byte >= lead.first && byte <= lead.last) {
      partial_ = {static_cast<char32_t>(byte & (0x3F >> lead.continuations)), lead.continuations, lead.low,
                  lead.high};
      return;
    }
  }
  Refuse();
}

// A character whose bytes stopped before its last one is refused.
void Terminal::EndBrokenCharacter() {
  if (partial_.missing == 0) return;
  partial_ = {};
  Refuse();
}

void Terminal::TakeFunctionKey(int code) {
  // Keys typed while the notice hides the screen are dropped.
  if (!fits_) return;
  if (code == KEY_ENTER) keys_.emplace_back("\r");
  if (code == KEY_BACKSPACE) keys_.emplace_back("\b");
  for (const auto& entry : kExtendedKeys)
    if (entry.key == code) keys_.push_back(ExtendedKey(entry.scan));
}

void Terminal::TakeCharacter(char32_t ch) {
  if (!fits_) return;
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
  const auto byte = UnicodeToCp437(ch);
  if (!byte) {
    Refuse();
    return;
  }
  keys_.emplace_back(1, static_cast<char>(*byte));
}

void Terminal::Refuse() {
  if (!fits_) return;
  speaker_ != nullptr ? speaker_->Beep() : Bell();
}

void Terminal::Bell() {
  if (started_) beep();
}

void Terminal::SetSpeaker(Speaker* speaker) { speaker_ = speaker; }

}  // namespace quaymark
