// The framed working screen: title bar, backdrop, separator, status line.
#pragma once

#include <string>
#include <string_view>

#include "console/console.h"
#include "state/program_state.h"

namespace quaymark {

// The title on row 1 of the main screen, between its "[" and "]".
inline constexpr std::string_view kBannerText = "Quaymark v2.00 - Protocol Transfer Menu";

// Where the status line, row 21, shows the date (columns from 1).
inline constexpr int kStatusRow = 21;
inline constexpr int kDateColumn = 69;
inline constexpr std::size_t kDateWidth = 10;

// " Communication Port: COM1  Speed: 2400 Baud  Video: Color", padded and
// cut to 78 characters.
std::string StatusLine(const ProgramState& state);

// Row 23, under the frame, is the note row: the DOS program left it blank
// while the menu waited; here it keeps the menu's Note.
inline constexpr int kNoteRow = 23;
inline constexpr std::size_t kNoteWidth = 78;

// `text` as the note row shows it: cut to 78 columns, ending in "..." when
// it was longer.
std::string NoteText(std::string_view text);
// Blanks the note row in light grey on black, as the clearing of the
// screen leaves it, and writes `text` there (cut as NoteText cuts it) in
// the text colours.
void ShowNoteRow(Console& console, const ProgramState& state, std::string_view text);
// Shows the menu's Note on the note row; nothing when it is empty.
void DrawNote(Console& console, const ProgramState& state);
// Forgets the Note and blanks the note row, in light grey on black as the
// clearing of the screen leaves it.
void ClearNote(Console& console, ProgramState& state);

// Paints rows 1 to 22; leaves the cursor at row 22, column 1 and the frame
// colours in force.
void DrawMainScreen(Console& console, const ProgramState& state);

}  // namespace quaymark
