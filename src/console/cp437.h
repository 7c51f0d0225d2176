// Code page 437: the PC's character set. Every byte 0 to 255 has one
// Unicode character and back, control bytes included (1 is U+263A), so a
// byte read from a file always shows as a glyph and never as a control code.
// Byte 0 maps to U+0000, which the renderer shows as a blank.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quaymark {

char32_t Cp437ToUnicode(std::uint8_t byte);

// The byte for a Unicode character, or nothing when code page 437 lacks it.
std::optional<std::uint8_t> UnicodeToCp437(char32_t ch);

// Whether a character may stand in typed text: every byte but the
// pictures of the control codes (below 32, and 127), which in a line that
// reaches the shell or the line editor would act as line feed, Enter,
// Backspace or Esc. Typed keys and recalled text pass the same test.
bool IsTypable(std::uint8_t byte);
// Whether every byte of `text` is typable.
bool IsTypableText(std::string_view text);

// Appends the UTF-8 bytes of one Unicode character.
void AppendUtf8(std::string& out, char32_t ch);

// Whole texts: code page 437 bytes to UTF-8, and UTF-8 to code page 437
// with '?' for characters the code page lacks (for tests and documents).
std::string Cp437ToUtf8(std::string_view bytes);
std::string Utf8ToCp437(std::string_view utf8);

}  // namespace quaymark
