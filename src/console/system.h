// The rest of the operating system the program touches: the environment,
// the locale's encoding, the clocks, the current directory and what a
// directory holds. Paths and names are the system's own bytes.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quaymark {

// One name in a directory, with what its status tells (of the name itself,
// a symbolic link not followed, but for `directory`).
struct DirEntry {
  std::string name;
  bool regular = false;    // a regular file
  bool directory = false;  // a directory, or a link to one
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;  // last change of its contents, since 1970
  std::uint64_t inode = 0;
  bool operator==(const DirEntry&) const = default;
};

// A moment on the wall clock, to say when, and on the steady clock, to say
// how long.
struct Moment {
  std::chrono::system_clock::time_point wall;
  std::chrono::steady_clock::time_point steady;
};

class System {
 public:
  virtual ~System() = default;
  // The value of the variable with exactly this name; empty when unset.
  virtual std::string GetEnv(const std::string& name) = 0;
  // Today as "MM-DD-YYYY".
  virtual std::string Today() = 0;
  // The current directory, or nothing when it cannot be read.
  virtual std::optional<std::string> CurrentDir() = 0;
  // Makes `path` current; false when it cannot be entered.
  virtual bool ChangeDir(const std::string& path) = 0;
  // The locale's encoding as nl_langinfo(CODESET) names it: "UTF-8",
  // "ISO-8859-1", "ANSI_X3.4-1968" in the C locale.
  virtual std::string LocaleCodeset() = 0;
  // The names in directory `path` but "." and "..", in no order; nothing
  // when it cannot be read.
  virtual std::optional<std::vector<DirEntry>> ListDir(const std::string& path) = 0;
  // Now.
  virtual Moment Now() = 0;
};

}  // namespace quaymark
