// The program-wide values in one struct, passed by reference to every part
// that reads them: what start-up fixes once and the menu's own state. What
// a transfer tells the menu is its return (state/transfer_result.h).
#pragma once

#include <array>
#include <string>
#include <vector>

#include "console/screen.h"

namespace quaymark {

// The five lines of the settings file, in file order.
struct Settings {
  std::string VideoKind;
  std::string DefaultPort;
  std::string DefaultSpeed;
  std::string SoundChoice;
  std::string AutoQuitChoice;
};

// The highlighted item (1 to 7) and the colours each item is drawn in.
struct MenuState {
  int MenuSelection = 1;
  std::array<ColourPair, 7> MenuItemColours{};
  // The note row's line (code page 437) while the menu waits: a transfer's
  // result, or a problem found at the start; empty for none.
  std::string note;
};

struct ProgramState {
  // Fixed at start-up.
  // Directory of the program's files: empty, or ending in "/".
  std::string ConfigDir;
  // The directory the program was started in, as the system gave it.
  std::string StartPath;
  quaymark::Settings Settings;
  bool SoundOn = false;
  std::string ActivePort;
  std::string ActiveSpeed;
  // The devices ports.cfg names for COM1 to COM8 (index 0 to 7), in code
  // page 437 as commands are built; empty where none is named.
  std::array<std::string, 8> port_devices;
  // In a run started by a terminal program for its transfers (--line):
  // the line's device (code page 437), which stands for the active port's,
  // its speed, which stands for the active speed (empty when it cannot be
  // told), and the names it was given, offered at the File # prompts; all
  // empty in an ordinary run.
  std::string line_device;
  std::string line_speed;
  std::vector<std::string> line_names;
  std::string VideoName = "Monochrome";
  // The colour roles, monochrome until a colour file replaces them.
  ColourPair BackdropColours{0, 7};
  ColourPair FrameColours{15, 0};
  ColourPair TextColours{7, 0};
  ColourPair HighlightColours{0, 7};

  MenuState menu;
};

// Sets the menu's item colours: HighlightColours for the selected item,
// TextColours for the others.
void UpdateMenuItemColours(ProgramState& state);

}  // namespace quaymark
