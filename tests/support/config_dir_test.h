// A test of a file of the program's directory reached through links: a
// fresh directory with config/, where the program's files are, and
// shared/, where links lead.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace quaymark::testing {

class ConfigDirTest : public ::testing::Test {
 protected:
  // The link `name` in config/ with the text `text`.
  void Link(const std::string& text, const std::string& name = "quaymark.cfg") const {
    std::filesystem::create_symlink(text, dir_.PathOf("config/" + name));
  }
  std::string Config() const { return dir_.PathOf("config/quaymark.cfg"); }

  TempDir dir_;
  const std::string config_ = dir_.MakeDir("config");
  const std::string shared_ = dir_.MakeDir("shared");
};

}  // namespace quaymark::testing
