// What the terminal's own files share, and nothing else includes.
//
// Terminfo strings the program sends itself (cursor moves, attributes, the
// changed cells of a frame) are collected in one buffer by the Emit
// functions and written by Send, after ncurses has flushed its own output,
// so that the two never interleave. Signal handlers write each signal's
// number to a pipe, which the key waits poll beside standard input.
#pragma once

#include <string>
#include <string_view>

namespace quaymark::terminal_internal {

inline constexpr const char* kNeedsTerminal = "Quaymark needs a terminal";

// The end of the signal pipe that is read; -1 while the terminal is not taken.
int SignalPipe();

// A string capability, or null when the terminal lacks it.
const char* Capability(const char* name);
// Collects `sequence` as tputs pads it; nothing for null.
void Emit(const char* sequence);
// Collects `text` as it is.
void EmitText(std::string_view text);
// Collects the setting of the scrolling region to rows `top` to `bottom`
// (counted from 0), when the terminal has one.
void EmitScrollRegion(int top, int bottom);
// Collects what sets the attributes and colour pair of the cells written next.
void EmitStyle(unsigned attributes, short pair);
// The shortest move the terminal offers to (row, column), counted from 0,
// from (from_row, from_column); from_row -1 when the cursor is not known.
std::string CursorMove(int from_row, int from_column, int row, int column);
// Writes what was collected; ncurses' own output must be flushed before.
void Send();

// Tells ncurses the key sequences terminals send beside their terminfo's.
void DefineCommonKeys();

}  // namespace quaymark::terminal_internal
