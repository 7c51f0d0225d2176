// The directories around a transfer: where the program was started, and the
// protocol program's own directory while its command runs. The program
// changes directory itself; a shell cannot change its parent's.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "console/console.h"
#include "state/program_state.h"

namespace quaymark {

// Records the current directory as StartPath; a directory that cannot be
// read is the failure "Path not found".
void CaptureStartDir(Console& console, ProgramState& state);

// The directory a ProgramPath field names, or nothing when it names none:
// after its filling blanks are trimmed, a Linux absolute path ("/...", or
// "~/..." in `home`), or a drive letter, a colon and a path from the root
// in backslashes ("C:\TOOLS\XFER" is "/TOOLS/XFER"). A "~/" path with an
// empty `home` names a directory that cannot be found: the empty text.
std::optional<std::string> ProgramDir(std::string_view program_path, const std::string& home);

// Makes the protocol's directory current; "Invalid directory" at the cursor
// when it cannot be entered.
void EnterProgramDir(Console& console, std::string_view program_path);

// Makes the start directory current again; "Invalid directory" at the
// cursor when it cannot be entered.
void RestoreStartDir(Console& console, const ProgramState& state);

}  // namespace quaymark
