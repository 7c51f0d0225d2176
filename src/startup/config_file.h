// The two files every normal start reads from ConfigDir, and the one way a
// failed open of either is handled.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "startup/item_reader.h"

namespace quaymark {

inline constexpr std::string_view kSettingsFileName = "quaymark.cfg";
inline constexpr std::string_view kColourFileName = "quayclr.cfg";

// A settings or colour file open for reading, read in blocks. Between
// blocks, now and then, the keyboard is polled, so that a signal that ends
// the program is answered however long the file is.
class ConfigFile : public ByteSource {
 public:
  ConfigFile(int fd, std::function<void()> between_blocks);
  ~ConfigFile() override;
  ConfigFile(ConfigFile&& other) noexcept;
  ConfigFile& operator=(ConfigFile&&) = delete;
  ConfigFile(const ConfigFile&) = delete;
  ConfigFile& operator=(const ConfigFile&) = delete;

  std::string_view Peek() override;
  void Take(std::size_t count) override { at_ += count; }

 private:
  int fd_;
  std::function<void()> between_blocks_;
  std::vector<char> buffer_;
  std::size_t at_ = 0, end_ = 0;
  std::uint64_t unpolled_ = 0;  // bytes read since the last poll
};

// `path` opened for reading. Only a regular file counts: when there is none
// (a directory, a FIFO, a device), or it cannot be opened, the program ends
// through MissingConfigExit. The open never waits for a FIFO's other end.
ConfigFile OpenConfigFile(Console& console, const std::string& path);

}  // namespace quaymark
