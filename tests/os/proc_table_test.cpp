// The process table as Linux's /proc answers it, on the test's own
// processes: children it forks, one that ended unreaped, a name with
// parentheses, its own locks and pseudo-terminal.
#include "os/proc_table.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "support/hostile_files.h"
#include "support/temp_dir.h"

namespace quaymark {
namespace {

// A child that names itself `name` and waits to be ended, with a child of
// its own when `grandchild` is set.
pid_t StartChild(const char* name, bool grandchild = false) {
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(ready[0]);
    ::prctl(PR_SET_NAME, name);
    if (grandchild && ::fork() == 0) {
      ::prctl(PR_SET_NAME, "grandchild");
      ::pause();
      ::_exit(0);
    }
    // The grandchild may not be started yet, but it is a child of this
    // process from fork on.
    [[maybe_unused]] const ssize_t written = ::write(ready[1], "x", 1);
    ::pause();
    ::_exit(0);
  }
  ::close(ready[1]);
  char byte;
  [[maybe_unused]] const ssize_t got = ::read(ready[0], &byte, 1);
  ::close(ready[0]);
  return pid;
}

void EndChild(pid_t pid) {
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

// Waits until `pid` is a zombie, as /proc shows it.
bool AwaitState(ProcTable& table, pid_t pid, char state) {
  for (int i = 0; i < 500; ++i) {
    if (const auto stat = table.Stat(pid); stat && stat->state == state) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(ProcTable, ReadsAStatLineWhateverTheNameHolds) {
  testing::TimeLimit limit(20);
  ProcTable table;
  const auto self = table.Stat(table.Self());
  ASSERT_TRUE(self);
  EXPECT_EQ(self->pid, ::getpid());
  EXPECT_EQ(self->parent, ::getppid());
  EXPECT_EQ(self->session, ::getsid(0));
  EXPECT_GT(self->started, 0u);

  const pid_t child = StartChild("a) b (c) d");
  ASSERT_GT(child, 0);
  const auto stat = table.Stat(child);
  ASSERT_TRUE(stat);
  EXPECT_EQ(stat->comm, "a) b (c) d");
  EXPECT_EQ(table.Comm(child), "a) b (c) d");
  EXPECT_EQ(stat->parent, ::getpid());
  EXPECT_TRUE(Lives(table, child));
  ::kill(child, SIGKILL);
  ASSERT_TRUE(AwaitState(table, child, 'Z'));
  EXPECT_TRUE(table.Exists(child)) << "a zombie exists until it is reaped";
  EXPECT_FALSE(Lives(table, child)) << "but it does not live";
  ::waitpid(child, nullptr, 0);
  EXPECT_FALSE(table.Exists(child));
  EXPECT_FALSE(table.Stat(child));
}

TEST(ProcTable, FindsChildrenAndTheirChildren) {
  testing::TimeLimit limit(20);
  ProcTable table;
  const pid_t child = StartChild("child", true);
  ASSERT_GT(child, 0);
  // The kernel's children lists, where it keeps them.
  if (const auto children = table.Children(::getpid())) {
    EXPECT_NE(std::find(children->begin(), children->end(), child), children->end());
  }
  std::vector<std::string> names;
  // The grandchild bears its parent's name until it renames itself.
  for (int i = 0; i < 500 && std::find(names.begin(), names.end(), "grandchild") == names.end(); ++i) {
    names.clear();
    for (const ProcessStat& stat : Descendants(table, ::getpid())) names.push_back(stat.comm);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_NE(std::find(names.begin(), names.end(), "child"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "grandchild"), names.end());
  EXPECT_EQ(SignalDescendants(table, child, SIGKILL), 1u);
  EndChild(child);
}

// A hold reaches the process that was seen, and none is taken of a number
// whose process has gone.
TEST(ProcTable, HoldsOnlyTheProcessThatWasSeen) {
  testing::TimeLimit limit(20);
  ProcTable table;
  const pid_t child = StartChild("held");
  ASSERT_GT(child, 0);
  const auto seen = table.Stat(child);
  ASSERT_TRUE(seen);
  ProcessStat earlier = *seen;
  earlier.started -= 1;
  EXPECT_FALSE(table.Hold(earlier)) << "another start time is another process";
  const auto hold = table.Hold(*seen);
  ASSERT_TRUE(hold);
  hold->Signal(SIGTERM);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  EXPECT_FALSE(table.Hold(*seen));
}

TEST(ProcTable, TellsTheDevicesAProcessHoldsWithAMasterAsItsSlave) {
  int master = -1, slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  struct stat status {};
  ASSERT_EQ(::fstat(slave, &status), 0);
  ProcTable table;
  const std::vector<HeldDevice> held = table.HeldDevices(table.Self());
  const auto count = [&](HeldDevice device) { return std::count(held.begin(), held.end(), device); };
  EXPECT_EQ(count({status.st_rdev, false}), 1);
  EXPECT_EQ(count({status.st_rdev, true}), 1);
  const auto files = table.OpenFiles(table.Self());
  ASSERT_TRUE(files);
  EXPECT_EQ(std::count_if(files->begin(), files->end(),
                          [&](const OpenFile& file) { return file.fd == slave && file.device == status.st_rdev; }),
            1);
  ::close(master);
  ::close(slave);
}

// Its own files: one read part way, one written, one mapped and touched.
TEST(ProcTable, TellsOpenAndMappedFilesAndTheBytesMoved) {
  testing::TempDir dir;
  dir.WriteFile("sent.bin", std::string(100000, 's'));
  dir.WriteFile("mapped.bin", std::string(300000, 'm'));
  const int sent = ::open(dir.PathOf("sent.bin").c_str(), O_RDONLY | O_CLOEXEC);
  const int written = ::open(dir.PathOf("got.bin").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(sent, 0);
  ASSERT_GE(written, 0);
  ProcTable table;
  const auto io_before = table.Io(table.Self());
  ASSERT_TRUE(io_before);
  char buffer[5000];
  ASSERT_EQ(::read(sent, buffer, sizeof buffer), 5000);
  ASSERT_EQ(::write(written, buffer, 3000), 3000);
  const auto files = table.OpenFiles(table.Self());
  ASSERT_TRUE(files);
  const auto find = [&](const std::string& path) {
    return std::find_if(files->begin(), files->end(), [&](const OpenFile& file) { return file.path == path; });
  };
  const auto read_file = find(dir.PathOf("sent.bin"));
  ASSERT_NE(read_file, files->end());
  EXPECT_EQ(read_file->fd, sent);
  EXPECT_TRUE(read_file->regular);
  EXPECT_EQ(read_file->size, 100000);
  EXPECT_EQ(read_file->position, 5000);
  EXPECT_TRUE(read_file->reads && !read_file->writes);
  const auto written_file = find(dir.PathOf("got.bin"));
  ASSERT_NE(written_file, files->end());
  EXPECT_EQ(written_file->size, 3000);
  EXPECT_TRUE(written_file->writes && !written_file->reads);
  const auto io = table.Io(table.Self());
  ASSERT_TRUE(io);
  EXPECT_GE(io->read_chars - io_before->read_chars, 5000);
  EXPECT_GE(io->written_chars - io_before->written_chars, 3000);

  const int map_fd = ::open(dir.PathOf("mapped.bin").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(map_fd, 0);
  void* memory = ::mmap(nullptr, 300000, PROT_READ, MAP_SHARED, map_fd, 0);
  ASSERT_NE(memory, MAP_FAILED);
  ::close(map_fd);
  const auto untouched = table.MappedFiles(table.Self(), {dir.PathOf("mapped.bin")}, true);
  volatile const char first = static_cast<const char*>(memory)[0];
  EXPECT_EQ(first, 'm');
  const auto mapped = table.MappedFiles(table.Self(), {dir.PathOf("mapped.bin")}, true);
  const auto maps = table.MappedFiles(table.Self(), {dir.PathOf("mapped.bin")}, false);
  ASSERT_TRUE(untouched && mapped);
  const auto of_file = [&](const std::vector<MappedFile>& all) {
    return std::find_if(all.begin(), all.end(),
                        [&](const MappedFile& file) { return file.path == dir.PathOf("mapped.bin"); });
  };
  const auto before = of_file(*untouched), after = of_file(*mapped);
  ASSERT_NE(after, mapped->end());
  ASSERT_NE(before, untouched->end());
  EXPECT_EQ(before->resident, 0) << "nothing read yet";
  EXPECT_GT(after->resident, 0);
  EXPECT_LE(after->resident, 300000 + 4096);
  EXPECT_TRUE(after->shared);
  EXPECT_EQ(after->size, 300000);
  ASSERT_TRUE(maps);
  const auto cheap = of_file(*maps);
  ASSERT_NE(cheap, maps->end());
  EXPECT_EQ(cheap->resident, 0) << "maps tells no resident bytes";
  EXPECT_EQ(cheap->size, 300000);
  EXPECT_EQ(cheap->start, after->start);
  // Its program is mapped to be run: asked for, it is no file mapped.
  char program[4096] = {};
  ASSERT_GT(::readlink("/proc/self/exe", program, sizeof program - 1), 0);
  const auto run = table.MappedFiles(table.Self(), {program}, false);
  ASSERT_TRUE(run);
  EXPECT_TRUE(run->empty());
  ::munmap(memory, 300000);
  ::close(sent);
  ::close(written);
  EXPECT_FALSE(table.OpenFiles(0));
  EXPECT_FALSE(table.Io(0));
}

TEST(ProcTable, ListsTheLocksHeldByTheirFile) {
  testing::TempDir dir;
  dir.WriteFile("locked", "");
  const int fd = ::open(dir.PathOf("locked").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  struct stat status {};
  ASSERT_EQ(::fstat(fd, &status), 0);
  ProcTable table;
  const FileLock mine{FileLock::Kind::kFlock, ::getpid(), status.st_dev, status.st_ino};
  const std::vector<FileLock> before = table.Locks();
  EXPECT_EQ(std::count(before.begin(), before.end(), mine), 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  const std::vector<FileLock> locks = table.Locks();
  EXPECT_EQ(std::count(locks.begin(), locks.end(), mine), 1);
  ::close(fd);
}

TEST(ProcTable, AnswersForProcessesThatAreNone) {
  ProcTable table;
  EXPECT_TRUE(table.Exists(table.Self()));
  EXPECT_TRUE(table.Exists(1));
  // Not the process group nor every process, as kill(2) would take them.
  EXPECT_FALSE(table.Exists(0));
  EXPECT_FALSE(table.Exists(-1));
  const std::vector<pid_t> processes = table.Processes();
  EXPECT_NE(std::find(processes.begin(), processes.end(), table.Self()), processes.end());
  EXPECT_FALSE(table.Stat(0));
  EXPECT_EQ(table.Comm(-5), "");
}

}  // namespace
}  // namespace quaymark
