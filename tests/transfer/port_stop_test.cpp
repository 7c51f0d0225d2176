// A transfer whose template names the device: the device of the active
// port in the command, and the check before it, which stops the transfer
// before anything runs as an invalid directory does.
#include "transfer/transfer_rig.h"

namespace quaymark {
namespace {

using namespace quaymark::testing;

TEST(PortTransfer, TheCommandGetsTheDeviceOfTheActivePort) {
  PortRig rig({kYmodem});
  rig.Script({"fw.bin", "", "n"});
  rig.Run(kSend);
  const std::string command = "t=" + kById + ";stty -F $t 115200 raw -echo&&sb -vv fw.bin  <$t >$t";
  EXPECT_EQ(rig.fake.shell.runs, (std::vector<RunCommand>{{command, "/home/user"}}));
}

TEST(PortTransfer, ATemplateWithoutTheDeviceLeavesThePortAlone) {
  PortRig rig({kLocal});
  rig.ports.statuses.clear();
  rig.Script({"a", "", "n"});
  rig.Run(kSend);
  EXPECT_EQ(rig.fake.shell.runs.size(), 1u);
  EXPECT_TRUE(rig.ports.asked.empty());
}

TEST(PortTransfer, APortThatCannotBeUsedStopsTheTransferBeforeAnythingRuns) {
  // Too long for row 24 alone, each notice goes on over rows 23 and 24,
  // broken at a blank.
  const std::string held = "Port COM1 (" + kById + ") is in|use by picocom (process 4242). Press a key...";
  const struct {
    const char* name;
    TemplateField template_field;
    std::string device;  // what ports.cfg names for COM1
    std::vector<std::string> lines;
    std::function<void(FakePortSystem&)> arrange;
    std::string notice;  // rows 23 and 24 as "23|24" while the last key is awaited
  } cases[] = {
      {"held, send",
       kSend,
       kById,
       {"fw.bin", "", "n"},
       [](FakePortSystem& p) {
         p.AddProcess(4242, 1, "picocom", 0, {{kUsb, false}});
       },
       held},
      {"locked, receive, answer Y",
       kReceive,
       kById,
       {"y"},
       [](FakePortSystem& p) {
         p.AddProcess(4242, 1, "picocom");
         p.files["/run/lock/LCK..ttyUSB0"] = "      4242\n";
       },
       held},
      {"unplugged",
       kReceive,
       kById,
       {"n"},
       [](FakePortSystem& p) { p.statuses.clear(); },
       "Port COM1 (" + kById + ") not|found. Press a key..."},
      {"a short name without permission",
       kSend,
       "/dev/ttyUSB0",
       {"", "n"},
       [](FakePortSystem& p) {
         p.AddDevice("/dev/ttyUSB0", kUsb);
         p.usable.clear();
       },
       "Port COM1 (/dev/ttyUSB0): no permission; it belongs to group dialout. Press a|key..."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PortRig rig({kYmodem});
    rig.state.SoundOn = true;
    c.arrange(rig.ports);
    rig.state.port_devices[0] = c.device;
    const std::vector<std::string> rows = rig.RunWith(c.template_field, c.lines);

    EXPECT_TRUE(rig.fake.shell.runs.empty());
    EXPECT_EQ(rig.fake.keys.Remaining(), 1u) << "no key is read after the one that stops it";
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back(), c.notice);
    EXPECT_TRUE(rig.state.menu.note.empty()) << "nothing to tell";
    EXPECT_EQ(rig.fake.system.changes, (std::vector<std::string>{"/home/user"})) << "no directory was entered";
    EXPECT_EQ(rig.fake.speaker.sounds, (std::vector<std::string>{"tone 550 0.5", "tone 550 0.5"})) << "no tune";
    EXPECT_FALSE(rig.dir.ReadFile("quaymark.log")) << "nothing to log";
    rig.ExpectMainScreenAsItWas();
  }
}

}  // namespace
}  // namespace quaymark
