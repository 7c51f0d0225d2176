// For the tests of start-up: a real temporary directory removed with
// everything in it when the test ends (support/temp_dir.h), the settings as
// a list, and the exit status a piece of code ends the program with.
#pragma once

#include <string>
#include <vector>

#include "console/failure.h"
#include "state/program_state.h"
#include "support/temp_dir.h"

namespace quaymark::testing {

// The five settings in file order, for comparing them whole.
inline std::vector<std::string> SettingsValues(const Settings& settings) {
  return {settings.VideoKind, settings.DefaultPort, settings.DefaultSpeed, settings.SoundChoice,
          settings.AutoQuitChoice};
}

// The status of the ProgramExit that `body` throws, or -1 when it returns.
template <typename Body>
int ExitStatusOf(Body&& body) {
  try {
    body();
  } catch (const ProgramExit& exit) {
    return exit.status;
  }
  return -1;
}

}  // namespace quaymark::testing
