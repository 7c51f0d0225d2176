// Install, modify and delete protocol entries from the menu.
#pragma once

#include "console/console.h"
#include "state/program_state.h"

namespace quaymark {

void InstallProtocol(Console& console, ProgramState& state);
void ModifyProtocol(Console& console, ProgramState& state);
void DeleteProtocol(Console& console, ProgramState& state);

}  // namespace quaymark
