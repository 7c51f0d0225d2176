// UTF-8 as the tests read and write it: the terminals' cells, the stored
// screens and the captures of the emulators.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quaymark::e2e {

// Appends `code` to `out` in UTF-8.
void AppendUtf8(std::string& out, char32_t code);

// Decodes one character at `at` and moves past it; U+FFFD for a byte that
// begins none or a character cut short.
char32_t NextCharacter(std::string_view text, std::size_t& at);

// `text` in UTF-8, and back.
std::string ToUtf8(std::u32string_view text);
std::u32string FromUtf8(std::string_view text);

}  // namespace quaymark::e2e
