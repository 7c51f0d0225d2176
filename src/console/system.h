// The rest of the operating system the program touches: the environment,
// the locale's encoding, the clocks, the current directory and what a
// directory holds. Paths and names are the system's own bytes.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quaymark {

// One name in a directory, with what its status tells (of the name itself,
// a symbolic link not followed, but for `directory`). The size and the
// change time are a regular file's, and 0 for anything else.
struct DirEntry {
  std::string name;
  bool regular = false;    // a regular file
  bool directory = false;  // a directory, or a link to one
  std::uint64_t size = 0;
  // The last change of the file or of its status, since 1970: what a
  // program writing the file moves on and cannot set back.
  std::int64_t changed_ns = 0;
  bool operator==(const DirEntry&) const = default;
};

// Which names of a directory a listing looks at and which it keeps. Each
// test is asked in turn, and a name the first refuses is never looked up,
// so that a big directory costs little more than reading its names.
struct DirFilter {
  // Asked of each name; none takes every name.
  std::function<bool(std::string_view name)> name;
  // Whether the size and the change time are wanted; without them the
  // kind of a name is taken from the listing where the file system tells
  // it, and its status is looked up only where it does not (a link).
  bool sizes = true;
  // Asked of each entry the name test took; none keeps every one.
  std::function<bool(const DirEntry& entry)> keep;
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
  // The entries of directory `path` that `filter` keeps, in no order, "."
  // and ".." never; nothing when it cannot be read.
  virtual std::optional<std::vector<DirEntry>> ListDir(const std::string& path, const DirFilter& filter) = 0;
  // The words of `words` as /bin/sh expands them for a command run in the
  // current directory (tildes, variables, wildcards, quotes), without
  // running anything; each with the size of the regular file it names,
  // links followed (`regular` false for anything else). Nothing when the
  // words would run a command, assign a variable or need the shell's own
  // state ($1, $$), or do not parse.
  virtual std::optional<std::vector<DirEntry>> ExpandWords(const std::string& words) = 0;
  // Now.
  virtual Moment Now() = 0;
  // The change time a file changed from now on gets at the least, in
  // DirEntry's units: the file system's clock, which runs a little behind
  // the wall clock of Now.
  virtual std::int64_t FileTimeNow() = 0;
};

}  // namespace quaymark
