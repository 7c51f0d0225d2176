#include "terminal/posix_system.h"

#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <memory>

namespace quaymark {

namespace {

// A text with a NUL byte names nothing: the C call would see only its start.
bool HasNul(const std::string& text) { return text.find('\0') != std::string::npos; }

}  // namespace

std::string PosixSystem::GetEnv(const std::string& name) {
  if (HasNul(name)) return {};
  const char* value = std::getenv(name.c_str());
  return value != nullptr ? value : "";
}

std::string PosixSystem::Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%m-%d-%Y", &local);
  return text;
}

std::optional<std::string> PosixSystem::CurrentDir() {
  const std::unique_ptr<char, decltype(&std::free)> path(getcwd(nullptr, 0), &std::free);
  if (!path) return std::nullopt;
  return std::string(path.get());
}

bool PosixSystem::ChangeDir(const std::string& path) { return !HasNul(path) && chdir(path.c_str()) == 0; }

}  // namespace quaymark
