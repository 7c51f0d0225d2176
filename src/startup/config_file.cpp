#include "startup/config_file.h"

#include <filesystem>
#include <system_error>

#include "startup/startup.h"

namespace quaymark {

std::ifstream OpenConfigFile(Console& console, const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  // A directory opens as a stream on Linux; as a configuration file it is
  // as missing as no file at all.
  std::error_code error;
  if (!file.is_open() || std::filesystem::is_directory(path, error)) MissingConfigExit(console);
  return file;
}

}  // namespace quaymark
