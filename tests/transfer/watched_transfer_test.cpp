// A transfer watched while it runs: the command's screen above the frame,
// its progress below it, read from a process table where the protocol
// program holds the port; and what is told of it afterwards.
#include <regex>

#include "progress/command_view.h"
#include "transfer/transfer_rig.h"

namespace quaymark {
namespace {

using namespace quaymark::testing;

constexpr pid_t kShell = 701, kSender = 702;
constexpr std::int64_t kImage = 399360;  // 390 KiB

// The directory the protocol runs in, made before the rig that names it.
struct ProtocolDir {
  TempDir files;
};

// The YMODEM entry run in a real directory holding fw.img, with sb below
// the shell below Quaymark once the command runs.
struct WatchRig : ProtocolDir, PortRig {
  WatchRig() : PortRig({ProtocolRecord::From("YMODEM", files.Path(), "t=%d;sb -vv %f <$t >$t", "t=%d;rb <$t >$t")}) {
    files.WriteFile("fw.img", std::string(static_cast<std::size_t>(kImage), 'x'));
    fake.system.AddFile(files.Path(), "fw.img", kImage);
    image = files.Path() + "/fw.img";
    DrawMainScreen(console, state);
    for (int row = 1; row <= Screen::kWindowRows; ++row) drawn.push_back(Row(row));
  }
  // sb with fw.img read to `position` and `line` bytes written.
  void SenderAt(std::int64_t position, std::int64_t line) {
    FakeProcessTable& table = ports.processes;
    if (!table.stats.contains(kSender)) {
      ports.AddProcess(kShell, kQuaymark, "sh");
      ports.AddProcess(kSender, kShell, "sb", 0, {HeldDevice{kUsb, false}});
    }
    OpenFile file;
    file.fd = 3;
    file.path = image;
    file.regular = true;
    file.size = kImage;
    file.position = position;
    file.reads = true;
    table.files[kSender] = {file};
    table.io[kSender] = ProcessIo{0, line};
  }
  void Send() {
    Script({"fw.img", "", "n"});
    fake.keys.Add("x");  // for a notice
    Run(kSend);
  }
  std::string Row(int row) const { return Trimmed(fake.screen, row); }

  std::string image;
  // The main screen's rows as the transfer began, from row 1.
  std::vector<std::string> drawn;
};

TEST(WatchedTransfer, ShowsTheCommandAboveTheFrameAndItsProgressBelow) {
  WatchRig rig;
  std::vector<std::string> rows_23, rows_24;
  rig.fake.shell.watched = [&](const Shell::Watch& watch) {
    rows_23.push_back(rig.Row(23));
    EXPECT_EQ(watch.output("Sending fw.img, 3120 blocks\r\nSent 800 of 3120\r"), "");
    rig.SenderAt(200000, 200000);
    watch.tick();
    rows_23.push_back(rig.Row(23));
    rows_24.push_back(rig.Row(24));
    // The view's answer to a cursor report goes back to the command.
    EXPECT_EQ(watch.output("\x1b[6n"), "\x1b[2;1R");
    // Its count of what it wrote holds the 4 bytes of the question too.
    rig.SenderAt(kImage, kImage + 4);
    rig.ports.processes.files[kSender].clear();  // closed
    watch.tick();
    rows_23.push_back(rig.Row(23));
  };
  rig.Send();

  EXPECT_EQ(rig.fake.shell.watched_runs, 1);
  ASSERT_EQ(rows_23.size(), 3u);
  // Cut to the row, which the command does not pass.
  EXPECT_EQ(rows_23[0], ("Command Line: t=" + kById + ";sb -vv fw.img  <$t >$t").substr(0, 80));
  EXPECT_EQ(rows_23[1], "Sending fw.img [#########.........] 50%");
  EXPECT_EQ(rows_23[2], "Sending fw.img [##################] 100%");
  EXPECT_TRUE(rows_24[0].starts_with("195 of 390 KiB  ")) << rows_24[0];
  EXPECT_TRUE(rows_24[0].ends_with(" gone")) << rows_24[0];
  // The command's lines stay above the frame, which is kept.
  EXPECT_EQ(rig.Row(1), "Sending fw.img, 3120 blocks");
  EXPECT_EQ(rig.Row(2), "Sent 800 of 3120");
  for (int row = 20; row <= 22; ++row) EXPECT_EQ(rig.Row(row), rig.drawn[row - 1]) << row;
  EXPECT_TRUE(std::regex_match(rig.result.note, std::regex(R"(Send YMODEM: exit 0, [0-9.]+ s; sent fw\.img )"
                                                           R"(399,360 B at [0-9.]+ KB/s\.)")))
      << rig.result.note;
  const std::string log = rig.dir.ReadFile("quaymark.log").value_or("");
  EXPECT_TRUE(std::regex_search(log, std::regex("\tfw\\.img\t399360\t[0-9]+ B/s\n$"))) << log;
}

TEST(WatchedTransfer, ASendThatFailsNamesHowFarItCameAndTellsTheFailureBelowItsScreen) {
  WatchRig rig;
  rig.fake.shell.status = 1 << 8;  // exit 1
  rig.fake.shell.watched = [&](const Shell::Watch& watch) {
    watch.output("Sending fw.img\r\nCancelled\r\n");
    rig.SenderAt(kImage, 98304 + 4000);  // read whole, line ahead of the far end
    watch.tick();
    rig.SenderAt(kImage, 98304 + 4000);
    watch.tick();
  };
  NoticeKeyboard noticing(rig.fake);
  Console console{rig.fake.screen, noticing, rig.fake.speaker, rig.shell, rig.fake.system};
  rig.Script({"fw.img", "", "n"});
  rig.fake.keys.Add("x");
  rig.result = RunTransfer(console, rig.state, kSend, rig.ports);

  ASSERT_FALSE(noticing.rows_24.empty());
  EXPECT_EQ(noticing.rows_24.back(), "Protocol program ended with exit status 1. Press a key...");
  EXPECT_EQ(rig.Row(2), "Cancelled");
  EXPECT_TRUE(std::regex_match(
      rig.result.note, std::regex(R"(Send YMODEM: exit 1, [0-9.]+ s; sent fw\.img 100 of 390 KiB at [0-9.]+ KB/s\.)")))
      << rig.result.note;
  const std::string log = rig.dir.ReadFile("quaymark.log").value_or("");
  EXPECT_NE(log.find("\tfw.img\t102304\t"), std::string::npos) << log;
}

TEST(WatchedTransfer, AFullScreenCommandTakesAllRowsUntilItLeavesIt) {
  WatchRig rig;
  std::vector<std::string> frame_row, last_row;
  rig.fake.shell.watched = [&](const Shell::Watch& watch) {
    rig.SenderAt(1000, 1000);
    watch.tick();
    watch.output("\x1b[?1049h\x1b[H\x1b[2J\x1b[21;1HC-Kermit frame\x1b[24;1HX to cancel");
    watch.tick();
    frame_row.push_back(rig.Row(21));
    last_row.push_back(rig.Row(24));
    watch.output("\x1b[?1049l");
    frame_row.push_back(rig.Row(21));
    last_row.push_back(rig.Row(23));
  };
  rig.Send();
  EXPECT_EQ(frame_row, (std::vector<std::string>{"C-Kermit frame", rig.drawn[20]}));
  EXPECT_EQ(last_row[0], "X to cancel");
  EXPECT_TRUE(last_row[1].starts_with("Sending fw.img [")) << last_row[1];
}

TEST(WatchedTransfer, WithoutProcToReadOnlyTheTimeGoneShowsAndNoRateIsTold) {
  WatchRig rig;
  std::string row_24;
  rig.fake.shell.watched = [&](const Shell::Watch& watch) {
    rig.SenderAt(5000, 5000);
    rig.ports.processes.unreadable.insert(kSender);
    watch.tick();
    row_24 = rig.Row(24);
  };
  rig.Send();
  EXPECT_TRUE(std::regex_match(row_24, std::regex("[0-9]+:[0-9]{2} gone"))) << row_24;
  EXPECT_TRUE(
      std::regex_match(rig.result.note, std::regex(R"(Send YMODEM: exit 0, [0-9.]+ s; sent fw\.img 399,360 B\.)")))
      << rig.result.note;
}

TEST(WatchedTransfer, TheTerminalItselfOrATemplateWithoutTheDeviceGetsTheTerminal) {
  const struct {
    const char* name;
    bool own_terminal;
    const char* send;
  } cases[] = {
      {"the line is the program's own terminal", true, "t=%d;sb -vv %f <$t >$t"},
      {"the template does not name the device", false, "sb -vv %f"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PortRig rig({ProtocolRecord::From("YMODEM", "", c.send, "rb")});
    if (c.own_terminal) rig.ports.processes.stats[kQuaymark].terminal = kUsb;
    rig.fake.shell.watched = [](const Shell::Watch&) { ADD_FAILURE() << "watched"; };
    rig.Script({"fw.img", "", "n"});
    rig.Run(kSend);
    EXPECT_EQ(rig.fake.shell.runs.size(), 1u);
    EXPECT_EQ(rig.fake.shell.watched_runs, 0);
    EXPECT_TRUE(rig.result.note.starts_with("Send YMODEM: exit 0, ")) << rig.result.note;
  }
}

}  // namespace
}  // namespace quaymark
