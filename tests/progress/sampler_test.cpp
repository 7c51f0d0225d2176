// The sampler on a faked process table: Quaymark (100), the command's
// shell (200) and the protocol program below it, which holds the port
// (a pseudo-terminal's slave, 136:7); and once on the real /proc, with a
// child of the test that holds a slave open and reads a file.
#include "progress/sampler.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "os/proc_table.h"
#include "support/fake_process_table.h"
#include "support/hostile_files.h"
#include "support/temp_dir.h"

namespace quaymark {
namespace {

using std::chrono::milliseconds;
using testing::FakeProcessTable;

const dev_t kPort = makedev(136, 7);
const dev_t kOtherLine = makedev(136, 9);

OpenFile Device(int fd, const std::string& path, dev_t device) {
  OpenFile file;
  file.fd = fd;
  file.path = path;
  file.device = device;
  return file;
}

// The descriptors a protocol program has on the line, and its stderr.
std::vector<OpenFile> LineDescriptors() {
  return {Device(0, "/dev/pts/7", kPort), Device(1, "/dev/pts/7", kPort), Device(2, "/dev/pts/3", makedev(136, 3))};
}

OpenFile Regular(int fd, const std::string& path, std::int64_t size, std::int64_t position, bool reads, bool writes) {
  OpenFile file = Device(fd, path, 0);
  file.regular = true;
  file.size = size;
  file.position = position;
  file.reads = reads;
  file.writes = writes;
  return file;
}

MappedFile Mapping(const std::string& path, const std::string& perms, std::int64_t resident,
                   std::optional<std::int64_t> size) {
  MappedFile file;
  file.path = path;
  file.executable = perms[2] == 'x';
  file.shared = perms[3] == 's';
  file.resident = resident;
  file.size = size;
  return file;
}

// What every program maps: itself, its library, the locale's data.
std::vector<MappedFile> ProgramMappings(const std::string& program) {
  return {Mapping(program, "r--p", 8192, 60000), Mapping(program, "r-xp", 40960, 60000),
          Mapping("/usr/lib/x86_64-linux-gnu/libc.so.6", "r-xp", 1 << 20, 2 << 20),
          Mapping("/usr/lib/locale/locale-archive", "r--p", 4096, 3 << 20)};
}

class SamplerTest : public ::testing::Test {
 protected:
  SamplerTest() {
    table.self = 100;
    table.Add(100, 1, "quaymark");
    // The shell opened the line for its child.
    table.Add(200, 100, "sh", 'S', 0, {{kPort, false}});
  }

  // The protocol program `name` below the shell, holding the port.
  void AddProgram(pid_t pid, const std::string& name) {
    table.Add(pid, 200, name, 'S', 0, {{kPort, false}, {makedev(136, 3), false}});
    table.files[pid] = LineDescriptors();
    table.mapped[pid] = ProgramMappings("/usr/bin/" + name);
  }

  FakeProcessTable table;
};

TEST_F(SamplerTest, FindsTheProcessHoldingThePortBelowTheShell) {
  // A relay beside the shell holds the port's master side, another
  // program another line.
  table.Add(300, 100, "socat", 'S', 0, {{kPort, true}});
  table.Add(301, 100, "cu", 'S', 0, {{kOtherLine, false}});
  EXPECT_EQ(FindProtocolProcess(table, 100, kPort).process->pid, 200) << "the shell, until its child starts";
  AddProgram(201, "sz");
  const ProtocolSearch search = FindProtocolProcess(table, 100, kPort);
  ASSERT_TRUE(search.process);
  EXPECT_EQ(search.process->pid, 201);
  EXPECT_FALSE(search.hidden);
  // The program cannot be read: the shell that holds the port is not taken
  // for it.
  table.unreadable = {201};
  EXPECT_FALSE(FindProtocolProcess(table, 100, kPort).process);
  EXPECT_TRUE(FindProtocolProcess(table, 100, kPort).hidden);
  EXPECT_FALSE(FindProtocolProcess(table, 100, makedev(4, 64)).process);
  EXPECT_FALSE(FindProtocolProcess(table, 201, kPort).process) << "only below the root";
}

TEST_F(SamplerTest, MappingSenderGivesTheResidentPagesOfTheFileItMapped) {
  AddProgram(201, "sz");
  ProgressSampler sampler(table, {100, kPort, Direction::kSend, {{"/home/u/fw.img", 400000}, {"/home/u/b.img", 9000}}});
  // It maps the file, closes its descriptor and sends from the mapping.
  table.mapped[201].push_back(Mapping("/home/u/fw.img", "r--s", 65536, 400000));
  table.io[201] = {300, 41000};
  Sample sample = sampler.Take(milliseconds{250});
  EXPECT_TRUE(sample.readable);
  EXPECT_EQ(sample.time, milliseconds{250});
  EXPECT_EQ(sample.path, "/home/u/fw.img");
  EXPECT_TRUE(sample.open);
  EXPECT_EQ(sample.size, 400000);
  EXPECT_EQ(sample.resident_pages, 16);
  EXPECT_EQ(sample.page_size * *sample.resident_pages, 65536);
  EXPECT_FALSE(sample.position);
  EXPECT_EQ(sample.line_bytes, 41000) << "what it wrote";
  EXPECT_EQ(table.resident_looks, 1);
  // The next file of the batch.
  table.mapped[201] = ProgramMappings("/usr/bin/sz");
  table.mapped[201].push_back(Mapping("/home/u/b.img", "r--s", 8192, 9000));
  table.io[201] = {400, 402000};
  sample = sampler.Take(milliseconds{500});
  EXPECT_EQ(sample.path, "/home/u/b.img");
  EXPECT_EQ(sample.resident_pages, 2);
  EXPECT_EQ(sample.line_bytes, 402000);
  // Ended: the last file, closed, and the line as it was.
  table.stats.erase(201);
  sample = sampler.Take(milliseconds{750});
  EXPECT_TRUE(sample.readable);
  EXPECT_EQ(sample.path, "/home/u/b.img");
  EXPECT_FALSE(sample.open);
  EXPECT_FALSE(sample.resident_pages);
  EXPECT_EQ(sample.size, 9000);
  EXPECT_EQ(sample.line_bytes, 402000);
}

TEST_F(SamplerTest, OnlyTheBatchsFilesCountAndAMappingOnlyOfOne) {
  AddProgram(201, "sz");
  // The system's data, mapped shared as a file sent is.
  table.mapped[201].push_back(Mapping("/usr/lib/x86_64-linux-gnu/gconv/gconv-modules.cache", "r--s", 4096, 27000));
  table.mapped[201].push_back(Mapping("/home/u/fw.img", "r--s", 4096, 400000));
  table.files[201].push_back(Regular(3, "/etc/sz.conf", 20, 0, true, false));
  ProgressSampler unknown(table, {100, kPort, Direction::kSend, {}});
  Sample sample = unknown.Take(milliseconds{250});
  EXPECT_TRUE(sample.readable);
  EXPECT_EQ(sample.path, "/etc/sz.conf") << "without a batch, no mapping tells it";
  EXPECT_EQ(table.resident_looks, 0);
  ProgressSampler known(table, {100, kPort, Direction::kSend, {{"/home/u/fw.img", 400000}}});
  sample = known.Take(milliseconds{250});
  EXPECT_EQ(sample.path, "/home/u/fw.img") << "nor a file outside the batch";
  EXPECT_EQ(sample.resident_pages, 1);
}

TEST_F(SamplerTest, ReadingSenderGivesItsDescriptorsPositionAndKeepsToItsFile) {
  AddProgram(201, "sb");
  ProgressSampler sampler(table, {100, kPort, Direction::kSend, {}});
  // Its log, written, is no file it sends.
  table.files[201].push_back(Regular(3, "/tmp/sb.log", 500, 500, false, true));
  table.files[201].push_back(Regular(4, "/home/u/a.bin", 10000, 2048, true, false));
  table.io[201] = {100, 1500};
  Sample sample = sampler.Take(milliseconds{250});
  EXPECT_EQ(sample.path, "/home/u/a.bin");
  EXPECT_EQ(sample.position, 2048);
  EXPECT_EQ(sample.size, 10000);
  EXPECT_FALSE(sample.resident_pages);
  EXPECT_EQ(sample.line_bytes, 1500);
  // A file it opens to read meanwhile does not take the place of its own.
  table.files[201].push_back(Regular(5, "/etc/sb.conf", 20, 0, true, false));
  table.files[201][4].position = 4096;
  sample = sampler.Take(milliseconds{500});
  EXPECT_EQ(sample.path, "/home/u/a.bin");
  EXPECT_EQ(sample.position, 4096);
  EXPECT_EQ(table.resident_looks, 0) << "no walk of its memory";
}

TEST_F(SamplerTest, ReceiverGivesTheSizeOfTheFileItWritesAndWhatItRead) {
  AddProgram(201, "rz");
  ProgressSampler sampler(table, {100, kPort, Direction::kReceive, {}});
  // Its standard error went to a file: written, but not the one received.
  table.files[201][2] = Regular(2, "/tmp/rz.err", 80, 80, false, true);
  table.files[201].push_back(Regular(3, "/home/u/in/got.bin", 32768, 32768, false, true));
  // What it read before the first look is its start (the loader's, the
  // locale's reads), not the line.
  table.io[201] = {7000, 900};
  EXPECT_EQ(sampler.Take(milliseconds{250}).line_bytes, 0);
  table.io[201] = {55000, 900};
  const Sample sample = sampler.Take(milliseconds{500});
  EXPECT_EQ(sample.path, "/home/u/in/got.bin");
  EXPECT_TRUE(sample.open);
  EXPECT_EQ(sample.size, 32768);
  EXPECT_EQ(sample.line_bytes, 48000) << "what it read since";
  // The shell that held the port became another program by exec: its
  // number and start stay, and the count starts again from its first look.
  table.stats[201].comm = "rz.real";
  table.io[201] = {62000, 900};
  EXPECT_EQ(sampler.Take(milliseconds{750}).line_bytes, 48000);
  table.io[201] = {63000, 900};
  EXPECT_EQ(sampler.Take(milliseconds{1000}).line_bytes, 49000);
}

TEST_F(SamplerTest, LineCountsOnAcrossProgramsThatHoldThePortInTurn) {
  AddProgram(201, "sz");
  ProgressSampler sampler(table, {100, kPort, Direction::kSend, {}});
  table.io[201] = {0, 5000};
  EXPECT_EQ(sampler.Take(milliseconds{250}).line_bytes, 5000);
  table.stats.erase(201);
  AddProgram(202, "sz");
  table.io[202] = {0, 700};
  EXPECT_EQ(sampler.Take(milliseconds{500}).line_bytes, 5700);
  table.io[202] = {0, 900};
  EXPECT_EQ(sampler.Take(milliseconds{750}).line_bytes, 5900);
}

TEST_F(SamplerTest, ASendersMessagesOnItsTerminalAreNoBytesOfTheLine) {
  // 30 bytes of the shell's before the sender starts, then 400 of the
  // sender's progress lines among the 5400 it wrote; a receiver's reads
  // are the line's alone.
  AddProgram(201, "sb");
  ProgressSampler sender(table, {100, kPort, Direction::kSend, {}});
  table.io[201] = {0, 1000};
  EXPECT_EQ(sender.Take(milliseconds{250}, 30).line_bytes, 1000);
  table.io[201] = {0, 5400};
  EXPECT_EQ(sender.Take(milliseconds{500}, 430).line_bytes, 5000);
  ProgressSampler receiver(table, {100, kPort, Direction::kReceive, {}});
  table.io[201] = {6000, 900};
  receiver.Take(milliseconds{250}, 30);
  table.io[201] = {9000, 900};
  EXPECT_EQ(receiver.Take(milliseconds{500}, 430).line_bytes, 3000);
}

TEST_F(SamplerTest, WhereNothingCanBeReadTheSampleSaysSo) {
  AddProgram(201, "sz");
  ProgressSampler sampler(table, {100, kPort, Direction::kSend, {}});
  table.files[201].push_back(Regular(3, "/home/u/a.bin", 10000, 2048, true, false));
  table.io[201] = {0, 3000};
  EXPECT_TRUE(sampler.Take(milliseconds{250}).readable);
  // A set-id program: its descriptors and counts are its owner's.
  table.unreadable = {201};
  Sample sample = sampler.Take(milliseconds{500});
  EXPECT_FALSE(sample.readable);
  EXPECT_EQ(sample.time, milliseconds{500});
  table.unreadable.clear();
  // hidepid: the program is not shown at all, though the shell's list names it.
  table.hidden = {201};
  EXPECT_FALSE(sampler.Take(milliseconds{750}).readable);
  // Readable again: the count goes on from the same process.
  table.hidden.clear();
  table.io[201] = {0, 3500};
  sample = sampler.Take(milliseconds{1000});
  EXPECT_TRUE(sample.readable);
  EXPECT_EQ(sample.line_bytes, 3500);
  EXPECT_EQ(sample.position, 2048);
}

// A child that holds a pseudo-terminal's slave open, reads part of a file,
// writes to the line, then maps a second file and reads its first page:
// each step when the test writes a byte to it, each done when it writes
// one back.
class RealChild {
 public:
  RealChild(const std::string& slave, const std::string& read_path, const std::string& mapped_path) {
    if (::pipe(to_child_) != 0 || ::pipe(from_child_) != 0) return;
    pid_ = ::fork();
    if (pid_ != 0) {
      ::close(to_child_[0]);
      ::close(from_child_[1]);
      return;
    }
    ::close(to_child_[1]);
    ::close(from_child_[0]);
    char step;
    const int line = ::open(slave.c_str(), O_RDWR | O_NOCTTY);
    const int file = ::open(read_path.c_str(), O_RDONLY);
    char buffer[3000];
    if (line < 0 || file < 0 || ::read(file, buffer, sizeof buffer) != 3000) ::_exit(1);
    if (::write(line, buffer, 100) != 100) ::_exit(1);
    Done();
    if (::read(to_child_[0], &step, 1) != 1) ::_exit(0);
    ::close(file);
    const int mapped = ::open(mapped_path.c_str(), O_RDONLY);
    void* memory = ::mmap(nullptr, 200000, PROT_READ, MAP_SHARED, mapped, 0);
    if (memory == MAP_FAILED) ::_exit(1);
    ::close(mapped);
    if (static_cast<volatile const char*>(memory)[0] != 'm') ::_exit(1);
    Done();
    while (::read(to_child_[0], &step, 1) == 1) {
    }
    ::_exit(0);
  }
  ~RealChild() {
    ::close(to_child_[1]);
    ::close(from_child_[0]);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  RealChild(const RealChild&) = delete;
  RealChild& operator=(const RealChild&) = delete;

  // Waits for the step under way to be done.
  bool AwaitStep() {
    char done;
    return pid_ > 0 && ::read(from_child_[0], &done, 1) == 1;
  }
  void NextStep() { [[maybe_unused]] const ssize_t written = ::write(to_child_[1], "n", 1); }

 private:
  void Done() { [[maybe_unused]] const ssize_t written = ::write(from_child_[1], "d", 1); }

  int to_child_[2] = {-1, -1};
  int from_child_[2] = {-1, -1};
  pid_t pid_ = -1;
};

TEST(RealSampler, SeesTheChildThatHoldsTheLineReadItsFileAndThenMapAnother) {
  testing::TimeLimit limit(20);
  const testing::TempDir temp;
  temp.WriteFile("a.bin", std::string(10000, 'a'));
  temp.WriteFile("m.bin", std::string(200000, 'm'));
  const std::string real = std::filesystem::canonical(temp.Path()).string();
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const std::string slave = ::ptsname(master);
  struct stat status {};
  ASSERT_EQ(::stat(slave.c_str(), &status), 0);

  ProcTable table;
  ProgressSampler sampler(
      table, {table.Self(), status.st_rdev, Direction::kSend, {{real + "/a.bin", 10000}, {real + "/m.bin", 200000}}});
  {
    RealChild child(slave, temp.PathOf("a.bin"), temp.PathOf("m.bin"));
    ASSERT_TRUE(child.AwaitStep());
    Sample sample = sampler.Take(milliseconds{250});
    EXPECT_TRUE(sample.readable);
    EXPECT_EQ(sample.path, real + "/a.bin");
    EXPECT_TRUE(sample.open);
    EXPECT_EQ(sample.size, 10000);
    EXPECT_EQ(sample.position, 3000);
    EXPECT_GE(sample.line_bytes, 100) << "what it wrote to the line";
    EXPECT_LT(sample.line_bytes, 10000);

    child.NextStep();
    ASSERT_TRUE(child.AwaitStep());
    sample = sampler.Take(milliseconds{500});
    EXPECT_EQ(sample.path, real + "/m.bin");
    EXPECT_TRUE(sample.open);
    EXPECT_FALSE(sample.position) << "its descriptor is closed";
    ASSERT_TRUE(sample.resident_pages);
    EXPECT_GE(*sample.resident_pages, 1);
    EXPECT_LE(*sample.resident_pages * sample.page_size, 200000 + sample.page_size);
  }
  const Sample after = sampler.Take(milliseconds{750});
  EXPECT_TRUE(after.readable);
  EXPECT_EQ(after.path, real + "/m.bin");
  EXPECT_FALSE(after.open) << "the child ended";
  ::close(master);
}

}  // namespace
}  // namespace quaymark
