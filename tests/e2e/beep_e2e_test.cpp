// Beeps with sound on, as the terminal hears them: when the sound device is
// missing, or opens and then fails (a libasound.so.2 of the tests',
// fake_alsa.cpp), every beep is the terminal's bell; with a device that
// works, the beeps of a paste of refused keys do not queue up.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "e2e/transfer_fixture.h"

namespace quaymark::e2e {
namespace {

// Monochrome, COM1 at 2400, sound on, no automatic quit.
constexpr std::string_view kSoundSettings = "M\r\n1\r\n2400\r\nY\r\nN\r\n";
// The beep: a quarter of a second at the fake device's 48 kHz.
constexpr int kBeepFrames = 12000;

struct DeviceCase {
  const char* name;
  enum { kMissing, kFake } device;
  const char* writes;  // how many writes the fake device takes; "" for no end
  int bells;           // for three refused characters
  int beeps;           // the beeps the device played for them
};
void PrintTo(const DeviceCase& test_case, std::ostream* out) { *out << test_case.name; }

class BeepFixture : public TransferTest {
 protected:
  BeepFixture() {
    dir_.WriteFile("c/quaymark.cfg", kSoundSettings);
    WriteTable({Protocol("Echo", bin_dir_, "echo %f>names", "echo %f>names")});
  }

  // Quaymark with the device of `run`; false (the test skipped) when the
  // program has no ALSA to load the fake device with.
  bool Options(const DeviceCase& run, SessionOptions& options) {
    options = Quaymark();
    if (run.device == DeviceCase::kMissing) {
      dir_.WriteFile("asound.conf", "pcm.!default {\ntype hw\ncard 31\n}\n");
      options.env["ALSA_CONFIG_PATH"] = dir_.PathOf("asound.conf");
      return true;
    }
#ifdef QUAYMARK_FAKE_ALSA_DIR
    options.env["LD_LIBRARY_PATH"] = QUAYMARK_FAKE_ALSA_DIR;
    options.env["QUAYMARK_FAKE_ALSA_LOG"] = dir_.PathOf("alsa.log");
    if (*run.writes != '\0') options.env["QUAYMARK_FAKE_ALSA_WRITES"] = run.writes;
    return true;
#else
    return false;
#endif
  }

  // The writes of `frames` frames the fake device took, or failed.
  int Writes(const std::string& what, int frames) const {
    std::istringstream log(dir_.ReadFile("alsa.log").value_or(""));
    int count = 0;
    std::string word;
    int size = 0;
    while (log >> word >> size) count += word == what && size == frames;
    return count;
  }

  // Opens Send (an activation tone) and chooses Echo (another), so that the
  // device is open when the File # prompt waits.
  static void ToTheFirstName(TerminalSession& term) {
    ASSERT_TRUE(WaitForMenu(term, 1, "the menu at start"));
    Choose(term, 's', kSendTitle);
    ASSERT_TRUE(term.WaitForRow(kEntryRow, " File # 1 : "));
  }
};

class BeepTest : public BeepFixture, public testing::WithParamInterface<DeviceCase> {};

TEST_P(BeepTest, EveryBeepSoundsOnTheDeviceOrRingsTheBell) {
  const DeviceCase& run = GetParam();
  SessionOptions options;
  if (!Options(run, options)) GTEST_SKIP() << "built without ALSA";
  TerminalSession term(options);
  ToTheFirstName(term);
  // Code page 437 has no euro sign: each is refused with a beep, a while
  // apart, so that none is asked for while another sounds.
  for (int i = 0; i < 3; ++i) {
    term.Send("a\u20ac");
    ASSERT_TRUE(term.WaitFor([&] { return term.Cursor().col == kEntryColumn + 13 + i; }, "the letter before it"));
    term.Pump(milliseconds(300));
  }
  EXPECT_EQ(run.bells, term.BellCount());
  if (run.device == DeviceCase::kFake) {
    EXPECT_EQ(run.beeps, Writes("write", kBeepFrames));
  }
  term.Press(WalkKey::kEsc);
  ASSERT_TRUE(WaitForMenu(term, 1, "the menu after Esc"));
  QuitWithClosingLine(term);
}

INSTANTIATE_TEST_SUITE_P(Devices, BeepTest,
                         testing::Values(DeviceCase{"NoDevice", DeviceCase::kMissing, "", 3, 0},
                                         DeviceCase{"DeviceFailsAtATone", DeviceCase::kFake, "0", 3, 0},
                                         DeviceCase{"DeviceFailsAtTheBeep", DeviceCase::kFake, "2", 3, 0},
                                         DeviceCase{"WorkingDevice", DeviceCase::kFake, "", 0, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// 45 keys past the 255 of a line, pasted at once, ask for 45 beeps within a
// few milliseconds: the first sounds and the others are dropped, so the
// program takes the keys after them at once.
TEST_F(BeepFixture, ABeepAskedForWhileOneSoundsIsDropped) {
  SessionOptions options;
  if (!Options({"", DeviceCase::kFake, "", 0, 0}, options)) GTEST_SKIP() << "built without ALSA";
  TerminalSession term(options);
  ToTheFirstName(term);
  term.Send(std::string(300, 'x') + "\r");
  ASSERT_TRUE(term.WaitForRow(kEntryRow, " File # 2 : ", milliseconds(2000))) << "the paste held the program";
  EXPECT_GE(Writes("write", kBeepFrames), 1);
  // A slow machine may take the keys longer than one beep lasts.
  EXPECT_LE(Writes("write", kBeepFrames), 3);
  EXPECT_EQ(0, term.BellCount());
  term.Press(WalkKey::kEsc);
  ASSERT_TRUE(WaitForMenu(term, 1, "the menu after Esc"));
  QuitWithClosingLine(term);
}

}  // namespace
}  // namespace quaymark::e2e
