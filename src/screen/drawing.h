// The code page 437 line-drawing characters of the main screen, the menu box
// and the pick list, runs of them as texts, and the placed write every
// drawing step is made of.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/screen.h"

namespace quaymark::glyph {

// Double lines: the menu box and the pick list.
inline constexpr std::uint8_t kDoubleTopLeft = 201, kDoubleTopRight = 187, kDoubleBottomLeft = 200,
                              kDoubleBottomRight = 188, kDoubleHorizontal = 205, kDoubleVertical = 186;

// The main screen's frame: double across, single down.
inline constexpr std::uint8_t kFrameTopLeft = 213, kFrameTopRight = 184, kFrameBottomLeft = 212,
                              kFrameBottomRight = 190, kTeeRight = 195, kTeeLeft = 180, kSingleHorizontal = 196,
                              kSingleVertical = 179;

// Single lines: the entry box of the install and modify dialogues.
inline constexpr std::uint8_t kSingleTopLeft = 218, kSingleTopRight = 191, kSingleBottomLeft = 192,
                              kSingleBottomRight = 217;

// `count` copies of one character.
inline std::string Run(std::uint8_t glyph, int count = 1) { return std::string(count, static_cast<char>(glyph)); }

}  // namespace quaymark::glyph

namespace quaymark {

// Code page 437's dark shade block: runs of it in the backdrop colours are
// how every dialogue removes what it drew.
inline constexpr std::uint8_t kBackdropGlyph = 178;

// Writes `text` and a line end at row, column.
inline void WriteLineAt(Screen& screen, int row, int column, std::string_view text) {
  screen.Locate(row, column);
  screen.PrintLine(text);
}

}  // namespace quaymark
