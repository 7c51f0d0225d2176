// The directories around a transfer: where the program was started, and the
// protocol program's own directory while its command runs. The program
// changes directory itself; a shell cannot change its parent's.
//
// Directories are the system's bytes. A ProgramPath is code page 437, as the
// table stores it, and is converted into the locale's encoding for chdir;
// the start directory and $HOME are used as the system gave them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/system_text.h"
#include "state/program_state.h"

namespace quaymark {

// Records the current directory as StartPath; a directory that cannot be
// read is the failure "Path not found".
void CaptureStartDir(Console& console, ProgramState& state);

// The directory a ProgramPath field names, in the system's encoding, or
// nothing when it names none: after its filling blanks are trimmed, a Linux
// absolute path ("/...", or "~/..." in `home`), or a drive letter, a colon
// and a path from the root in backslashes ("C:\TOOLS\XFER" is
// "/TOOLS/XFER"). A path that names a directory that cannot be found (a
// "~/" path with an empty `home`, a letter the locale lacks) is the empty
// text.
std::optional<std::string> ProgramDir(std::string_view program_path, const std::string& home,
                                      const SystemEncoding& encoding);

// The directory a transfer's command runs in: the protocol's, or the
// current one when its ProgramPath names none.
std::string CommandDir(Console& console, std::string_view program_path);

// Makes the protocol's directory current. When it cannot be entered, gives
// it back as the user is to see it (code page 437) and changes nothing.
std::optional<std::string> EnterProgramDir(Console& console, std::string_view program_path);

// Makes the start directory current again; "Invalid directory" at the
// cursor when it cannot be entered.
void RestoreStartDir(Console& console, const ProgramState& state);

}  // namespace quaymark
