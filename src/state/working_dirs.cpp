// The program changes directory itself: a command run through /bin/sh could
// not change the program's own directory. A ProgramPath field is read with
// its filling blanks (on the right) removed; leading blanks are kept, so a
// field that begins with one names no directory.
#include "state/working_dirs.h"

#include "console/failure.h"
#include "console/text.h"

namespace quaymark {

namespace {

bool IsDriveLetter(char ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'); }

// An empty directory is one that could not be worked out; it is reported
// like one that cannot be entered.
void EnterOrSay(Console& console, const std::string& directory) {
  if (directory.empty() || !console.system.ChangeDir(directory)) console.screen.Print("Invalid directory");
}

}  // namespace

void CaptureStartDir(Console& console, ProgramState& state) {
  auto directory = console.system.CurrentDir();
  if (!directory) throw Failure("Path not found");
  state.StartPath = *directory;
}

std::optional<std::string> ProgramDir(std::string_view program_path, const std::string& home) {
  const std::string path = TrimRight(program_path);
  if (path.starts_with("/")) return path;
  if (path.starts_with("~/")) return home.empty() ? std::string() : home + path.substr(1);
  // A DOS path from the root of a drive; the drive names nothing here.
  const bool from_root = path.size() >= 3 && IsDriveLetter(path[0]) && path[1] == ':' && path[2] == '\\';
  if (!from_root) return std::nullopt;
  std::string directory = path.substr(2);
  for (char& ch : directory)
    if (ch == '\\') ch = '/';
  return directory;
}

void EnterProgramDir(Console& console, std::string_view program_path) {
  if (auto directory = ProgramDir(program_path, console.system.GetEnv("HOME"))) EnterOrSay(console, *directory);
}

void RestoreStartDir(Console& console, const ProgramState& state) { EnterOrSay(console, state.StartPath); }

}  // namespace quaymark
