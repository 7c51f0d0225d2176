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

inline std::string ExtendedKey(unsigned char scan_code) {
  return std::string{'\0', static_cast<char>(scan_code)};
}

class Keyboard {
 public:
  virtual ~Keyboard() = default;

  // Waits for one key, without echo, and returns its key text. The screen is
  // brought up to date first.
  virtual std::string ReadKey() = 0;

  // Waits up to `limit` for a key and tells whether one is there; the key
  // stays unread.
  virtual bool WaitForKey(std::chrono::milliseconds limit) = 0;
};

}  // namespace quaymark
