#include "startup/startup.h"

#include <algorithm>

#include "console/failure.h"
#include "console/system_text.h"
#include "console/text.h"
#include "startup/colour_file.h"
#include "startup/ports_file.h"
#include "state/working_dirs.h"

namespace quaymark {

std::string ConfigDirFrom(System& system) {
  std::string directory = system.GetEnv("QUAYMARK");
  if (!directory.empty() && directory.back() != '/') directory += '/';
  return directory;
}

std::string ConfigDirShown(System& system, const std::string& config_dir) {
  if (config_dir.starts_with('/')) return config_dir;
  const auto current = system.CurrentDir();
  if (!current) return config_dir.empty() ? "./" : config_dir;
  std::string directory = *current;
  if (!directory.ends_with('/')) directory += '/';
  return directory + config_dir;
}

namespace {

void SetMonochromeRoles(ProgramState& state) {
  state.VideoName = "Monochrome";
  state.BackdropColours = {0, 7};
  state.FrameColours = {15, 0};
  state.TextColours = {7, 0};
  state.HighlightColours = {0, 7};
}

}  // namespace

void TakeLine(System& system, ProgramState& state, const std::string& device, const std::string& speed,
              const std::vector<std::string>& names) {
  const SystemEncoding encoding(system.LocaleCodeset());
  state.line_device = encoding.Shown(device);
  state.line_speed = speed;
  constexpr std::string_view kPlain = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-+:@,=%";
  for (const std::string& name : names) {
    const auto cp437 = encoding.ToCp437(name);
    // A control code could not have been typed, and is no name to offer.
    const auto control = [](char ch) { return static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F; };
    if (!cp437 || cp437->empty() || std::any_of(cp437->begin(), cp437->end(), control)) continue;
    const bool plain = std::all_of(cp437->begin(), cp437->end(), [&](char ch) {
      return kPlain.find(ch) != std::string_view::npos || static_cast<unsigned char>(ch) >= 0x80;
    });
    if (plain) {
      state.line_names.push_back(*cp437);
    } else if (cp437->find('"') == std::string::npos) {
      state.line_names.push_back('"' + *cp437 + '"');
    }
  }
}

void StartUp(Console& console, ProgramState& state, const std::string& parameter_text) {
  state.ConfigDir = ConfigDirFrom(console.system);
  InOperation("start directory", [&] { CaptureStartDir(console, state); });

  if (ToUpper(parameter_text) == "/C") {
    console.screen.Clear();
    InOperation("configuration", [&] { ConfigDialogue(console, state); });
    // The last question and its answer stay on the screen.
    throw ProgramExit{0};
  }

  ReadSettings(console, state);
  const std::string requested =
      parameter_text.empty() ? state.Settings.DefaultPort + " " + state.Settings.DefaultSpeed : parameter_text;
  const auto active = PortAndSpeedFrom(requested);
  // The screen shows what was typed, not the defaults put in its place.
  if (!active) BadParametersExit(console, parameter_text);
  state.ActivePort = active->ActivePort;
  state.ActiveSpeed = active->ActiveSpeed;
  // The terminal program has set the line: %s, which templates give to
  // stty, is the speed it runs at.
  if (!state.line_speed.empty()) state.ActiveSpeed = state.line_speed;
  ReadPortsFile(console, state);

  SetMonochromeRoles(state);
  if (state.Settings.VideoKind == "C") {
    state.VideoName = "Color";
    ReadColourFile(console, state);
  }

  state.menu.MenuSelection = 1;
  UpdateMenuItemColours(state);
}

}  // namespace quaymark
