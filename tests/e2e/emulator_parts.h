// What the emulators share with those in files of their own (xterm, VTE):
// the shell they all run, helper programs run to the end, and a screen
// read from text with SGR sequences in it.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/emulators.h"
#include "e2e/utf8.h"

namespace quaymark::e2e {

// The shell the emulators run: no start files, the prompt "$ ", no history.
std::vector<std::string> ShellCommand();
// The shell's environment: the clean one, its prompt, and `options.env`.
std::map<std::string, std::string> ShellEnvironment(const EmulatorOptions& options);
// Runs `argv` with `env` and gives what it wrote on standard output;
// throws when it cannot be run or fails.
std::string Run(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env);
// A directory for the emulators' sockets, of this user alone, as tmux and
// screen want it.
std::string PrivateDir(const TempDir& dir, std::string_view name);
// A name no other emulator of this process has.
std::string UniqueName(std::string_view kind);
// The cells of text whose lines are rows, with SGR sequences for the
// attributes and SO/SI around the line-drawing set (tmux's capture-pane
// -p -e -N, xterm's print-immediate); kUnknown colours for cells it leaves
// out.
ShownScreen ParseTmuxCapture(std::string_view text, int rows, int columns);

// Whether `kind` can be installed here where it is not: xterm and VTE come
// from Debian's packages (scripts/setup.sh --tests), which need apt-get.
bool Installable(EmulatorKind kind);

// xterm and VTE, each under an X server of its own.
bool XtermInstalled();
std::unique_ptr<Emulator> StartXterm(const EmulatorOptions& options);
bool VteInstalled();
std::unique_ptr<Emulator> StartVte(const EmulatorOptions& options);

}  // namespace quaymark::e2e
