// The main screen is drawn top to bottom in fixed pieces, each at a placed
// cursor: the title bar of row 1, the backdrop field of rows 2 to 19 between
// single side lines, the separator of row 20, the status row 21 and the
// bottom line of row 22. Rows 23 and 24 keep the blanks of the clearing,
// but for the note the menu shows on row 23; row 25 is outside the text
// window and never touched.
#include "screen/main_screen.h"

#include <array>

#include "console/text.h"
#include "screen/drawing.h"

namespace quaymark {

namespace {

using glyph::Run;

constexpr int kWidth = Screen::kColumns;
constexpr int kInside = kWidth - 2;

// Rows 2 to 22: a left edge, 78 fill characters, a right edge.
struct FrameRows {
  int first;
  int last;
  std::uint8_t left;
  std::uint8_t fill;
  std::uint8_t right;
};

constexpr std::array<FrameRows, 4> kFrameRows = {{
    {2, 19, glyph::kSingleVertical, kBackdropGlyph, glyph::kSingleVertical},
    {20, 20, glyph::kTeeRight, glyph::kSingleHorizontal, glyph::kTeeLeft},
    {kStatusRow, kStatusRow, glyph::kSingleVertical, ' ', glyph::kSingleVertical},
    {22, 22, glyph::kFrameBottomLeft, glyph::kDoubleHorizontal, glyph::kFrameBottomRight},
}};

}  // namespace

std::string StatusLine(const ProgramState& state) {
  return FitTo(" Communication Port: COM" + state.ActivePort + "  Speed: " + state.ActiveSpeed + " Baud" +
                   "  Video: " + state.VideoName,
               kInside);
}

std::string NoteText(std::string_view text) {
  constexpr std::string_view kCut = "...";
  if (text.size() <= kNoteWidth) return std::string(text);
  return std::string(text.substr(0, kNoteWidth - kCut.size())) + std::string(kCut);
}

void ShowNoteRow(Console& console, const ProgramState& state, std::string_view text) {
  Screen& screen = console.screen;
  screen.SetColours(7, 0);
  screen.Locate(kNoteRow, 1);
  screen.Print(std::string(kNoteWidth, ' '));
  if (text.empty()) return;
  screen.SetColours(state.TextColours);
  screen.Locate(kNoteRow, 1);
  screen.Print(NoteText(text));
}

void DrawNote(Console& console, const ProgramState& state) {
  if (!state.menu.note.empty()) ShowNoteRow(console, state, state.menu.note);
}

void ClearNote(Console& console, ProgramState& state) {
  if (state.menu.note.empty()) return;
  state.menu.note.clear();
  ShowNoteRow(console, state, "");
}

void DrawMainScreen(Console& console, const ProgramState& state) {
  Screen& screen = console.screen;
  screen.Clear();
  screen.SetColours(state.BackdropColours);

  // The title's "]" closes the "[" of column 19; the title spans 20 to 61.
  WriteLineAt(screen, 1, 1, Run(glyph::kFrameTopLeft) + Run(glyph::kDoubleHorizontal, 17) + "[");
  WriteLineAt(screen, 1, 20, " " + std::string(kBannerText) + " ]");
  WriteLineAt(screen, 1, 62, Run(glyph::kDoubleHorizontal, 18) + Run(glyph::kFrameTopRight));

  for (const FrameRows& rows : kFrameRows)
    for (int row = rows.first; row <= rows.last; ++row)
      WriteLineAt(screen, row, 1, Run(rows.left) + Run(rows.fill, kInside) + Run(rows.right));

  screen.SetColours(state.FrameColours);
  WriteLineAt(screen, kStatusRow, 2, StatusLine(state));
  // The date overwrites the status text; cut so it never reaches column 79.
  WriteLineAt(screen, kStatusRow, kDateColumn, FitTo(console.system.Today(), kDateWidth));
}

}  // namespace quaymark
