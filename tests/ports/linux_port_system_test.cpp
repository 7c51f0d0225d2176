// The port check's questions as Linux answers them, on real files, a real
// FIFO and real pseudo-terminals of the test's own, and the check itself
// as another user would make it.
#include "ports/linux_port_system.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "support/hostile_files.h"
#include "support/open_watch.h"
#include "support/other_user.h"
#include "support/temp_dir.h"

namespace quaymark {
namespace {

// Anyone may put files into /run/lock: only a regular file there is read,
// and a link or a FIFO is not even opened.
TEST(LinuxPortSystem, ReadsOnlyASmallRegularFileAndNeverThroughALink) {
  testing::TimeLimit limit(20);
  testing::TempDir dir;
  LinuxPortSystem system;
  dir.WriteFile("LCK..ttyUSB0", "      4242\n");
  dir.WriteFile("big", std::string(10000, 'x'));
  ASSERT_EQ(::mkfifo(dir.PathOf("fifo").c_str(), 0644), 0);
  std::filesystem::create_symlink(dir.PathOf("fifo"), dir.PathOf("LCK..ttyUSB1"));
  std::filesystem::create_symlink(dir.PathOf("LCK..ttyUSB0"), dir.PathOf("LCK..ttyUSB2"));
  testing::OpenWatch watch(dir.PathOf("fifo"));

  EXPECT_EQ(system.ReadSmallFile(dir.PathOf("LCK..ttyUSB0")), "      4242\n");
  EXPECT_EQ(system.ReadSmallFile(dir.PathOf("big")), std::string(4096, 'x'));
  EXPECT_EQ(system.ReadSmallFile(dir.PathOf("fifo")), std::nullopt);
  EXPECT_EQ(system.ReadSmallFile(dir.PathOf("LCK..ttyUSB1")), std::nullopt);
  EXPECT_EQ(system.ReadSmallFile(dir.PathOf("LCK..ttyUSB2")), std::nullopt);
  EXPECT_EQ(system.ReadSmallFile(dir.PathOf("none")), std::nullopt);
  EXPECT_EQ(watch.Opens(), 0);
}

TEST(LinuxPortSystem, AnswersForGroupsAndPaths) {
  LinuxPortSystem system;
  EXPECT_EQ(system.GroupName(0), "root");
  EXPECT_EQ(system.GroupName(4000000000u), "4000000000");

  testing::TempDir dir;
  std::filesystem::create_symlink("/dev/null", dir.PathOf("link"));
  EXPECT_EQ(system.RealPath(dir.PathOf("link")), "/dev/null");
  int error = 0;
  EXPECT_FALSE(system.Status(dir.PathOf("none"), error));
  EXPECT_EQ(error, ENOENT);
  const auto regular = system.Status(dir.PathOf("."), error);
  ASSERT_TRUE(regular);
  EXPECT_FALSE(regular->character_device);
}

// A pseudo-terminal of the test's own, as a serial line.
struct Pty {
  Pty() {
    EXPECT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    path = ::ttyname(slave);
  }
  ~Pty() {
    ::close(master);
    ::close(slave);
  }
  int master = -1, slave = -1;
  std::string path;
};

TEST(LinuxPortSystem, TellsTheNodeAndTheOwnerOfADevice) {
  Pty pty;
  LinuxPortSystem system;
  int error = 0;
  ASSERT_EQ(::chmod(pty.path.c_str(), 0620), 0);
  const auto status = system.Status(pty.path, error);
  ASSERT_TRUE(status);
  struct stat real {};
  ASSERT_EQ(::stat(pty.path.c_str(), &real), 0);
  EXPECT_TRUE(status->character_device);
  EXPECT_EQ(status->device, real.st_rdev);
  EXPECT_EQ(status->file_system, real.st_dev);
  EXPECT_EQ(status->inode, real.st_ino);
  EXPECT_EQ(status->owner, ::getuid());
  EXPECT_EQ(status->mode, 0620u);
  EXPECT_TRUE(system.MayReadAndWrite(pty.path));
}

// The check as another user makes it; the refusal's kind and holder, or -1
// for none.
int CheckAsAnotherUser(const std::string& path, pid_t expected_holder = 0) {
  return testing::RunUnprivileged([&] {
    LinuxPortSystem system;
    const auto refusal = CheckPort(system, SystemEncoding("UTF-8"), {"COM2", path, path});
    if (!refusal) return -1;
    if (refusal->kind == PortRefusal::Kind::kInUse &&
        (refusal->pid != expected_holder || refusal->program != "picocom"))
      return 100;
    return static_cast<int>(refusal->kind);
  });
}

// picocom run by root on a line everyone may use: its descriptors are
// hidden from another user, its lock in /proc/locks is not.
TEST(LinuxPortSystem, AnotherUsersLockOnTheLineIsSeen) {
  testing::TimeLimit limit(20);
  Pty pty;
  ASSERT_EQ(::chmod(pty.path.c_str(), 0666), 0);
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t picocom = ::fork();
  if (picocom == 0) {
    ::close(pty.master);
    ::prctl(PR_SET_NAME, "picocom");
    const char byte = ::flock(pty.slave, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
    [[maybe_unused]] const ssize_t written = ::write(ready[1], &byte, 1);
    ::pause();
    ::_exit(0);
  }
  char locked = 0;
  ASSERT_EQ(::read(ready[0], &locked, 1), 1);
  ::close(ready[0]);
  ::close(ready[1]);
  EXPECT_EQ(locked, 'y');
  EXPECT_EQ(CheckAsAnotherUser(pty.path, picocom), static_cast<int>(PortRefusal::Kind::kInUse));
  ::kill(picocom, SIGKILL);
  ::waitpid(picocom, nullptr, 0);
  EXPECT_EQ(CheckAsAnotherUser(pty.path), -1) << "free once picocom has gone";
}

// Joining root's group is not advised for a device only root may use.
TEST(LinuxPortSystem, ADeviceNoGroupMayUseIsItsOwnersAlone) {
  Pty pty;
  if (testing::RunningAsRoot()) {
    ASSERT_EQ(::chown(pty.path.c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod(pty.path.c_str(), 0600), 0);
    EXPECT_EQ(CheckAsAnotherUser(pty.path), static_cast<int>(PortRefusal::Kind::kOnlyRoot));
    ASSERT_EQ(::chmod(pty.path.c_str(), 0660), 0);
    EXPECT_EQ(CheckAsAnotherUser(pty.path), static_cast<int>(PortRefusal::Kind::kGroupMayUse));
  } else {
    // The tests' own user owns the line; with no permission for anyone it
    // is still no group's.
    ASSERT_EQ(::chmod(pty.path.c_str(), 0), 0);
    EXPECT_EQ(CheckAsAnotherUser(pty.path), static_cast<int>(PortRefusal::Kind::kOnlyOwner));
  }
}

}  // namespace
}  // namespace quaymark
