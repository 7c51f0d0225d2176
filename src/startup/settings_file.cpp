#include "startup/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "console/failure.h"
#include "startup/config_file.h"
#include "startup/item_reader.h"
#include "startup/startup.h"

namespace quaymark {

namespace {

// The settings in file order, for reading and writing alike.
constexpr std::string Settings::*kFileOrder[] = {&Settings::VideoKind, &Settings::DefaultPort,
                                                 &Settings::DefaultSpeed, &Settings::SoundChoice,
                                                 &Settings::AutoQuitChoice};

// The mode a new file gets from open(2): 0666 less the umask. The program
// has one thread, so reading the umask by setting it is safe.
mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// A temporary file next to the settings file, removed again unless it was
// renamed into place.
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::string& target) : name_(target + ".XXXXXX") {
    fd_ = mkstemp(name_.data());
    // A directory that is not there is "Path not found", not a missing file.
    if (fd_ < 0) throw Failure(errno == ENOENT ? "Path not found" : FileErrorText(errno));
  }
  ~TemporaryFile() {
    if (fd_ >= 0) close(fd_);
    if (!renamed_) unlink(name_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  void Write(const std::string& bytes, mode_t mode) {
    for (std::size_t done = 0; done < bytes.size();) {
      const ssize_t written = write(fd_, bytes.data() + done, bytes.size() - done);
      if (written < 0 && errno == EINTR) continue;
      if (written < 0) Fail();
      done += static_cast<std::size_t>(written);
    }
    if (fchmod(fd_, mode) != 0 || fsync(fd_) != 0) Fail();
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0) Fail();
  }

  void RenameTo(const std::string& target) {
    if (rename(name_.c_str(), target.c_str()) != 0) Fail();
    renamed_ = true;
  }

 private:
  [[noreturn]] static void Fail() { throw Failure(FileErrorText(errno)); }

  std::string name_;
  int fd_ = -1;
  bool renamed_ = false;
};

}  // namespace

std::string SettingsFileText(const Settings& settings) {
  std::string text;
  for (auto member : kFileOrder) text += settings.*member + "\r\n";
  return text;
}

void ReplaceFileWhole(const std::string& path, const std::string& bytes) {
  // A file that is replaced keeps its permissions.
  struct stat existing {};
  const mode_t mode = stat(path.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : NewFileMode();
  TemporaryFile file(path);
  file.Write(bytes, mode);
  file.RenameTo(path);
}

void WriteSettingsFile(const std::string& path, const Settings& settings) {
  ReplaceFileWhole(path, SettingsFileText(settings));
}

void ReadSettings(Console& console, ProgramState& state) {
  std::ifstream file = OpenConfigFile(console, state.ConfigDir + std::string(kSettingsFileName));
  InOperation("settings file", [&] {
    ItemReader reader(file);
    for (auto member : kFileOrder) state.Settings.*member = reader.Next();
  });
  state.SoundOn = state.Settings.SoundChoice == "Y";
}

}  // namespace quaymark
