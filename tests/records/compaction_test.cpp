// The compaction against what others put in the table's directory, and on
// tables of every size: links planted in a race, a table that is a link, a
// table replaced while it was open, marks in every block of a long table,
// and a sparse table of more than 2^31 records.
#include "records/compaction.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "console/failure.h"
#include "records/record_samples.h"
#include "support/hostile_files.h"
#include "support/temp_dir.h"

namespace quaymark {
namespace {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::SampleRecord;
using testing::SampleRecords;
using testing::SampleTable;
using testing::TempDir;
using testing::WriteBytes;

constexpr std::int64_t kRecord = ProtocolRecord::kSize;

// Compacts the table at `path`.
void Compact(const std::string& path, const CompactionHook& hook = {}) {
  ProtocolTable table = ProtocolTable::Open(path);
  CompactProtocolTable(table, path, hook);
}

bool IsRegularFile(const std::string& path) { return fs::is_regular_file(fs::symlink_status(path)); }

// While the deletion runs again and again, a second process keeps planting
// a link to a victim file under the temporary file's name, as an attacker
// would in a world-writable directory. Neither the victim nor the table
// may ever be anything but what they should be.
TEST(CompactionRaceTest, LinksPlantedMeanwhileNeverTurnTheCopyIntoAnotherFile) {
  testing::TimeLimit limit(30);
  TempDir dir;
  const std::string victim = dir.PathOf("important.txt");
  const std::string table = dir.PathOf("proto.cfg");
  const std::string temporary = dir.PathOf(kLegacyCompactionFile);
  WriteBytes(victim, "important");

  const pid_t planter = ::fork();
  ASSERT_GE(planter, 0);
  if (planter == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    for (;;) {
      [[maybe_unused]] const int planted = ::symlink(victim.c_str(), temporary.c_str());
    }
  }
  struct Planter {
    pid_t pid;
    void Stop() {
      if (pid <= 0) return;
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      pid = 0;
    }
    ~Planter() { Stop(); }
  } running{planter};
  int rounds = 0, planted = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  for (; rounds < 400 && std::chrono::steady_clock::now() < until; ++rounds) {
    WriteBytes(table, SampleTable(3, {2}));
    planted += fs::is_symlink(temporary) ? 1 : 0;
    Compact(table);
    ASSERT_EQ(ReadBytes(victim), "important") << "round " << rounds;
    ASSERT_TRUE(IsRegularFile(table)) << "round " << rounds;
    ASSERT_EQ(ReadBytes(table), SampleRecords({1, 3})) << "round " << rounds;
  }
  running.Stop();
  EXPECT_GT(planted, rounds / 2) << "the planter was not at work";
  // Only the planted link is left; the copies took its place or a name of their own.
  std::error_code ignored;
  fs::remove(temporary, ignored);
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"important.txt", "proto.cfg"}));
}

TEST(CompactionTest, ATableThatIsALinkIsCompactedWhereItPoints) {
  TempDir dir;
  dir.MakeDir("config");
  dir.MakeDir("shared");
  const std::string shared = dir.PathOf("shared/table");
  WriteBytes(shared, SampleTable(4, {3}));
  ASSERT_EQ(::chmod(shared.c_str(), 0664), 0);
  fs::create_symlink("../shared/table", dir.PathOf("config/proto.cfg"));

  bool temporary_beside_the_table = false;
  Compact(dir.PathOf("config/proto.cfg"), [&](CompactionPoint point, std::int64_t) {
    if (point != CompactionPoint::kSynced) return;
    for (const std::string& name : dir.List("shared")) temporary_beside_the_table |= name.starts_with("table.qm-tmp-");
  });

  EXPECT_TRUE(fs::is_symlink(dir.PathOf("config/proto.cfg")));
  EXPECT_EQ(ReadBytes(shared), SampleRecords({1, 2, 4}));
  struct stat status {};
  ASSERT_EQ(::stat(shared.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0664u);
  EXPECT_TRUE(temporary_beside_the_table) << "the copy must be renamed within one file system";
  EXPECT_EQ(dir.List("config"), std::vector<std::string>{"proto.cfg"});
  EXPECT_EQ(dir.List("shared"), std::vector<std::string>{"table"});
}

// The path that named the table when it was opened and marked names another
// file by the time it is compacted: that file is not replaced.
TEST(CompactionTest, ATableReplacedWhileOpenIsLeftAsItIs) {
  TempDir dir;
  const std::string path = dir.PathOf("proto.cfg");
  WriteBytes(path, SampleTable(3, {2}));
  ProtocolTable table = ProtocolTable::Open(path);
  WriteBytes(dir.PathOf("other"), "another file");
  fs::rename(dir.PathOf("other"), path);
  try {
    CompactProtocolTable(table, path);
    FAIL() << "compacted over another file";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.Text(), "Path/File access error");
  }
  EXPECT_EQ(ReadBytes(path), "another file");
  EXPECT_EQ(dir.List(), std::vector<std::string>{"proto.cfg"});
}

// Marks at the edges of the blocks the copy works in, a run of marks over a
// block's end, and a partial record at the end.
TEST(CompactionTest, MarksInEveryBlockAreLeftOut) {
  TempDir dir;
  const int block = static_cast<int>(kCompactionBlockRecords);
  const int count = 3 * block + 7;
  const std::vector<int> marks = {1, block, block + 1, 2 * block - 1, 2 * block, 2 * block + 1, count};
  WriteBytes(dir.PathOf("proto.cfg"), SampleTable(count, marks) + std::string(100, 'p'));
  std::string expected;
  for (int n = 1; n <= count; ++n)
    if (std::find(marks.begin(), marks.end(), n) == marks.end()) expected += SampleRecord(n).Encode();

  std::vector<std::int64_t> copied;
  Compact(dir.PathOf("proto.cfg"), [&](CompactionPoint point, std::int64_t so_far) {
    if (point == CompactionPoint::kRecordCopied) copied.push_back(so_far);
  });

  EXPECT_TRUE(ReadBytes(dir.PathOf("proto.cfg")) == expected) << "the new table is not the unmarked records";
  // One write a block: four blocks, not a write a record.
  EXPECT_EQ(copied, (std::vector<std::int64_t>{block - 2, 2 * block - 5, 3 * block - 6, count - 7}));
}

// 2^31 + 5 records, three of them written, the rest a hole: a count that
// an int cannot hold. The deletion must copy every record, the holes as
// holes, and an install must land after the last record.
TEST(SparseTableTest, EveryRecordOfAHugeTableCounts) {
  testing::TimeLimit limit(60);
  TempDir dir;
  const std::string path = dir.PathOf("proto.cfg");
  const std::int64_t count = (std::int64_t{1} << 31) + 5;
  WriteBytes(path, SampleTable(2, {2}));
  if (!testing::ExtendSparse(path, count * kRecord)) {
    GTEST_SKIP() << "this file system has no sparse files: a table of " << count << " records would fill it";
  }
  {
    ProtocolTable table = ProtocolTable::Open(path);
    EXPECT_EQ(table.WholeRecords(), count);
    table.WriteProtocolRecord(count, SampleRecord(3));
    EXPECT_EQ(table.ReadProtocolRecord(count), SampleRecord(3));
    CompactProtocolTable(table, path);
  }
  ProtocolTable table = ProtocolTable::Open(path);
  ASSERT_EQ(table.Size(), (count - 1) * kRecord) << "record 2 alone is gone";
  EXPECT_EQ(table.ReadProtocolRecord(1), SampleRecord(1));
  EXPECT_EQ(table.ReadProtocolRecord(2).Encode(), std::string(kRecord, '\0'));
  EXPECT_EQ(table.ReadProtocolRecord(count - 2).Encode(), std::string(kRecord, '\0'));
  EXPECT_EQ(table.ReadProtocolRecord(count - 1), SampleRecord(3));
  struct stat status {};
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  EXPECT_LT(status.st_blocks * 512, 16 << 20) << "the holes were written out";

  ASSERT_EQ(table.NextRecordNumber(), count);
  table.WriteProtocolRecord(table.NextRecordNumber(), SampleRecord(4));
  table.CloseProtocolTable();
  EXPECT_EQ(ProtocolTable::Open(path).Size(), count * kRecord);
  EXPECT_EQ(ProtocolTable::Open(path).ReadProtocolRecord(count), SampleRecord(4));
}

}  // namespace
}  // namespace quaymark
