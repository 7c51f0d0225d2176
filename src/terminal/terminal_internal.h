// What the terminal's own files share, and nothing else includes.
#pragma once

#include <chrono>

namespace quaymark::terminal_internal {

inline constexpr const char* kNeedsTerminal = "Quaymark needs a terminal";

// The wait for the rest of an escape sequence: ESCDELAY in milliseconds,
// as ncurses reads it, else 25.
std::chrono::milliseconds EscapeDelay();

}  // namespace quaymark::terminal_internal
