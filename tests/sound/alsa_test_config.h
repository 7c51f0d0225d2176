// ALSA's configuration for one test. ALSA_CONFIG_PATH names a file of the
// test's own, in a temporary directory, that gives ALSA's default PCM device,
// so no test reaches the machine's sound card. ALSA reads its configuration
// again when that name changes, so each test gets the device it gives. The
// variable and the directory go when the test ends.
#pragma once

#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace quaymark::testing {

class AlsaTestConfig {
 public:
  // Makes the directory; no device is given yet.
  AlsaTestConfig() = default;
  ~AlsaTestConfig();
  AlsaTestConfig(const AlsaTestConfig&) = delete;
  AlsaTestConfig& operator=(const AlsaTestConfig&) = delete;

  std::filesystem::path Dir() const { return dir_.Path(); }
  // Gives ALSA's default PCM device: `definition` is the body of its block.
  void SetDefaultDevice(const std::string& definition);

 private:
  TempDir dir_;
};

// A device that cannot be opened: a sound card that is not there.
inline constexpr char kMissingAlsaDevice[] = "type hw\ncard 31\n";

// A device that plays into the WAV file `path`: ALSA's file plugin in front of
// its null device.
std::string AlsaFileDevice(const std::filesystem::path& path);

}  // namespace quaymark::testing
