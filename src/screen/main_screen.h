// The framed working screen: title bar, backdrop, separator, status line.
#pragma once

#include <string>

#include "console/console.h"
#include "state/program_state.h"

namespace quaymark {

// The title on row 1 of the main screen, between its "[" and "]".
inline constexpr std::string_view kBannerText = "Quaymark v2.00 - Protocol Transfer Menu";

// " Communication Port: COM1  Speed: 2400 Baud  Video: Color", padded and
// cut to 78 characters.
std::string StatusLine(const ProgramState& state);

// Paints rows 1 to 22; leaves the cursor at row 22, column 1 and the frame
// colours in force.
void DrawMainScreen(Console& console, const ProgramState& state);

}  // namespace quaymark
