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

// The ProgramPath's directory as code page 437, and whether it is under
// the home directory.
struct NamedDir {
  std::string path;
  bool in_home = false;
};

std::optional<NamedDir> NamedDirectory(std::string_view program_path) {
  const std::string path = TrimRight(program_path);
  if (path.starts_with("/")) return NamedDir{path};
  if (path.starts_with("~/")) return NamedDir{path.substr(1), true};
  // A DOS path from the root of a drive; the drive names nothing here.
  const bool from_root = path.size() >= 3 && IsDriveLetter(path[0]) && path[1] == ':' && path[2] == '\\';
  if (!from_root) return std::nullopt;
  std::string directory = path.substr(2);
  for (char& ch : directory)
    if (ch == '\\') ch = '/';
  return NamedDir{directory};
}

}  // namespace

void CaptureStartDir(Console& console, ProgramState& state) {
  auto directory = console.system.CurrentDir();
  if (!directory) throw Failure("Path not found");
  state.StartPath = *directory;
}

std::optional<std::string> ProgramDir(std::string_view program_path, const std::string& home,
                                      const SystemEncoding& encoding) {
  const auto named = NamedDirectory(program_path);
  if (!named) return std::nullopt;
  const auto path = encoding.FromCp437(named->path);
  if (!path || (named->in_home && home.empty())) return std::string();
  return named->in_home ? home + *path : *path;
}

std::string CommandDir(Console& console, std::string_view program_path) {
  const SystemEncoding encoding(console.system.LocaleCodeset());
  if (auto directory = ProgramDir(program_path, console.system.GetEnv("HOME"), encoding)) return *directory;
  return console.system.CurrentDir().value_or("");
}

std::optional<std::string> EnterProgramDir(Console& console, std::string_view program_path) {
  const SystemEncoding encoding(console.system.LocaleCodeset());
  const auto directory = ProgramDir(program_path, console.system.GetEnv("HOME"), encoding);
  if (!directory || (!directory->empty() && console.system.ChangeDir(*directory))) return std::nullopt;
  // One that could not be worked out is shown as the field names it.
  return directory->empty() ? TrimRight(program_path) : encoding.Shown(*directory);
}

void RestoreStartDir(Console& console, const ProgramState& state) {
  if (state.StartPath.empty() || !console.system.ChangeDir(state.StartPath)) console.screen.Print("Invalid directory");
}

}  // namespace quaymark
