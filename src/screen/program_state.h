// The program-wide values: set once at start-up (or by the action that owns
// them) and passed by reference to every part that reads them.
#pragma once

#include <array>
#include <cstdint>
#include <string>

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

struct ProgramState {
  // Directory of the program's files: empty, or ending in "/".
  std::string ConfigDir;
  // The directory the program was started in.
  std::string StartPath;

  quaymark::Settings Settings;
  bool SoundOn = false;
  std::string ActivePort;
  std::string ActiveSpeed;
  std::string VideoName = "Monochrome";

  // The colour roles, monochrome until a colour file replaces them.
  ColourPair BackdropColours{0, 7};
  ColourPair FrameColours{15, 0};
  ColourPair TextColours{7, 0};
  ColourPair HighlightColours{0, 7};

  int MenuSelection = 1;
  std::array<ColourPair, 7> MenuItemColours{};

  // Set by a transfer in which a protocol was chosen; cleared by the menu.
  bool TransferDone = false;
  std::string QuitAnswer;
};

// Code page 437's dark shade block: runs of it in the backdrop colours are
// how every dialogue removes what it drew.
inline constexpr std::uint8_t kBackdropGlyph = 178;

}  // namespace quaymark
