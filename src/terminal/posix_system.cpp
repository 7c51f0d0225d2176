#include "terminal/posix_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <memory>

#include "terminal/shell_words.h"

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

std::string PosixSystem::LocaleCodeset() { return nl_langinfo(CODESET); }

std::optional<std::vector<DirEntry>> PosixSystem::ListDir(const std::string& path, const DirFilter& filter) {
  if (HasNul(path)) return std::nullopt;
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    close(fd);
    return std::nullopt;
  }
  std::vector<DirEntry> entries;
  while (const dirent* found = readdir(dir)) {
    const std::string_view name = found->d_name;
    if (name == "." || name == "..") continue;
    if (filter.name && !filter.name(name)) continue;
    DirEntry entry{.name = std::string(name)};
    // The listing's own word on the kind spares a look-up, unless it is a
    // link, whose target decides, or a regular file whose size and change
    // time are wanted.
    const bool known =
        found->d_type != DT_UNKNOWN && found->d_type != DT_LNK && !(filter.sizes && found->d_type == DT_REG);
    struct stat status {};
    if (known) {
      entry.regular = found->d_type == DT_REG;
      entry.directory = found->d_type == DT_DIR;
    } else if (fstatat(fd, found->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0) {
      entry.regular = S_ISREG(status.st_mode);
      entry.directory = S_ISDIR(status.st_mode);
      if (entry.regular) {
        entry.size = static_cast<std::uint64_t>(status.st_size);
        entry.changed_ns = static_cast<std::int64_t>(status.st_ctim.tv_sec) * 1000000000 + status.st_ctim.tv_nsec;
      }
      struct stat target {};
      if (S_ISLNK(status.st_mode) && fstatat(fd, found->d_name, &target, 0) == 0) {
        entry.directory = S_ISDIR(target.st_mode);
      }
    }
    if (filter.keep && !filter.keep(entry)) continue;
    entries.push_back(std::move(entry));
  }
  closedir(dir);
  return entries;
}

std::optional<std::vector<DirEntry>> PosixSystem::ExpandWords(const std::string& words) {
  if (HasNul(words)) return std::nullopt;
  const auto names = ShellWords(words);
  if (!names) return std::nullopt;
  std::vector<DirEntry> entries;
  for (const std::string& name : *names) {
    DirEntry entry{.name = name};
    struct stat status {};
    if (stat(name.c_str(), &status) == 0) {
      entry.regular = S_ISREG(status.st_mode);
      entry.directory = S_ISDIR(status.st_mode);
      if (entry.regular) entry.size = static_cast<std::uint64_t>(status.st_size);
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

Moment PosixSystem::Now() { return {std::chrono::system_clock::now(), std::chrono::steady_clock::now()}; }

std::int64_t PosixSystem::FileTimeNow() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

}  // namespace quaymark
