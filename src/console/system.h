// The rest of the operating system the program touches: the environment,
// the date, and the current directory.
#pragma once

#include <optional>
#include <string>

namespace quaymark {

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
};

}  // namespace quaymark
