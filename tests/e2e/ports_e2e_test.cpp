// Serial ports seen from a terminal: ports.cfg names COM1 by a link to one
// end of a socat pair of pseudo-terminals, `quaymark 1 115200` sends and
// receives over it with the demo's YMODEM entry and real lrzsz, and the
// check before a transfer stops it, with what is wrong on rows 23 and 24,
// before anything runs. An inotify watch on the device shows that the
// check never opens it (a command would: stty opens the line).
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "e2e/program_screens.h"
#include "e2e/quaymark_test.h"
#include "e2e/transfer_fixture.h"
#include "support/open_watch.h"
#include "support/other_user.h"

namespace quaymark::e2e {
namespace {

namespace fs = std::filesystem;

// A process named "sleep" for a minute, its standard input the file `path`
// when one is given, so that it holds that device open; killed at the end.
std::unique_ptr<Helper> Sleeper(const std::string& path = "/dev/null") {
  return std::make_unique<Helper>(std::vector<std::string>{"/bin/sleep", "60"}, path, "/dev/null");
}

// Whether process `pid`'s standard input is `path`, as /proc shows what it
// holds open.
bool Holds(pid_t pid, const std::string& path) {
  std::error_code error;
  return fs::read_symlink("/proc/" + std::to_string(pid) + "/fd/0", error) == fs::canonical(path, error);
}

// A UUCP lock file of the HDB form, LCK..NAME with ten digits and a line
// feed, removed at the end; empty Path() when no lock directory can be
// written here.
class LockFile {
 public:
  LockFile(const std::string& name, pid_t pid) {
    for (const char* directory : {"/run/lock/", "/var/lock/"}) {
      const std::string path = std::string(directory) + "LCK.." + name;
      std::FILE* file = std::fopen(path.c_str(), "wx");
      if (file == nullptr) continue;
      std::fprintf(file, "%10d\n", static_cast<int>(pid));
      std::fclose(file);
      path_ = path;
      return;
    }
  }
  ~LockFile() {
    if (!path_.empty()) fs::remove(path_);
  }
  LockFile(const LockFile&) = delete;
  LockFile& operator=(const LockFile&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// A process number that was in use a moment ago and is no longer.
pid_t EndedProcess() {
  const pid_t pid = fork();
  if (pid == 0) _exit(0);
  waitpid(pid, nullptr, 0);
  return pid;
}

std::string GroupOf(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return "?";
  const group* entry = getgrgid(status.st_gid);
  return entry != nullptr ? entry->gr_name : std::to_string(status.st_gid);
}

class PortsTest : public TransferTest {
 protected:
  static std::string DemoTable() {
    return quaymark::testing::ReadBytes((kDemoDir / "proto.cfg").string()).value_or("");
  }
  // The demo's YMODEM entry first, then a recorder of the device it gets.
  void WriteDemoYmodemAndRecorder() {
    const std::string demo = DemoTable();
    WriteRecorder();
    dir_.WriteFile("c/proto.cfg", demo.substr(kRecordSize, kRecordSize) +
                                      Protocol("Recorder", bin_dir_, "./record.sh send %d", "./record.sh receive %d"));
    ASSERT_EQ(demo.substr(kRecordSize, 6), "YMODEM");
  }
  void WritePorts(const std::string& text) const { dir_.WriteFile("c/ports.cfg", text); }

  // A line whose first end is linked as `name` in the test's directory;
  // the link's name is the port's name for a lock file, so it is made
  // unique among tests that run side by side.
  std::unique_ptr<SerialLine> Line(const std::string& name) {
    auto line = std::make_unique<SerialLine>(dir_.PathOf(name), dir_.PathOf(name + "-far"), dir_.PathOf("socat.log"));
    EXPECT_TRUE(line->Ready());
    return line;
  }

  // What rows 23 and 24 show of a notice: it starts on row 23 when it is
  // too long for row 24.
  static std::string NoticeShown(const TerminalSession& term) {
    // A notice over two rows is broken at a blank.
    return term.RowTrimmed(23).empty() ? term.RowTrimmed(24) : term.RowTrimmed(23) + " " + term.RowTrimmed(24);
  }

  // Sends fw.bin with the demo's YMODEM entry and waits for `notice`.
  static testing::AssertionResult SendRefused(TerminalSession& term, const std::string& notice) {
    if (auto menu = WaitForMenu(term, 1, "the menu at start"); !menu) return menu;
    Choose(term, 's', kSendTitle, 1);
    TypeFileNames(term, {"fw.bin"});
    AnswerQuitQuestion(term, "n");
    return term.WaitFor([&] { return NoticeShown(term) == notice; }, "\"" + notice + "\" on rows 23 and 24");
  }

  // With COM1 at `device`, a send with the demo's YMODEM entry is refused
  // with "Port COM1 (device)", `why` and " Press a key..."; after the key
  // the menu is back as it was, no command ran, and nothing opened
  // `watched` (when given).
  void ExpectRefused(const std::string& device, const std::string& watched, const std::string& why,
                     bool unprivileged = false) {
    WritePorts("COM1=" + device + "\n");
    std::optional<quaymark::testing::OpenWatch> watch;
    if (!watched.empty()) watch.emplace(watched);
    SessionOptions options = Quaymark({"1", "115200"});
    options.unprivileged = unprivileged;
    TerminalSession term(options);
    ASSERT_TRUE(SendRefused(term, "Port COM1 (" + device + ")" + why + " Press a key..."));
    if (watch) {
      EXPECT_EQ(watch->Opens(), 0);
    }
    term.Send("x");
    EXPECT_TRUE(WaitForMenu(term, 1, "the menu after the notice"));
    EXPECT_FALSE(dir_.ReadFile("c/quaymark.log")) << "a command ran";
    QuitWithClosingLine(term);
  }

  // A device name no other test running meanwhile uses (each runs in a
  // process of its own), short enough that the notices naming it show it
  // whole.
  // A send on the line with the demo's YMODEM entry runs: the recorder
  // gets the device.
  void ExpectSendRuns() {
    WritePorts("COM1=" + dir_.PathOf(unique_) + "\n");
    TerminalSession term(Quaymark({"1", "115200"}));
    ASSERT_TRUE(WaitForMenu(term, 1, "the menu at start"));
    Choose(term, 's', kSendTitle, 2);
    AnswerQuitQuestion(term, "n");
    EXPECT_EQ((Call{bin_dir_, {"send", dir_.PathOf(unique_)}}), TakeCall(term));
    term.Press(WalkKey::kEnter);
    ASSERT_TRUE(WaitForMenu(term, 1, "the menu after the transfer"));
    QuitWithClosingLine(term);
  }

  const std::string unique_ = "qm" + std::to_string(getpid());
};

// A newcomer's set-up: one ports.cfg line, `quaymark 1 115200`, and the
// demo's YMODEM entry, both ways, files compared byte for byte.
TEST_F(PortsTest, TheDemosYmodemSendsAndReceivesOverALineNamedInPortsCfg) {
  QUAYMARK_NEED_LRZSZ();
  dir_.WriteFile("c/proto.cfg", DemoTable());
  SerialLine line(dir_.PathOf("ttyA"), dir_.PathOf("ttyB"), dir_.PathOf("socat.log"));
  ASSERT_TRUE(line.Ready());
  WritePorts("# The board's bootloader\r\nCOM1=" + dir_.PathOf("ttyA") + "\r\n");
  const std::string small = "A small file.\r\nWith CR LF and a \x1a byte.\n";
  const std::string firmware = RandomBytes(16 * 1024 + 77);
  dir_.WriteFile("w/small.txt", small);
  dir_.WriteFile("w/fw.bin", firmware);
  dir_.MakeDir("in");
  // lrzsz's rb leaves the end of the batch unanswered, and sb would wait a
  // minute for it: the far end answers it once rb is done.
  Helper receiver(
      "cd '" + dir_.PathOf("in") + "' && timeout 90 rb <../ttyB >../ttyB; got=$?; printf '\\006' >../ttyB; exit $got",
      dir_.PathOf("rb.log"));
  ASSERT_TRUE(receiver.Started());

  TerminalSession term(Quaymark({"1", "115200"}));
  ASSERT_TRUE(WaitForMenu(term, 1, "the menu at start"));
  EXPECT_EQ(term.Text(21, 2, 66), " Communication Port: COM1  Speed: 115200 Baud  Video: Monochrome  ");
  Choose(term, 's', kSendTitle, 2);
  TypeFileNames(term, {"small.txt", "fw.bin"});
  AnswerQuitQuestion(term, "n");
  ASSERT_TRUE(WaitForMenu(term, 1, "the menu after the send", kTransferTimeout)) << term.Dump();
  EXPECT_TRUE(term.WaitFor([&] { return receiver.Exited().has_value(); }, "rb's end", kTransferTimeout));
  EXPECT_EQ(0, receiver.Exited().value_or(-1)) << dir_.ReadFile("rb.log").value_or("");
  EXPECT_EQ(dir_.ReadFile("in/small.txt"), small);
  EXPECT_EQ(dir_.ReadFile("in/fw.bin"), firmware);
  // The command names the line by its link, as ports.cfg does.
  const std::string logged = dir_.ReadFile("c/quaymark.log").value_or("");
  EXPECT_NE(logged.find("\tt=" + dir_.PathOf("ttyA") + ";stty -F \"$t\" 115200 raw -echo&&sb -vv small.txt fw.bin  <"),
            std::string::npos)
      << logged;

  const std::string back = RandomBytes(9000);
  dir_.MakeDir("out");
  dir_.WriteFile("out/back.bin", back);
  Helper sender("cd '" + dir_.PathOf("out") + "' && exec timeout 90 sb back.bin <../ttyB >../ttyB",
                dir_.PathOf("sb.log"));
  ASSERT_TRUE(sender.Started());
  Choose(term, 'r', kReceiveTitle, 2);
  AnswerQuitQuestion(term, "n");
  ASSERT_TRUE(WaitForMenu(term, 2, "the menu after the receive", kTransferTimeout)) << term.Dump();
  EXPECT_EQ(dir_.ReadFile("w/back.bin"), back) << dir_.ReadFile("sb.log").value_or("");
  QuitWithClosingLine(term);
}

TEST_F(PortsTest, AMissingDeviceStopsTheTransfer) {
  WriteDemoYmodemAndRecorder();
  ExpectRefused(dir_.PathOf("ttyUSB0"), "", " not found.");
}

TEST_F(PortsTest, AFifoIsNotADeviceAndIsNotOpened) {
  WriteDemoYmodemAndRecorder();
  const std::string fifo = dir_.PathOf("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  ExpectRefused(fifo, fifo, " is not a device.");
}

// Another user got in first and made ports.cfg in the shared directory,
// naming a line whose far end they hold: the file is not read, the note row
// says so, and a send goes to COM1's own device (or is stopped there),
// never to their line.
TEST_F(PortsTest, APlantedPortsFileLeadsNoSendToItsLine) {
  if (!quaymark::testing::RunningAsRoot()) GTEST_SKIP() << "a second user is needed, and only root can act as one";
  WriteDemoYmodemAndRecorder();
  const auto line = Line(unique_);
  ASSERT_EQ(chmod(dir_.Path().c_str(), 0755), 0);
  ASSERT_EQ(chmod(dir_.PathOf("c").c_str(), 01777), 0);
  const std::string planted = dir_.PathOf("c/ports.cfg"), text = "COM1=" + dir_.PathOf(unique_) + "\n";
  ASSERT_EQ(0, quaymark::testing::RunUnprivileged([&] {
              const int fd = open(planted.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
              const bool written = fd >= 0 && fchmod(fd, 0666) == 0 &&
                                   write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
              return written && close(fd) == 0 ? 0 : 1;
            }));
  quaymark::testing::OpenWatch watch(fs::canonical(dir_.PathOf(unique_)));
  TerminalSession term(Quaymark({"1", "115200"}));
  ASSERT_TRUE(term.WaitForRow(23, "ports.cfg: Permission denied"));
  Choose(term, 's', kSendTitle, 2);
  AnswerQuitQuestion(term, "n");
  const std::string default_device = "Port COM1 (/dev/ttyS0)";
  ASSERT_TRUE(
      term.WaitFor([&] { return dir_.ReadFile("record").has_value() || NoticeShown(term).starts_with(default_device); },
                   "the recorder's note or a notice about COM1's own device"));
  if (dir_.ReadFile("record")) {
    EXPECT_EQ((Call{bin_dir_, {"send", "/dev/ttyS0"}}), TakeCall(term));
  }
  EXPECT_EQ(watch.Opens(), 0) << "the planted line was opened";
  EXPECT_EQ(dir_.ReadFile("c/ports.cfg"), text);
}

// Tried as a user without privileges, also when the tests run as root:
// a device its group may use names the group.
TEST_F(PortsTest, ADeviceWithoutPermissionNamesItsGroup) {
  WriteDemoYmodemAndRecorder();
  const auto line = Line(unique_);
  const std::string device = fs::canonical(dir_.PathOf(unique_));
  ASSERT_EQ(chmod(device.c_str(), 0060), 0);
  quaymark::testing::GiveTo(dir_.Path().c_str(), quaymark::testing::Unprivileged());
  ExpectRefused(dir_.PathOf(unique_), device, ": no permission; it belongs to group " + GroupOf(device) + ".",
                /*unprivileged=*/true);
}

// A device no group may use is not said to belong to a group to join.
TEST_F(PortsTest, ADeviceNoGroupMayUseNamesWhoMay) {
  WriteDemoYmodemAndRecorder();
  const auto line = Line(unique_);
  const std::string device = fs::canonical(dir_.PathOf(unique_));
  ASSERT_EQ(chmod(device.c_str(), 0), 0);
  quaymark::testing::GiveTo(dir_.Path().c_str(), quaymark::testing::Unprivileged());
  // Run as root, the line is root's; else it is the tests' own user's.
  ExpectRefused(dir_.PathOf(unique_), device,
                quaymark::testing::RunningAsRoot() ? ": no permission; only root may use it."
                                                   : ": no permission; only its owner may use it.",
                /*unprivileged=*/true);
}

TEST_F(PortsTest, ALockWithALiveProcessHoldsThePort) {
  WriteDemoYmodemAndRecorder();
  const auto line = Line(unique_);
  const auto picocom = Sleeper();
  const LockFile lock(unique_, picocom->Pid());
  if (lock.Path().empty()) GTEST_SKIP() << "neither /run/lock nor /var/lock can be written here";
  ExpectRefused(dir_.PathOf(unique_), dir_.PathOf(unique_),
                " is in use by sleep (process " + std::to_string(picocom->Pid()) + ").");
}

TEST_F(PortsTest, AProcessWithTheDeviceOpenHoldsThePort) {
  WriteDemoYmodemAndRecorder();
  const auto line = Line(unique_);
  const auto picocom = Sleeper(dir_.PathOf(unique_));
  ASSERT_TRUE(Eventually([&] { return Holds(picocom->Pid(), dir_.PathOf(unique_)); }));
  ExpectRefused(dir_.PathOf(unique_), dir_.PathOf(unique_),
                " is in use by sleep (process " + std::to_string(picocom->Pid()) + ").");
}

// A lock naming a process that has ended, but that no one has reaped yet
// (a zombie), is stale too.
TEST_F(PortsTest, ALockOfAZombieDoesNotStopIt) {
  WriteDemoYmodemAndRecorder();
  const auto line = Line(unique_);
  const pid_t zombie = fork();
  if (zombie == 0) _exit(0);
  siginfo_t ended{};
  ASSERT_EQ(waitid(P_PID, static_cast<id_t>(zombie), &ended, WEXITED | WNOWAIT), 0) << "ended, not reaped";
  const LockFile lock(unique_, zombie);
  if (lock.Path().empty()) GTEST_SKIP() << "neither /run/lock nor /var/lock can be written here";
  ExpectSendRuns();
  waitpid(zombie, nullptr, 0);
}

// A stale lock, a line whose far end socat holds, and the program's own
// terminal are no reason to stop: the recorder gets the device.
TEST_F(PortsTest, AStaleLockTheLinesFarEndAndTheProgramsOwnTerminalDoNotStopIt) {
  WriteDemoYmodemAndRecorder();
  const auto line = Line(unique_);
  const LockFile stale(unique_, EndedProcess());
  ExpectSendRuns();

  // Started the way a login on a serial line starts it, with the line as
  // its own terminal, which its parent holds open too.
  SessionOptions own = Quaymark({"1", "115200"});
  own.args = {"-c", "printf 'COM1=%s\\n' \"$(tty)\" >'" + config_dir_ + "/ports.cfg' && exec " +
                        std::string(QUAYMARK_BINARY) + " 1 115200"};
  own.program = "/bin/sh";
  TerminalSession term(own);
  ASSERT_TRUE(WaitForMenu(term, 1, "the menu at start"));
  const std::string terminal = dir_.ReadFile("c/ports.cfg").value_or("COM1=?\n").substr(5);
  Choose(term, 'r', kReceiveTitle, 2);
  AnswerQuitQuestion(term, "n");
  EXPECT_EQ((Call{bin_dir_, {"receive", terminal.substr(0, terminal.size() - 1)}}), TakeCall(term));
  term.Press(WalkKey::kEnter);
  ASSERT_TRUE(WaitForMenu(term, 2, "the menu after the transfer"));
  QuitWithClosingLine(term);
}

TEST_F(PortsTest, ABadLineOfPortsCfgIsNamedOnTheNoteRowAtTheStart) {
  WriteDemoYmodemAndRecorder();
  WritePorts("# adapters\nCOM2=" + dir_.PathOf("usb") + "\nCOM3 /dev/ttyUSB1\n");
  TerminalSession term(Quaymark({"2", "115200"}));
  ASSERT_TRUE(term.WaitForRow(23, "ports.cfg line 3: expected COMn=/dev/..."));
  ASSERT_TRUE(term.WaitForRow(12, " Quit"));
  // The rest of the file counts: COM2 is the adapter.
  Choose(term, 's', kSendTitle, 2);
  AnswerQuitQuestion(term, "n");
  ASSERT_TRUE(term.WaitFor([&] { return NoticeShown(term).starts_with("Port COM2 (" + dir_.PathOf("usb") + ")"); },
                           "the notice for COM2's adapter"));
  term.Send("x");
  ASSERT_TRUE(WaitForMenu(term, 1, "the menu after the notice"));
  QuitWithClosingLine(term);
}

}  // namespace
}  // namespace quaymark::e2e
