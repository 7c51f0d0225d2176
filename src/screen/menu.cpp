// The seven menu items are a table: label, row in the box, the two hot keys
// (upper and lower case) and the action: a transfer in one direction, whose
// result the after-transfer step acts on, or another of MenuActions. The
// actions themselves come from the program's entry, so the menu calls
// transfers, dialogues and the exits without depending on them.
//
// The end of a transfer is the menu's alone: the transfer returns what
// happened, and the menu repaints, shows the result on the note row or
// ends the program.
//
// Keys are tested through KeyCodes: the arrows, Enter and F3 by the codes
// of their first and last characters, Esc and the hot keys by the first
// alone. F3 repeats the last transfer, as the DOS command line's F3
// repeats the last command.
#include "screen/menu.h"

#include <optional>
#include <string_view>

#include "console/failure.h"
#include "console/keyboard.h"
#include "console/text.h"
#include "screen/drawing.h"
#include "screen/main_screen.h"

namespace quaymark {

namespace {

using glyph::Run;

using Action = std::function<void()> MenuActions::*;

struct MenuItem {
  std::string_view label;
  int row;
  char upper_key;
  char lower_key;
  std::optional<TemplateField> transfer;  // else `action`
  Action action;
};

constexpr std::array<MenuItem, 7> kMenuItems = {{
    {" Send File(s)", 6, 'S', 's', TemplateField::kUploadCommand, nullptr},
    {" Receive File(s)", 7, 'R', 'r', TemplateField::kDownloadCommand, nullptr},
    {" Install Protocols", 8, 'I', 'i', std::nullopt, &MenuActions::InstallProtocol},
    {" Modify Protocols", 9, 'M', 'm', std::nullopt, &MenuActions::ModifyProtocol},
    {" Delete Protocols", 10, 'D', 'd', std::nullopt, &MenuActions::DeleteProtocol},
    {" Exit to DOS", 11, 'E', 'e', std::nullopt, &MenuActions::ExitToDos},
    {" Quit", 12, 'Q', 'q', std::nullopt, &MenuActions::ClosingExit},
}};

constexpr int kItemCount = static_cast<int>(kMenuItems.size());

// The box spans columns 30 to 50 and rows 5 to 13; the labels fill its
// inside, columns 31 to 49, exactly.
constexpr int kBoxLeft = 30, kBoxRight = 50, kBoxTop = 5, kBoxBottom = 13;
constexpr int kLabelColumn = kBoxLeft + 1;
constexpr int kLabelWidth = kBoxRight - kBoxLeft - 1;

// The result line on row `row` of the cleared screen, in the text colours,
// the cursor at the start of the row below it: what the transfer did stays
// on the terminal when the program ends.
void ResultAfterClear(Console& console, const ProgramState& state, const TransferResult& result, int row) {
  Screen& screen = console.screen;
  screen.Clear();
  if (result.note.empty()) return;
  screen.SetColours(state.TextColours);
  screen.Locate(row, 1);
  screen.Print(NoteText(result.note));
  screen.SetColours(7, 0);
  screen.Locate(row + 1, 1);
}

// What follows a transfer. Left in the list, only the labels are written
// again, and a note the transfer gave (nothing to repeat) goes on the note
// row. A protocol chosen: the main screen is painted anew; and when its
// command ran, the answer "Y" ends the program on a cleared screen with the
// result on row 1, the automatic quit with the result on row 23 and the
// closing line below it, and otherwise the note row tells how it went. A
// transfer stopped before its command ran ends nothing.
void AfterTransfer(Console& console, ProgramState& state, const MenuActions& actions, const TransferResult& result) {
  if (!result.chosen) {
    state.menu.note = result.note;
    return;
  }
  if (result.ran && result.QuitAnswer == "Y") {
    ResultAfterClear(console, state, result, 1);
    throw ProgramExit{0};
  }
  DrawMainScreen(console, state);
  DrawMenuBox(console, state);
  if (!result.ran) return;
  if (state.Settings.AutoQuitChoice == "Y") {
    ResultAfterClear(console, state, result, kNoteRow);
    actions.ClosingExit();
  }
  state.menu.note = result.note;
}

void SelectAndActivate(Console& console, ProgramState& state, const MenuActions& actions, int item) {
  state.menu.MenuSelection = item;
  UpdateMenuItemColours(state);
  DrawMenuItems(console, state);
  ActivateMenuItem(console, state, actions);
}

// One key, handled completely; a key that matches no test is dropped.
void HandleMenuKey(Console& console, ProgramState& state, const MenuActions& actions, const std::string& key) {
  const KeyCodes codes = CodesOf(key);
  if (codes.IsExtended(scan::kUp)) return MenuUp(console, state);
  if (codes.IsExtended(scan::kDown)) return MenuDown(console, state);
  if (codes.IsExtended(scan::kF3)) return RepeatLastTransfer(console, state, actions);
  if (codes.Is(kEnterCode)) return ActivateMenuItem(console, state, actions);
  if (codes.first == kEscCode) return actions.ClosingExit();
  for (int item = 1; item <= kItemCount; ++item) {
    const MenuItem& entry = kMenuItems[item - 1];
    if (codes.first == entry.upper_key || codes.first == entry.lower_key)
      return SelectAndActivate(console, state, actions, item);
  }
}

}  // namespace

void KeyClick(Console& console, const ProgramState& state) {
  if (state.SoundOn) console.speaker.Tone(kKeyClickHertz, kKeyClickTicks);
}

void ActivationTone(Console& console, const ProgramState& state) {
  if (state.SoundOn) console.speaker.Tone(kActivationToneHertz, kActivationToneTicks);
}

std::string ReadMenuKey(Console& console) {
  std::string key;
  console.screen.ShowCursor(false);
  while (key.empty()) key = console.keys.ReadKey();
  console.screen.ShowCursor(true);
  return key;
}

void DrawMenuBox(Console& console, const ProgramState& state) {
  Screen& screen = console.screen;
  screen.SetColours(state.FrameColours);
  const int inside = kBoxRight - kBoxLeft - 1;
  WriteLineAt(screen, kBoxTop, kBoxLeft,
              Run(glyph::kDoubleTopLeft) + Run(glyph::kDoubleHorizontal, inside) + Run(glyph::kDoubleTopRight));
  WriteLineAt(screen, kBoxTop, kBoxLeft + 2, "[ Choose Action ]");
  for (int row = kBoxTop + 1; row < kBoxBottom; ++row) {
    screen.Locate(row, kBoxLeft);
    screen.Print(Run(glyph::kDoubleVertical));
    screen.Locate(row, kBoxRight);
    screen.Print(Run(glyph::kDoubleVertical));
  }
  WriteLineAt(screen, kBoxBottom, kBoxLeft,
              Run(glyph::kDoubleBottomLeft) + Run(glyph::kDoubleHorizontal, inside) + Run(glyph::kDoubleBottomRight));
}

void DrawMenuItems(Console& console, const ProgramState& state) {
  Screen& screen = console.screen;
  for (int item = 1; item <= kItemCount; ++item) {
    const MenuItem& entry = kMenuItems[item - 1];
    screen.Locate(entry.row, kLabelColumn);
    screen.SetColours(state.menu.MenuItemColours[item - 1]);
    screen.PrintLine(FitTo(entry.label, kLabelWidth));
  }
}

void MenuUp(Console& console, ProgramState& state) {
  KeyClick(console, state);
  if (--state.menu.MenuSelection == 0) state.menu.MenuSelection = kItemCount;
  UpdateMenuItemColours(state);
  DrawMenuItems(console, state);
}

void MenuDown(Console& console, ProgramState& state) {
  KeyClick(console, state);
  if (++state.menu.MenuSelection > kItemCount) state.menu.MenuSelection = 1;
  UpdateMenuItemColours(state);
  DrawMenuItems(console, state);
}

namespace {

// An action as every one runs: the note row cleared and the tone first,
// the note and the labels after it, which leave the cursor and the colours
// where the menu leaves them.
template <typename Body>
void RunAction(Console& console, ProgramState& state, Body&& body) {
  ClearNote(console, state);
  ActivationTone(console, state);
  body();
  DrawNote(console, state);
  DrawMenuItems(console, state);
}

}  // namespace

void ActivateMenuItem(Console& console, ProgramState& state, const MenuActions& actions) {
  const MenuItem& item = kMenuItems[state.menu.MenuSelection - 1];
  RunAction(console, state, [&] {
    if (item.transfer) {
      AfterTransfer(console, state, actions, actions.RunTransfer(*item.transfer));
    } else {
      (actions.*item.action)();
    }
  });
}

void RepeatLastTransfer(Console& console, ProgramState& state, const MenuActions& actions) {
  RunAction(console, state, [&] { AfterTransfer(console, state, actions, actions.RepeatTransfer()); });
}

void MenuLoop(Console& console, ProgramState& state, const MenuActions& actions) {
  if (!state.menu.note.empty()) {
    DrawNote(console, state);
    DrawMenuItems(console, state);
  }
  for (;;) {
    HandleMenuKey(console, state, actions, ReadMenuKey(console));
  }
}

void ExitToDos(Console& console, ProgramState& state) {
  Screen& screen = console.screen;
  screen.Locate(24, 1);
  console.shell.Interactive();
  screen.SetColours(7, 0);
  screen.Clear();
  DrawMainScreen(console, state);
  DrawMenuBox(console, state);
}

}  // namespace quaymark
