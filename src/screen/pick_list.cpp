// The pick list is 25 columns wide, from its left edge L to L + 24: a top
// line with the title, one row per entry and a bottom line, all framed in
// double lines. Entry i is record i of the table; at most 12 are listed and
// the list is centred on row 8 or 9. Every drawing reads the names from the
// table again, so nothing of the file is kept between keys.
//
// A damaged table may end in part of a record, so its count has a fraction.
// The whole records are listed and the partial one after them is not; a
// table holding only part of its first record still lists that one entry,
// its missing bytes read as NUL by the table. Up on entry 1 goes to the last
// listed entry, as Down after it goes to entry 1. So only records that exist
// at least in part are read, and every write stays inside the frame.
#include "screen/pick_list.h"

#include <algorithm>

#include "console/failure.h"
#include "console/text.h"
#include "screen/drawing.h"
#include "screen/menu.h"
#include "screen/notice.h"
#include "state/working_dirs.h"

namespace quaymark {

namespace {

using glyph::Run;

constexpr int kMiddleRow = 8;
constexpr int kInside = 23;
constexpr int kWidth = kInside + 2;
// The title follows two frame characters inside the top line.
constexpr std::size_t kTitleWidth = kInside - 2;

std::string EntryText(const ProtocolRecord& record) { return FitTo(" " + record.Name, kInside); }

void DrawPickList(Screen& screen, const ProgramState& state, ProtocolTable& table, std::string_view title,
                  const PickList& list, int current) {
  screen.SetColours(state.FrameColours);
  WriteLineAt(screen, list.PickListTop, list.PickListLeft,
              Run(glyph::kDoubleTopLeft) + Run(glyph::kDoubleHorizontal, 2) +
                  FitTo(title, kTitleWidth, static_cast<char>(glyph::kDoubleHorizontal)) + Run(glyph::kDoubleTopRight));

  for (int entry = 1; entry <= list.count; ++entry) {
    const std::string text = EntryText(table.ReadProtocolRecord(entry));
    screen.Locate(list.PickListTop + entry, list.PickListLeft);
    screen.SetColours(state.FrameColours);
    screen.Print(Run(glyph::kDoubleVertical));
    screen.SetColours(state.TextColours);
    screen.Print(text);
    screen.SetColours(state.FrameColours);
    screen.PrintLine(Run(glyph::kDoubleVertical));
  }

  screen.SetColours(state.FrameColours);
  WriteLineAt(screen, list.PickListTop + list.count + 1, list.PickListLeft,
              Run(glyph::kDoubleBottomLeft) + Run(glyph::kDoubleHorizontal, kInside) + Run(glyph::kDoubleBottomRight));

  if (list.count == 0) return;
  screen.Locate(list.PickListTop + current, list.PickListLeft + 1);
  screen.SetColours(state.HighlightColours);
  screen.Print(EntryText(table.ReadProtocolRecord(current)));
}

}  // namespace

PickList PickListGeometry(double record_count, int left) {
  int count = 0;
  if (record_count >= kPickListEntries) {
    count = kPickListEntries;
  } else if (record_count > 0) {
    count = std::max(1, static_cast<int>(record_count));
  }
  return {left, count, kMiddleRow - count / 2};
}

PickResult PickProtocol(Console& console, const ProgramState& state, ProtocolTable& table, std::string_view title,
                        int left) {
  const PickList list = PickListGeometry(table.RecordCount(), left);
  const int last = std::max(list.count, 1);
  int current = 1;
  for (;;) {
    DrawPickList(console.screen, state, table, title, list, current);
    const KeyCodes codes = CodesOf(ReadMenuKey(console));
    if (codes.IsExtended(scan::kUp)) {
      KeyClick(console, state);
      if (--current < 1) current = last;
    } else if (codes.IsExtended(scan::kDown)) {
      KeyClick(console, state);
      if (++current > last) current = 1;
    } else if (codes.Is(kEnterCode) && list.count > 0) {
      return {list, current};
    } else if (codes.Is(kEscCode)) {
      return {list, std::nullopt};
    }
  }
}

void ErasePickList(Console& console, const ProgramState& state, const PickList& list) {
  Screen& screen = console.screen;
  screen.SetColours(state.BackdropColours);
  for (int row = list.PickListTop; row <= list.PickListTop + list.count + 1; ++row)
    WriteLineAt(screen, row, list.PickListLeft, Run(kBackdropGlyph, kWidth));
}

void EndPickListDialogue(Console& console, const ProgramState& state, const PickList& list, ProtocolTable& table) {
  ErasePickList(console, state, list);
  console.screen.SetColours(7, 0);
  RestoreStartDir(console, state);
  table.CloseProtocolTable();
}

void NoProtocolsInstalled(Console& console) {
  WriteLineAt(console.screen, 18, 5, "No protocols installed. Consult Documentation." + std::string(kPressAKey));
  console.keys.ReadKey();
  throw ProgramExit{0};
}

}  // namespace quaymark
