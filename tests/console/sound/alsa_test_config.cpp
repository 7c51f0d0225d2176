#include "console/sound/alsa_test_config.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

namespace quaymark::testing {

AlsaTestConfig::AlsaTestConfig() {
  std::string name = (std::filesystem::temp_directory_path() / "quaymark-sound-XXXXXX").string();
  if (mkdtemp(name.data()) == nullptr) ADD_FAILURE() << "no temporary directory";
  dir_ = name;
}

void AlsaTestConfig::SetDefaultDevice(const std::string& definition) {
  const std::filesystem::path config = dir_ / "asound.conf";
  std::ofstream(config) << "pcm.!default {\n" << definition << "}\n";
  setenv("ALSA_CONFIG_PATH", config.c_str(), 1);
}

AlsaTestConfig::~AlsaTestConfig() {
  unsetenv("ALSA_CONFIG_PATH");
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

std::string AlsaFileDevice(const std::filesystem::path& path) {
  return "type file\nslave.pcm { type null }\nformat wav\nfile \"" + path.string() + "\"\n";
}

}  // namespace quaymark::testing
