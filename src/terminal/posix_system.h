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
  // The codeset of the locale the program runs in, which main takes from
  // the environment (LC_ALL, LC_CTYPE, LANG) at its start.
  std::string LocaleCodeset() override;
  std::optional<std::vector<DirEntry>> ListDir(const std::string& path, const DirFilter& filter) override;
  // By ShellWords (shell_words.h), which runs nothing and assigns no
  // variable ("${NAME=word}" gives nothing).
  std::optional<std::vector<DirEntry>> ExpandWords(const std::string& words) override;
  Moment Now() override;
  // The coarse real-time clock, which the kernel stamps files with.
  std::int64_t FileTimeNow() override;
};

}  // namespace quaymark
