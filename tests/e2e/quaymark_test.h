// The fixture every end-to-end test of the program starts from: a
// temporary directory holding a configuration directory and a working
// directory apart, so that a file written to the wrong place shows, and the
// program started with QUAYMARK naming the first and the second as its
// directory. Also the configuration files the tests start from: the demo's,
// and settings files written out by hand.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/temp_dir.h"
#include "e2e/terminal_session.h"

namespace quaymark::e2e {

// The demo configuration that ships with the program.
inline const std::filesystem::path kDemoDir =
    (std::filesystem::path(QUAYMARK_TESTS_DIR) / "../examples").lexically_normal();

// Copies the demo's quaymark.cfg, quayclr.cfg and proto.cfg into `config_dir`.
void CopyDemoConfiguration(const std::string& config_dir);

// Valid settings: monochrome, COM1 at 2400, no sound, no automatic quit.
inline constexpr std::string_view kMonochromeSettings = "M\r\n1\r\n2400\r\nN\r\nN\r\n";
// Longer than anything the configuration run writes, so a file that was
// overwritten without being truncated shows.
inline constexpr std::string_view kOldSettings = "M\r\n1\r\n19200\r\nN\r\nN\r\nleft from an older run\r\n";
// A colour system on COM1 at 2400, without sound or automatic quit.
inline const std::string kColourSettings = "C\r\n1\r\n2400\r\nN\r\nN\r\n";

// Monochrome settings without sound, so that no tune or pause follows a
// transfer, with `auto_quit` (Y, N or A) as the answer to the quit question.
std::string MonochromeSettings(std::string_view auto_quit);

// Without a sound device the beep is the terminal's bell.
bool BeepRingsTheBell();

// Quaymark started with QUAYMARK naming the configuration directory and the
// working directory as its directory.
class QuaymarkTest : public testing::Test {
 protected:
  // The configuration directory and the working directory under these
  // names; short names keep the directory paths within a record's field.
  explicit QuaymarkTest(std::string_view config = "config", std::string_view work = "work");

  // Quaymark with `args`, QUAYMARK naming the configuration directory,
  // started in the working directory.
  SessionOptions Quaymark(std::vector<std::string> args = {}) const;

  TempDir dir_;
  const std::string config_dir_;
  const std::string work_dir_;  // without symbolic links, as pwd -P tells it
};

}  // namespace quaymark::e2e
