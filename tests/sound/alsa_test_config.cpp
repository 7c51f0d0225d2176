#include "sound/alsa_test_config.h"

#include <stdlib.h>

namespace quaymark::testing {

void AlsaTestConfig::SetDefaultDevice(const std::string& definition) {
  dir_.WriteFile("asound.conf", "pcm.!default {\n" + definition + "}\n");
  setenv("ALSA_CONFIG_PATH", dir_.PathOf("asound.conf").c_str(), 1);
}

AlsaTestConfig::~AlsaTestConfig() { unsetenv("ALSA_CONFIG_PATH"); }

std::string AlsaFileDevice(const std::filesystem::path& path) {
  return "type file\nslave.pcm { type null }\nformat wav\nfile \"" + path.string() + "\"\n";
}

}  // namespace quaymark::testing
