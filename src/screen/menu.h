// The seven-item main menu: the program's main loop.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "console/console.h"
#include "records/protocol_table.h"
#include "state/program_state.h"
#include "state/transfer_result.h"

namespace quaymark {

// The tones of the menu and the pick list (hertz, clock ticks).
inline constexpr double kKeyClickHertz = 32763, kKeyClickTicks = 0.5;
inline constexpr double kActivationToneHertz = 550, kActivationToneTicks = 0.5;

// Sounds the KeyClick or the ActivationTone when sound is on.
void KeyClick(Console& console, const ProgramState& state);
void ActivationTone(Console& console, const ProgramState& state);

// The next key of the menu or a list, the cursor hidden while it waits.
std::string ReadMenuKey(Console& console);

// The actions of the seven items, filled by the program's entry.
struct MenuActions {
  // Items 1 and 2: a transfer with the UploadCommand or the DownloadCommand,
  // which tells what happened; the menu acts on that.
  std::function<TransferResult(TemplateField)> RunTransfer;
  // F3: the last transfer again, which tells as a transfer does; the menu
  // acts on that the same way.
  std::function<TransferResult()> RepeatTransfer;
  // Items 3 to 7.
  std::function<void()> InstallProtocol, ModifyProtocol, DeleteProtocol, ExitToDos, ClosingExit;
};

void DrawMenuBox(Console& console, const ProgramState& state);
void DrawMenuItems(Console& console, const ProgramState& state);
void MenuUp(Console& console, ProgramState& state);
void MenuDown(Console& console, ProgramState& state);
void ActivateMenuItem(Console& console, ProgramState& state, const MenuActions& actions);
// F3: repeats the last transfer, the highlight where it is.
void RepeatLastTransfer(Console& console, ProgramState& state, const MenuActions& actions);

// The key loop; returns only by an exception that ends the program.
[[noreturn]] void MenuLoop(Console& console, ProgramState& state, const MenuActions& actions);

// Item 6: an interactive shell at row 24, then the screen painted anew.
void ExitToDos(Console& console, ProgramState& state);

}  // namespace quaymark
