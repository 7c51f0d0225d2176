// A fresh directory under /tmp for one test, removed with everything in it
// when the test ends. Files are written and read as exact bytes, so CR LF
// line ends and control bytes stay as they are.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quaymark::testing {

class TempDir {
 public:
  // Makes a new directory /tmp/quaymark-test-XXXXXX; throws if it cannot.
  TempDir();
  // Removes the directory and everything in it.
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The directory's absolute path, without a trailing "/".
  const std::string& Path() const { return path_; }
  // The directory with a "/" at its end, as ConfigDir holds it.
  std::string Prefix() const { return path_ + "/"; }
  // The path of `name` inside the directory.
  std::string PathOf(std::string_view name) const;
  // Makes the subdirectory `name` (and its parents); returns its path.
  std::string MakeDir(std::string_view name) const;
  // Writes `bytes` to the file `name`, replacing it; throws on failure.
  void WriteFile(std::string_view name, std::string_view bytes) const;
  // The bytes of the file `name`, or nothing when it cannot be read.
  std::optional<std::string> ReadFile(std::string_view name) const;
  // The names in the subdirectory `name` ("" for the directory), sorted.
  std::vector<std::string> List(std::string_view name = "") const;

 private:
  std::string path_;
};

// The bytes of the file at `path`, or nothing when it cannot be read.
std::optional<std::string> ReadBytes(const std::string& path);
// Writes `bytes` to the file at `path`, replacing it; throws on failure.
void WriteBytes(const std::string& path, std::string_view bytes);

}  // namespace quaymark::testing
