// The program's entry: the command line, the settings, the colour roles,
// and the three ways the program ends on its own.
//
// A normal start reads the settings file from ConfigDir (the directory
// QUAYMARK names, with a "/" appended), fixes ActivePort and ActiveSpeed
// from the parameter text or, when it is empty, from the settings, sets the
// colour roles (from the colour file on a colour system) and hands control
// to the main menu. The parameter text "/C" runs the configuration
// dialogue instead and ends. The ends throw ProgramExit with the status
// main returns: 0 for an ordinary end, 1 when a configuration file is
// missing, 2 for bad parameters (and main then points to --help).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "screen/menu.h"
#include "startup/parameters.h"
#include "state/program_state.h"

namespace quaymark {

// For `--help` or `--version` given alone: the usage or the version, for
// standard output, after which the program ends with status 0. Anything
// else: nothing.
std::optional<std::string_view> InfoText(const std::vector<std::string>& args);

// For the exit status of BadParametersExit, the line "Try 'quaymark
// --help'.", for standard error once the terminal is restored; for any
// other status nothing.
std::string_view ExitHint(int status);

// ConfigDir as start-up takes it from QUAYMARK: with a "/" at its end, or
// empty (the current directory) when QUAYMARK is unset or empty.
std::string ConfigDirFrom(System& system);

// `config_dir` as a user can find it: absolute, ending in "/"; a relative
// or empty one is taken from the current directory.
std::string ConfigDirShown(System& system, const std::string& config_dir);

// For a --line run: the line's `device` and `speed` and the file `names`
// it was given (the system's bytes) in code page 437 in `state`. A name
// the code page cannot hold, or holding a control code, is left out; one
// that holds blanks or shell characters is offered in double quotes, since
// the shell that started the program has read it as one word already (one
// that also holds a double quote cannot be offered so, and is left out).
void TakeLine(System& system, ProgramState& state, const std::string& device, const std::string& speed,
              const std::vector<std::string>& names);

// Start-up up to the main screen: ConfigDir, the start directory, the
// configuration run for "/C" (which ends the program), the settings, the
// port and speed, the devices of ports.cfg (a problem with it becomes the
// menu's Note), the colour roles and the first menu selection. Ends the
// program through BadParametersExit or MissingConfigExit when it cannot go
// on.
void StartUp(Console& console, ProgramState& state, const std::string& parameter_text);

// StartUp, then the main screen and the menu's key loop, which never ends
// but by an exception.
[[noreturn]] void RunQuaymark(Console& console, ProgramState& state, const std::string& parameter_text,
                              const MenuActions& actions);

// Reads the five Settings from ConfigDir + "quaymark.cfg" and sets SoundOn
// when SoundChoice is exactly "Y". A failed open ends through
// MissingConfigExit; fewer than five values is "Input past end of file".
void ReadSettings(Console& console, ProgramState& state);

// Asks for the five settings on row 18 and writes ConfigDir +
// "quaymark.cfg" once all are accepted; a refused answer beeps and is
// asked again. A ConfigDir that cannot take a new file is a Failure naming
// it, before the first question. For a colour system, and only where there
// is no ConfigDir + "quayclr.cfg" yet, the demo's colour file is written
// there too, so that the next start finds both files. Without a protocol
// table (none, or an empty one), two lines below the last answer say how
// to start from the demo's.
void ConfigDialogue(Console& console, const ProgramState& state);

// The banner and "Bad Parameters:" with the parameter text; exit status 2.
inline constexpr int kBadParametersStatus = 2;
[[noreturn]] void BadParametersExit(Console& console, const std::string& parameter_text);

// The banner, the two rows naming both configuration files, and a row
// naming the directory looked in (from QUAYMARK, as ConfigDirFrom reads it)
// and that QUAYMARK chooses another: "Looked in /home/user/; QUAYMARK=dir
// chooses another."; status 1.
[[noreturn]] void MissingConfigExit(Console& console);

// "Thank you for using Quaymark v2.00..." on row 24; status 0.
[[noreturn]] void ClosingExit(Console& console, const ProgramState& state);

}  // namespace quaymark
