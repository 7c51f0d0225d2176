// The operating system as the program sees it on Linux.
#pragma once

#include <string>

#include "console/system.h"

namespace quaymark {

class PosixSystem : public System {
 public:
  std::string GetEnv(const std::string& name) override;
  std::string Today() override;
  std::optional<std::string> CurrentDir() override;
  bool ChangeDir(const std::string& path) override;
  // Read from the environment's locale (LC_ALL, LC_CTYPE, LANG) without
  // changing the program's own.
  std::string LocaleCodeset() override;
  std::optional<std::vector<DirEntry>> ListDir(const std::string& path) override;
  Moment Now() override;

 private:
  std::string codeset_;
};

}  // namespace quaymark
