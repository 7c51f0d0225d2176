// The throttled line of tools/throttled_relay.py, proven with real lrzsz: sz
// on one end and rz on the other, the file byte for byte at the end, the
// relay's log holding what crossed each way, and nothing carried faster
// than the rate it was given.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "e2e/serial_line.h"
#include "e2e/temp_dir.h"
#include "e2e/test_bytes.h"

namespace quaymark::e2e {
namespace {

constexpr int kRate = 40000;
constexpr std::size_t kSize = 60000;
// The relay lets a fiftieth of a second's worth pass at once.
constexpr double kBurst = kRate / 50.0;

// What the log says crossed one way: the bytes, and the seconds of the
// first and last of them.
struct Crossed {
  std::int64_t bytes = 0;
  double first = -1;
  double last = 0;
};

std::map<std::string, Crossed> ReadRelayLog(const std::string& path) {
  std::map<std::string, Crossed> crossed;
  std::ifstream log(path);
  std::string line;
  while (std::getline(log, line)) {
    std::istringstream fields(line);
    double at = 0;
    std::string direction;
    std::int64_t count = 0;
    if (!(fields >> at >> direction >> count)) continue;
    Crossed& way = crossed[direction];
    way.bytes += count;
    if (way.first < 0) way.first = at;
    way.last = at;
  }
  return crossed;
}

TEST(ThrottledRelayTest, CarriesAZmodemSendWholeAtNoMoreThanItsRate) {
  QUAYMARK_NEED_LRZSZ();
  if (!std::filesystem::exists("/usr/bin/python3")) GTEST_SKIP() << "no /usr/bin/python3";
  TempDir dir;
  const std::string out = dir.MakeDir("out");
  const std::string got = dir.MakeDir("got");
  dir.WriteFile("out/fw.img", RandomBytes(kSize));
  const std::string a = dir.PathOf("ttyA"), b = dir.PathOf("ttyB"), log = dir.PathOf("relay.log");

  Helper relay("exec /usr/bin/python3 '" QUAYMARK_RELAY "' --rate " + std::to_string(kRate) + " --log '" + log + "' '" +
                   a + "' '" + b + "'",
               dir.PathOf("relay.out"));
  ASSERT_TRUE(Eventually([&] { return (std::filesystem::exists(a) && std::filesystem::exists(b)) || relay.Exited(); }));
  ASSERT_FALSE(relay.Exited()) << dir.ReadFile("relay.out").value_or("");

  const auto start = std::chrono::steady_clock::now();
  Helper receiver("cd '" + got + "' && exec timeout 20 rz -q <'" + b + "' >'" + b + "'", dir.PathOf("rz.log"));
  Helper sender(ZmodemSend(out, "fw.img", a), dir.PathOf("sz.log"));
  ASSERT_TRUE(Eventually([&] { return sender.Exited() && receiver.Exited(); }, milliseconds(9000)));
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(sender.Exited(), 0) << dir.ReadFile("sz.log").value_or("");
  EXPECT_EQ(receiver.Exited(), 0) << dir.ReadFile("rz.log").value_or("");
  EXPECT_EQ(dir.ReadFile("got/fw.img"), RandomBytes(kSize));

  const std::map<std::string, Crossed> crossed = ReadRelayLog(log);
  ASSERT_EQ(crossed.count("a>b"), 1u);
  ASSERT_EQ(crossed.count("b>a"), 1u);
  const Crossed& sent = crossed.at("a>b");
  const Crossed& answers = crossed.at("b>a");
  // The file and ZMODEM's frames around it; the far end answers in headers.
  EXPECT_GE(sent.bytes, static_cast<std::int64_t>(kSize));
  EXPECT_LE(sent.bytes, static_cast<std::int64_t>(kSize * 11 / 10));
  EXPECT_GT(answers.bytes, 0);
  EXPECT_LT(answers.bytes, 2000);
  // No faster than the rate: the bytes after the first burst took their time.
  EXPECT_GE(sent.last - sent.first, (static_cast<double>(sent.bytes) - 2 * kBurst) / kRate);
  EXPECT_GE(elapsed, (static_cast<double>(sent.bytes) - 2 * kBurst) / kRate);
}

}  // namespace
}  // namespace quaymark::e2e
