// The operating system as the program sees it on Linux.
#pragma once

#include "console/system.h"

namespace quaymark {

class PosixSystem : public System {
 public:
  std::string GetEnv(const std::string& name) override;
  std::string Today() override;
  std::optional<std::string> CurrentDir() override;
  bool ChangeDir(const std::string& path) override;
};

}  // namespace quaymark
