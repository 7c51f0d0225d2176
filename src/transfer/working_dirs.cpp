#include "transfer/working_dirs.h"

#include "console/failure.h"
#include "console/text.h"

namespace quaymark {

namespace {

void EnterOrSay(Console& console, const std::string& directory) {
  if (!console.system.ChangeDir(directory)) console.screen.Print("Invalid directory");
}

}  // namespace

void CaptureStartDir(Console& console, ProgramState& state) {
  auto directory = console.system.CurrentDir();
  if (!directory) throw Failure("Path not found");
  state.StartPath = *directory;
}

std::optional<std::string> ProgramDir(std::string_view program_path, const std::string& home) {
  const std::string path = Trim(program_path);
  if (path.starts_with("/")) return path;
  if (path.starts_with("~/")) return home + path.substr(1);
  // A DOS path from the root of a drive; the drive names nothing here.
  const bool drive = path.size() >= 3 && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
                     path[1] == ':' && path[2] == '\\';
  if (!drive) return std::nullopt;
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
