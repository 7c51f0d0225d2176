// For the tests of start-up: a real temporary directory removed with
// everything in it when the test ends, the settings as a list, and the exit
// status a piece of code ends the program with.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/failure.h"
#include "screen/program_state.h"

namespace quaymark::testing {

class TempDir {
 public:
  TempDir() {
    std::string name = (std::filesystem::temp_directory_path() / "quaymark-startup-XXXXXX").string();
    if (!mkdtemp(name.data())) throw std::runtime_error("cannot make a temporary directory");
    path_ = name;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The directory with a "/" at its end, as ConfigDir holds it.
  std::string Dir() const { return path_.string() + "/"; }
  std::string PathOf(const std::string& name) const { return (path_ / name).string(); }

  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(PathOf(name), std::ios::binary) << bytes;
  }
  std::string Read(const std::string& name) const { return ReadFile(PathOf(name)); }
  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // The names of the files in the directory, or in `directory`.
  std::vector<std::string> Names() const { return NamesIn(path_); }
  static std::vector<std::string> NamesIn(const std::filesystem::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) names.push_back(entry.path().filename());
    return names;
  }

 private:
  std::filesystem::path path_;
};

// The five settings in file order, for comparing them whole.
inline std::vector<std::string> SettingsValues(const Settings& settings) {
  return {settings.VideoKind, settings.DefaultPort, settings.DefaultSpeed, settings.SoundChoice,
          settings.AutoQuitChoice};
}

// The status of the ProgramExit that `body` throws, or -1 when it returns.
template <typename Body>
int ExitStatusOf(Body&& body) {
  try {
    body();
  } catch (const ProgramExit& exit) {
    return exit.status;
  }
  return -1;
}

}  // namespace quaymark::testing
