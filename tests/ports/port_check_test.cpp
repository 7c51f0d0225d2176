// The check of a serial device before a command that names it, on a faked
// system: a login shell under sshd, Quaymark in it on /dev/pts/3, a USB
// adapter at /dev/ttyUSB0 with its by-id link, and ttyS0 as the kernel's
// console. The refusals are compared as their words (RefusalText).
#include "ports/port_check.h"

#include <gtest/gtest.h>

#include <functional>

#include "ports/fake_ports.h"

namespace quaymark {
namespace {

using testing::FakePortSystem;
using Kind = PortRefusal::Kind;

// Runs CheckPort against a system made of tables and compares the refusal it gives, or the lack of
// one. A World sets up the usual machine, a case's arrange function then changes its tables, and
// Check passes the path through Refusal and CheckPort to Words. As each case gets a new World, no
// change carries over to the next. Many cases differ from a neighbour in one detail, which shows
// what decides the answer, and some break two rules at once, which shows the refusal that goes
// first. The last tests take the wording, the active port and the search for %d by themselves.
const std::string kById = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K-if00-port0";
// Processes hold devices by these numbers, not by path, so a holder is found whichever name the
// port was asked by. kSerial0 has to agree with the "4:64" in the text World gives for
// /proc/consoles.
const dev_t kUsb = makedev(188, 0), kOwnPty = makedev(136, 3), kOtherPty = makedev(136, 7), kSerial0 = makedev(4, 64);
// Each is the parent of the next. The chain matters because Quaymark and its ancestors do not
// count as holders of a port, while other processes do.
constexpr pid_t kInit = 1, kSshd = 500, kShell = 600, kQuaymark = 700;

// What a caller leaves out stays empty or 0. Compared with a whole refusal, this also demands that
// the check fills in nothing that does not belong to the kind.
PortRefusal Refused(Kind kind, const std::string& port, const std::string& device, const std::string& group = "",
                    const std::string& program = "", pid_t pid = 0) {
  PortRefusal refusal;
  refusal.kind = kind;
  refusal.port = port;
  refusal.device = device;
  refusal.group = group;
  refusal.program = program;
  refusal.pid = pid;
  return refusal;
}

// A free port stays nullopt, so it cannot be mistaken for a refusal with an empty text.
std::optional<std::string> Words(const std::optional<PortRefusal>& refusal) {
  if (!refusal) return std::nullopt;
  return RefusalText(*refusal);
}

struct World {
  World() {
    // The check starts from this number to find which processes are its own line of ancestors.
    ports.processes.self = kQuaymark;
    ports.AddProcess(kInit, 0, "systemd");
    // The true marks the master side of the pseudo-terminal, which sshd holds; the shell and
    // Quaymark hold the other side of the same pair.
    ports.AddProcess(kSshd, kInit, "sshd", 0, {{kOwnPty, true}});
    ports.AddProcess(kShell, kSshd, "bash", kOwnPty, {{kOwnPty, false}});
    ports.AddProcess(kQuaymark, kShell, "quaymark", kOwnPty, {{kOwnPty, false}});
    ports.AddDevice("/dev/ttyUSB0", kUsb);
    ports.AddDevice(kById, kUsb);
    // Needed because the fake's RealPath gives back any path that has a status. Without this entry
    // the link would lead to itself and not to /dev/ttyUSB0.
    ports.real_paths[kById] = "/dev/ttyUSB0";
    ports.AddDevice("/dev/ttyS0", kSerial0);
    ports.AddDevice("/dev/pts/3", kOwnPty);
    ports.AddDevice("/dev/pts/7", kOtherPty);
    ports.files["/proc/consoles"] =
        "ttyS0                -W- (EC p a)    4:64\ntty0                 -WU (E  p  )    4:1\n";
  }
  // Gives the refusal itself, for tests that look at its fields. The path fills both places after
  // the name, so these cases do not tell the two apart.
  std::optional<PortRefusal> Refusal(const std::string& path, const std::string& name = "COM2") {
    return CheckPort(ports, SystemEncoding("UTF-8"), {name, path, path});
  }
  std::optional<std::string> Check(const std::string& path, const std::string& name = "COM2") {
    return Words(Refusal(path, name));
  }
  FakePortSystem ports;
};

// An arrange of nullptr leaves the World as built, and a notice of nullopt means the port must be
// found free.
struct CheckCase {
  const char* name;
  std::function<void(FakePortSystem&)> arrange;
  std::string path;
  std::optional<std::string> notice;
};

// The arrange function runs after World's constructor, so it can overwrite or erase what was set
// up there. The port is COM2 in all these cases, as Check's default gives it.
void RunCases(const std::vector<CheckCase>& cases) {
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.name);
    World world;
    if (c.arrange) c.arrange(world.ports);
    EXPECT_EQ(world.Check(c.path), c.notice);
  }
}

TEST(CheckPort, TheDeviceMustBeThereAsACharacterDeviceThisUserMayUse) {
  // Where a path has no status, the errno decides: the fake answers ENOENT for /dev/ttyUSB1, which
  // is "not found", while EACCES leaves open whether anything is there and gives "no permission".
  RunCases({
      {"an adapter free to use", nullptr, "/dev/ttyUSB0", std::nullopt},
      {"the same by its by-id link", nullptr, kById, std::nullopt},
      {"missing", nullptr, "/dev/ttyUSB1", "Port COM2 (/dev/ttyUSB1) not found."},
      {"a directory on the way that may not be searched", [](FakePortSystem& p) { p.errors["/home/x/com2"] = EACCES; },
       "/home/x/com2", "Port COM2 (/home/x/com2): no permission."},
      {"a FIFO",
       [](FakePortSystem& p) {
         // The path is not put among the usable ones either, yet the answer is "not a device":
         // what the file is gets settled before who may use it.
         p.statuses["/tmp/x"] = {false, 0, 0};
       },
       "/tmp/x", "Port COM2 (/tmp/x) is not a device."},
  });
}

// Joining the device's group is advised only where the group may use it.
TEST(CheckPort, APortThisUserMayNotUseSaysWhoMay) {
  const auto device = [](uid_t owner, gid_t group, mode_t mode) {
    // Captures by value, as the returned function runs long after the parameters of the outer one
    // are gone.
    return [owner, group, mode](FakePortSystem& p) {
      p.statuses["/dev/ttyUSB0"].owner = owner;
      p.statuses["/dev/ttyUSB0"].group = group;
      p.statuses["/dev/ttyUSB0"].mode = mode;
      // This is what brings the refusal about: the fake answers for access from its usable set
      // alone and does not look at the mode. Owner, group and mode only choose the words.
      p.usable.erase("/dev/ttyUSB0");
    };
  };
  const std::string no = "Port COM2 (/dev/ttyUSB0): no permission; ";
  // The group is named only if it may both read and write. 0660 has both bits, whereas 0640 lacks
  // the group's write bit and 0620 its read bit, so joining the group would not help. A group
  // without a name is given as its number.
  RunCases({
      {"0660 root:dialout", device(0, 20, 0660), "/dev/ttyUSB0", no + "it belongs to group dialout."},
      {"0660 of a group without a name", device(0, 1234, 0660), "/dev/ttyUSB0", no + "it belongs to group 1234."},
      {"0600 root:root", device(0, 0, 0600), "/dev/ttyUSB0", no + "only root may use it."},
      {"0640 root:dialout, which the group may only read", device(0, 20, 0640), "/dev/ttyUSB0",
       no + "only root may use it."},
      {"0620 root:tty, which the group may only write", device(0, 5, 0620), "/dev/ttyUSB0",
       no + "only root may use it."},
      {"0600 of another user", device(1001, 1001, 0600), "/dev/ttyUSB0", no + "only its owner may use it."},
  });
}

TEST(CheckPort, ALockFileWithALiveProcessHoldsThePortAndAStaleOneDoesNot) {
  // Adds the process along with the file, since a lock counts only while the process it names
  // lives.
  const auto lock = [](std::string path, std::string bytes) {
    return [path, bytes](FakePortSystem& p) {
      p.AddProcess(4242, kInit, "picocom");
      p.files[path] = bytes;
    };
  };
  const std::string in_use = "Port COM2 (/dev/ttyUSB0) is in use by picocom (process 4242).";
  // The stale case names 4243, which no World contains. The binary lock gives its length of 4,
  // because a string made from the literal alone would end at the first zero byte. A lock may be
  // named after the link or after the device it leads to, and both are looked for when the link is
  // asked about.
  RunCases({
      {"HDB lock in /run/lock", lock("/run/lock/LCK..ttyUSB0", "      4242\n"), "/dev/ttyUSB0", in_use},
      {"HDB lock in /var/lock", lock("/var/lock/LCK..ttyUSB0", "4242\n"), "/dev/ttyUSB0", in_use},
      {"binary lock", lock("/run/lock/LCK..ttyUSB0", std::string("\x92\x10\0\0", 4)), "/dev/ttyUSB0", in_use},
      {"the by-id name locked as ttyUSB0", lock("/run/lock/LCK..ttyUSB0", "4242\n"), kById,
       "Port COM2 (" + kById + ") is in use by picocom (process 4242)."},
      {"ttyUSB0 locked by its by-id name", lock("/run/lock/LCK..usb-FTDI_FT232R_USB_UART_A10K-if00-port0", "4242\n"),
       kById, "Port COM2 (" + kById + ") is in use by picocom (process 4242)."},
      {"a stale lock", [](FakePortSystem& p) { p.files["/run/lock/LCK..ttyUSB0"] = "      4243\n"; }, "/dev/ttyUSB0",
       std::nullopt},
      {"a lock without a process number", [](FakePortSystem& p) { p.files["/run/lock/LCK..ttyUSB0"] = "picocom\n"; },
       "/dev/ttyUSB0", std::nullopt},
      {"a lock of process 0", [](FakePortSystem& p) { p.files["/run/lock/LCK..ttyUSB0"] = "0\n"; }, "/dev/ttyUSB0",
       std::nullopt},
      // A terminal program that runs Quaymark for its transfers holds the
      // lock on behalf of them both.
      {"a lock of Quaymark's own parent", [](FakePortSystem& p) { p.files["/run/lock/LCK..ttyUSB0"] = "600\n"; },
       "/dev/ttyUSB0", std::nullopt},
      {"a lock of another port", lock("/run/lock/LCK..ttyUSB1", "4242\n"), "/dev/ttyUSB0", std::nullopt},
      // Another user's process, which /proc hides (hidepid), still lives.
      {"a lock whose program has no name",
       [](FakePortSystem& p) {
         // Process 4244 is hidden and never added, so its lock holds but there is no name to show,
         // hence "another program".
         p.files["/run/lock/LCK..ttyUSB0"] = "4244\n";
         p.processes.hidden.insert(4244);
       },
       "/dev/ttyUSB0", "Port COM2 (/dev/ttyUSB0) is in use by another program (process 4244)."},
      // A process that has ended holds nothing, though its parent has not
      // yet reaped it.
      {"a lock of a zombie",
       [](FakePortSystem& p) {
         // Goes to the process table directly, as AddProcess gives every process the state 'S'.
         p.processes.Add(4242, kInit, "picocom", 'Z');
         p.files["/run/lock/LCK..ttyUSB0"] = "4242\n";
       },
       "/dev/ttyUSB0", std::nullopt},
  });
}

// /proc/locks, which every user may read, names the holder whose
// descriptors this user may not see: another user's picocom, tio or
// microcom, which lock the device.
TEST(CheckPort, ALockOnTheDevicesNodeHoldsThePort) {
  using LockKind = FileLock::Kind;
  // The holder is given no open device, so a refusal in these cases can come only from the lock.
  const auto locked = [](LockKind kind, pid_t pid, ino_t inode, char state = 'S') {
    return [=](FakePortSystem& p) {
      p.processes.Add(4242, kInit, "picocom", state);
      // A lock on some other file comes first, so the search has to go past an entry that does not
      // match.
      p.processes.locks.push_back({LockKind::kPosix, 77, makedev(8, 1), 1234});
      // A lock names the file system and inode of the device's node, not the device number, so
      // both have to agree with what Status tells of the node.
      p.processes.locks.push_back({kind, pid, testing::kDeviceFiles, inode});
    };
  };
  // For 188:0 this is 1000 + 256 * 188 + 0 = 49128; the case with usb + 1 has the right file
  // system but the wrong inode.
  const ino_t usb = FakePortSystem::NodeOf(kUsb);
  const std::string in_use = "Port COM2 (/dev/ttyUSB0) is in use by picocom (process 4242).";
  // Only flock and POSIX locks of a living process outside Quaymark's own line refuse the port.
  // The lease and the open file's lock are on the right node and still do not count.
  RunCases({
      {"flock(2) of another user's picocom", locked(LockKind::kFlock, 4242, usb), "/dev/ttyUSB0", in_use},
      {"a POSIX lock", locked(LockKind::kPosix, 4242, usb), "/dev/ttyUSB0", in_use},
      {"asked by the by-id link", locked(LockKind::kFlock, 4242, usb), kById,
       "Port COM2 (" + kById + ") is in use by picocom (process 4242)."},
      {"a lock on another node", locked(LockKind::kFlock, 4242, usb + 1), "/dev/ttyUSB0", std::nullopt},
      {"a lock of an open file, which names no process", locked(LockKind::kOpenFile, -1, usb), "/dev/ttyUSB0",
       std::nullopt},
      {"a lease", locked(LockKind::kLease, 4242, usb), "/dev/ttyUSB0", std::nullopt},
      {"a lock of Quaymark's own parent", locked(LockKind::kFlock, kShell, usb), "/dev/ttyUSB0", std::nullopt},
      {"a lock of Quaymark itself", locked(LockKind::kFlock, kQuaymark, usb), "/dev/ttyUSB0", std::nullopt},
      {"a lock of a zombie", locked(LockKind::kFlock, 4242, usb, 'Z'), "/dev/ttyUSB0", std::nullopt},
  });
}

TEST(CheckPort, AProcessWithTheDeviceOpenHoldsItUnlessItIsOursOrTheLinesFarEnd) {
  // The parent is a parameter because kinship decides: the same open device counts or not
  // depending on where its holder stands in the tree.
  const auto holder = [](pid_t parent, std::vector<HeldDevice> devices) {
    return [parent, devices](FakePortSystem& p) { p.AddProcess(4242, parent, "picocom", 0, devices); };
  };
  const std::string in_use = "Port COM2 (/dev/ttyUSB0) is in use by picocom (process 4242).";
  // Being related is not enough to be let off: a child of Quaymark's shell is a sibling, not an
  // ancestor, and so holds the port. Holding a master lets a process off only for that same pair.
  // With both sides of pts/7 it is the far end of the line, but with the master of pts/3 and the
  // plain side of pts/7 it is a user of pts/7.
  RunCases({
      {"picocom on the adapter", holder(kInit, {{kUsb, false}}), "/dev/ttyUSB0", in_use},
      {"picocom on the adapter, asked by its link", holder(kInit, {{kOtherPty, false}, {kUsb, false}}), kById,
       "Port COM2 (" + kById + ") is in use by picocom (process 4242)."},
      {"picocom on another device", holder(kInit, {{makedev(188, 1), false}}), "/dev/ttyUSB0", std::nullopt},
      {"a child of Quaymark's shell, not an ancestor", holder(kShell, {{kUsb, false}}), "/dev/ttyUSB0", in_use},
      // The shell Quaymark runs in holds Quaymark's own terminal.
      {"our own terminal", nullptr, "/dev/pts/3", std::nullopt},
      {"a terminal another shell holds", holder(kSshd, {{kOtherPty, false}}), "/dev/pts/7",
       "Port COM2 (/dev/pts/7) is in use by picocom (process 4242)."},
      // socat holds both sides of the pseudo-terminal it makes.
      {"the far end of a pseudo-terminal", holder(kInit, {{kOtherPty, true}, {kOtherPty, false}}), "/dev/pts/7",
       std::nullopt},
      {"the master of another pseudo-terminal", holder(kInit, {{kOwnPty, true}, {kOtherPty, false}}), "/dev/pts/7",
       "Port COM2 (/dev/pts/7) is in use by picocom (process 4242)."},
  });
}

TEST(CheckPort, TheSystemConsoleIsRefusedUnlessItIsOurOwnTerminal) {
  const std::string console = "Port COM1 (/dev/ttyS0) is the system console.";
  const auto on_serial_console = [](FakePortSystem& p) {
    // Logged in on the serial console itself: getty, login and the shell.
    p.AddProcess(kShell, kSshd, "bash", kSerial0, {{kSerial0, false}});
    // Quaymark's controlling terminal is now the console's device, and that lifts the refusal.
    p.AddProcess(kQuaymark, kShell, "quaymark", kSerial0, {{kSerial0, false}});
  };
  // A table of its own rather than RunCases, as these ports are asked for as COM1.
  const struct {
    const char* name;
    std::function<void(FakePortSystem&)> arrange;
    std::string path;
    std::optional<std::string> notice;
  } cases[] = {
      {"ttyS0 as /proc/consoles lists it", nullptr, "/dev/ttyS0", console},
      {"even where this user may not use it", [](FakePortSystem& p) { p.usable.clear(); }, "/dev/ttyS0", console},
      {"/dev/console", [](FakePortSystem& p) { p.AddDevice("/dev/console", makedev(5, 1)); }, "/dev/console",
       "Port COM1 (/dev/console) is the system console."},
      {"our own terminal on the serial console", on_serial_console, "/dev/ttyS0", std::nullopt},
      {"no /proc/consoles", [](FakePortSystem& p) { p.files.erase("/proc/consoles"); }, "/dev/ttyS0", std::nullopt},
      {"a serial port that is no console", [](FakePortSystem& p) { p.AddDevice("/dev/ttyS1", makedev(4, 65)); },
       "/dev/ttyS1", std::nullopt},
  };
  // With the usable set cleared the answer is still the console, so that rule goes before
  // permission. /dev/console is refused although its 5:1 is not in the listed text, while ttyS1
  // with 4:65 matches no entry and passes.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    World world;
    if (c.arrange) c.arrange(world.ports);
    EXPECT_EQ(world.Check(c.path, "COM1"), c.notice);
  }
}

// Nothing but status, access and the small files of /proc and the lock
// directories is asked for: the fake has no way to open a device, and the
// device itself is asked for its status alone.
TEST(CheckPort, TheDeviceIsOnlyLookedAt) {
  World world;
  world.ports.AddProcess(4242, kInit, "picocom", 0, {{kUsb, false}});
  // The refusal comes from the open descriptor of 4242, so it proves that the check went as far as
  // the processes. A check that gave up early would leave too few paths to judge.
  ASSERT_TRUE(world.Check(kById));
  // The fake notes the paths given to Status and ReadSmallFile; questions about access and real
  // paths leave no entry.
  for (const std::string& path : world.ports.asked) {
    const bool allowed = path == kById || path.starts_with("/proc/") || path.starts_with("/run/lock/LCK..") ||
                         path.starts_with("/var/lock/LCK..");
    EXPECT_TRUE(allowed) << path;
  }
}

// The device stands apart from the words around it, whole however long,
// so that the notice that shows them shortens the device alone.
TEST(WordsOf, KeepsTheDeviceApartAndWhole) {
  World world;
  // The path is 11 + 190 + 5 = 206 characters long, and must come back uncut.
  const std::string deep = "/home/user/" + std::string(190, 'd') + "/com2";
  world.ports.AddDevice(deep, kUsb);
  // Fifteen characters are the most Linux keeps of a process's name, so this is the longest a
  // holder's name gets there.
  world.ports.AddProcess(4242, kInit, "a-long-name-15c", 0, {{kUsb, false}});
  const auto refusal = world.Refusal(deep);
  ASSERT_TRUE(refusal);
  const RefusalWords words = WordsOf(*refusal);
  // The brackets go with the words on either side, so a shortened device still stands between
  // them.
  EXPECT_EQ(words.before, "Port COM2 (");
  EXPECT_EQ(words.device, deep);
  EXPECT_EQ(words.after, ") is in use by a-long-name-15c (process 4242).");
}

// Takes hand-made refusals and runs no check, so the wording is tested apart from the rules that
// choose a kind. The last row shows that an empty program name becomes "another program".
TEST(RefusalText, GivesEachKindItsWords) {
  const struct {
    PortRefusal refusal;
    std::string words;
  } cases[] = {
      {Refused(Kind::kNotFound, "COM2", "/dev/ttyUSB0"), "Port COM2 (/dev/ttyUSB0) not found."},
      {Refused(Kind::kHidden, "COM2", "/home/x/com2"), "Port COM2 (/home/x/com2): no permission."},
      {Refused(Kind::kNotADevice, "COM1", "/home/me/fw.img"), "Port COM1 (/home/me/fw.img) is not a device."},
      {Refused(Kind::kSystemConsole, "COM1", "/dev/ttyS0"), "Port COM1 (/dev/ttyS0) is the system console."},
      {Refused(Kind::kGroupMayUse, "COM2", "/dev/ttyUSB0", "dialout"),
       "Port COM2 (/dev/ttyUSB0): no permission; it belongs to group dialout."},
      {Refused(Kind::kOnlyRoot, "COM2", "/dev/ttyUSB0"),
       "Port COM2 (/dev/ttyUSB0): no permission; only root may use it."},
      {Refused(Kind::kOnlyOwner, "COM2", "/dev/ttyUSB0"),
       "Port COM2 (/dev/ttyUSB0): no permission; only its owner may use it."},
      {Refused(Kind::kInUse, "COM2", "/dev/ttyUSB0", "", "picocom", 4242),
       "Port COM2 (/dev/ttyUSB0) is in use by picocom (process 4242)."},
      {Refused(Kind::kInUse, "COM2", "/dev/ttyUSB0", "", "", 4244),
       "Port COM2 (/dev/ttyUSB0) is in use by another program (process 4244)."},
  };
  for (const auto& c : cases) EXPECT_EQ(RefusalText(c.refusal), c.words);
}

// The refusal is a reason, not a text: what, which port and path, which
// program or group.
TEST(CheckPort, TellsWhatWhichPortAndWho) {
  World world;
  world.ports.AddProcess(4242, kInit, "pico\x1b[2Jcom", 0, {{kUsb, false}});
  // The device is the link as it was asked for, not the path it leads to.
  EXPECT_EQ(world.Refusal(kById), Refused(Kind::kInUse, "COM2", kById, "", "pico?[2Jcom", 4242))
      << "a holder's name as code page 437 shows it, its escape byte as \"?\"";
  // Process 4242 still has the adapter open, so this shows that missing permission is told before
  // a holder is looked for.
  world.ports.usable.clear();
  EXPECT_EQ(world.Refusal(kById), Refused(Kind::kGroupMayUse, "COM2", kById, "dialout"));
}

TEST(CheckActivePort, ChecksTheDeviceOfTheActivePortUnderItsComName) {
  World world;
  ProgramState state;
  // ActivePort is text and counts from 1, while port_devices counts from 0: "2" reads
  // port_devices[1].
  state.ActivePort = "2";
  state.port_devices[1] = kById;
  // Only the link loses its access and /dev/ttyUSB0 keeps it, so the refusal also shows that
  // access is asked for the path as configured.
  world.ports.usable.erase(kById);
  EXPECT_EQ(Words(CheckActivePort(world.ports, SystemEncoding("UTF-8"), state)),
            "Port COM2 (" + kById + "): no permission; it belongs to group dialout.");
  // No device was set for the first port here, so the /dev/ttyS0 in the answer is what a new
  // ProgramState holds.
  state.ActivePort = "1";
  EXPECT_EQ(Words(CheckActivePort(world.ports, SystemEncoding("UTF-8"), state)),
            "Port COM1 (/dev/ttyS0) is the system console.");
}

// The letter must follow the percent sign at once: "100% d" has a blank between them, and %p and
// %f stand for other things.
TEST(UsesDevice, FindsPercentDInEitherCase) {
  EXPECT_TRUE(UsesDevice("t=%d;sb %f <$t >$t"));
  EXPECT_TRUE(UsesDevice("kermit -l %D"));
  EXPECT_FALSE(UsesDevice("sz -p%p %f"));
  EXPECT_FALSE(UsesDevice("100% d"));
}

}  // namespace
}  // namespace quaymark
