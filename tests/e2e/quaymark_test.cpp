#include "e2e/quaymark_test.h"

namespace quaymark::e2e {

void CopyDemoConfiguration(const std::string& config_dir) {
  for (const char* name : {"quaymark.cfg", "quayclr.cfg", "proto.cfg"}) {
    std::filesystem::copy_file(kDemoDir / name, std::filesystem::path(config_dir) / name);
  }
}

std::string MonochromeSettings(std::string_view auto_quit) {
  return "M\r\n1\r\n2400\r\nN\r\n" + std::string(auto_quit) + "\r\n";
}

bool BeepRingsTheBell() { return !std::filesystem::exists("/dev/snd"); }

QuaymarkTest::QuaymarkTest(std::string_view config, std::string_view work)
    : config_dir_(dir_.MakeDir(config)), work_dir_(std::filesystem::canonical(dir_.MakeDir(work)).string()) {}

SessionOptions QuaymarkTest::Quaymark(std::vector<std::string> args) const {
  return {.program = QUAYMARK_BINARY,
          .args = std::move(args),
          .env = {{"QUAYMARK", config_dir_}},
          .working_dir = work_dir_};
}

}  // namespace quaymark::e2e
