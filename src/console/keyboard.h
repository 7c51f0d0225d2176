// Keys as PC key texts: an ordinary key is one code page 437 character (13
// Enter, 27 Esc, 8 Backspace, 9 Tab); an extended key is code 0 followed by
// its scan code.
#pragma once

#include <chrono>
#include <string>

namespace quaymark {

namespace scan {
inline constexpr char kHome = 71, kUp = 72, kPageUp = 73, kLeft = 75, kRight = 77,
                      kEnd = 79, kDown = 80, kPageDown = 81, kInsert = 82, kDelete = 83,
                      kF1 = 59, kF10 = 68;
inline constexpr unsigned char kF11 = 133, kF12 = 134;
}  // namespace scan

inline constexpr unsigned char kBackspaceCode = 8, kTabCode = 9, kEnterCode = 13, kEscCode = 27;

// What a key is tested by: the code of its first character and of its last
// (for an extended key, 0 and the scan code; for an ordinary key, both the
// same character).
struct KeyCodes {
  unsigned char first = 0;
  unsigned char last = 0;
  // The first and the last character are `code`, as in the single key.
  bool Is(unsigned char code) const { return first == code && last == code; }
  bool IsExtended(unsigned char scan_code) const { return first == 0 && last == scan_code; }
  // Code 0 and a scan code: any extended key.
  bool IsExtended() const { return first == 0 && last != 0; }
};

inline KeyCodes CodesOf(const std::string& key) {
  if (key.empty()) return {};
  return {static_cast<unsigned char>(key.front()), static_cast<unsigned char>(key.back())};
}

inline std::string ExtendedKey(unsigned char scan_code) {
  return std::string{'\0', static_cast<char>(scan_code)};
}

class Keyboard {
 public:
  virtual ~Keyboard() = default;

  // Waits for one key, without echo, and returns its key text. The screen is
  // brought up to date before the wait: a key already typed is returned
  // first, so that typing ahead costs no frames.
  virtual std::string ReadKey() = 0;

  // Waits up to `limit` for a key and tells whether one is there; the key
  // stays unread.
  virtual bool WaitForKey(std::chrono::milliseconds limit) = 0;

  // For long work between waits: acts at once on a signal that came to end
  // the program (it ends it), without waiting and without touching the
  // screen. A keyboard that sees no signals has none to act on.
  virtual void CheckSignals() {}
};

}  // namespace quaymark
