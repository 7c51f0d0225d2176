// The table and the replaced files when two processes use one directory:
// a change of the table waits for another process's and then works on the
// table the path names; a chosen record is found again where a deletion
// moved it; a temporary file left by a killed run is removed by the next
// replacement, one that a live process still writes never; and a table
// link planted by another user is not followed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "console/failure.h"
#include "records/compaction.h"
#include "records/record_samples.h"
#include "records/replacement_file.h"
#include "support/other_user.h"
#include "support/temp_dir.h"

namespace quaymark {
namespace {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::SampleRecord;
using testing::SampleTable;
using testing::TempDir;
using testing::WriteBytes;

// A child process that the test steps through: it runs `body` once the
// test says go, and the test waits until it has reached a point.
class Child {
 public:
  // `body` gets a function that tells the test a point was reached.
  explicit Child(const std::function<void(const std::function<void()>& reached)>& body) {
    if (::pipe(go_) != 0 || ::pipe(reached_) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      char byte = 0;
      if (::read(go_[0], &byte, 1) != 1) ::_exit(3);
      try {
        body([this] { (void)!::write(reached_[1], "r", 1); });
      } catch (...) {
        ::_exit(2);
      }
      ::_exit(0);
    }
  }
  ~Child() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    for (int fd : {go_[0], go_[1], reached_[0], reached_[1]}) ::close(fd);
  }
  void Go() const { (void)!::write(go_[1], "g", 1); }
  // Waits until the child has reached its next point.
  bool Reached() const {
    char byte = 0;
    return ::read(reached_[0], &byte, 1) == 1;
  }
  // The child's exit code, or -1 when a signal ended it.
  int Wait() {
    int status = 0;
    ::waitpid(std::exchange(pid_, -1), &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int go_[2] = {-1, -1};
  int reached_[2] = {-1, -1};
};

class SharedTableTest : public ::testing::Test {
 protected:
  std::string TablePath() const { return dir_.PathOf("proto.cfg"); }
  std::string TableBytes() const { return ReadBytes(TablePath()).value_or("<missing>"); }
  TempDir dir_;
};

// While another process holds the table, a change waits, answering
// signals; when that process has renamed a new table over the path, the
// change is made to the new one.
TEST_F(SharedTableTest, AChangeWaitsForAnotherAndWorksOnTheTableThePathNamesThen) {
  WriteBytes(TablePath(), SampleTable(3));
  ProtocolTable mine = ProtocolTable::Open(TablePath());
  Child other([&](const std::function<void()>& reached) {
    ProtocolTable table = ProtocolTable::Open(TablePath());
    TableChange change(table, {});
    reached();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    WriteBytes(dir_.PathOf("new"), SampleTable(5));
    fs::rename(dir_.PathOf("new"), TablePath());
  });
  other.Go();
  ASSERT_TRUE(other.Reached());

  int waits = 0;
  {
    TableChange change(mine, LockWaiting{[&] { ++waits; }, {}, {}});
    EXPECT_EQ(mine.RecordCount(), 5) << "the count of the table the path names now";
    EXPECT_EQ(mine.NextRecordNumber(), 6);
    mine.WriteProtocolRecord(mine.NextRecordNumber(), SampleRecord(6));
  }
  EXPECT_EQ(other.Wait(), 0);
  EXPECT_GT(waits, 0) << "the wait looked at nothing meanwhile";
  EXPECT_EQ(TableBytes(), SampleTable(6));
}

// A change of another process on the same file, without a rename, is seen
// too: the count is taken anew.
TEST_F(SharedTableTest, TheCountIsTakenAnewWhenTheChangeBegins) {
  WriteBytes(TablePath(), SampleTable(2));
  ProtocolTable first = ProtocolTable::Open(TablePath());
  ProtocolTable second = ProtocolTable::Open(TablePath());
  for (ProtocolTable* table : {&first, &second}) {
    TableChange change(*table, {});
    table->WriteProtocolRecord(table->NextRecordNumber(), SampleRecord(table == &first ? 3 : 4));
  }
  EXPECT_EQ(TableBytes(), SampleTable(4));
}

TEST_F(SharedTableTest, AChosenRecordIsFoundWhereItStandsNow) {
  // The table now, as numbers of sample records; 0 stands for another.
  struct Case {
    const char* what;
    std::vector<int> table;
    int chosen, near;
    std::optional<std::int64_t> found;
  } const cases[] = {
      {"where it was", {1, 2, 3, 4}, 3, 3, 3},
      {"moved up by a deletion before it", {2, 3, 4}, 3, 3, 2},
      {"moved up by two", {3, 4}, 3, 3, 1},
      {"a copy before it and one after: the nearest before", {3, 0, 3, 0, 3}, 3, 4, 3},
      {"only after it", {0, 0, 0, 3}, 3, 2, 4},
      {"deleted", {1, 2, 4}, 3, 3, std::nullopt},
      {"the table emptied", {}, 3, 3, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes;
    for (int n : c.table) bytes += (n == 0 ? ProtocolRecord::From("Other", "", "x", "y") : SampleRecord(n)).Encode();
    WriteBytes(TablePath(), bytes);
    ProtocolTable table = ProtocolTable::Open(TablePath());
    EXPECT_EQ(table.Find(SampleRecord(c.chosen), c.near), c.found);
  }
  // Past the first block of the search too.
  std::string many;
  for (int n = 1; n <= 3000; ++n) many += SampleRecord(n).Encode();
  WriteBytes(TablePath(), many);
  ProtocolTable table = ProtocolTable::Open(TablePath());
  EXPECT_EQ(table.Find(SampleRecord(2500), 2502), 2500);
  EXPECT_EQ(table.Find(SampleRecord(2999), 10), 2999);
}

// A deletion killed while it copies leaves its temporary file; the next
// deletion removes it, whether it carries an ending of its own or is the
// one name older runs used.
TEST_F(SharedTableTest, TheNextDeletionRemovesTheTemporaryFileOfAKilledOne) {
  WriteBytes(TablePath(), SampleTable(3 * static_cast<int>(kCompactionBlockRecords), {1}));
  Child killed([&](const std::function<void()>&) {
    ProtocolTable table = ProtocolTable::Open(TablePath());
    TableChange change(table, {});
    CompactProtocolTable(table, TablePath(), [](CompactionPoint point, std::int64_t) {
      if (point == CompactionPoint::kRecordCopied) ::raise(SIGKILL);
    });
  });
  killed.Go();
  EXPECT_EQ(killed.Wait(), -1);
  const std::vector<std::string> left = dir_.List();
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0], "proto.cfg");
  EXPECT_TRUE(left[1].starts_with("proto.cfg.qm-tmp-")) << left[1];
  WriteBytes(dir_.PathOf("$tmpdel$.$!$"), "left by an older run");

  ProtocolTable table = ProtocolTable::Open(TablePath());
  {
    TableChange change(table, {});
    CompactProtocolTable(table, TablePath());
  }
  EXPECT_EQ(dir_.List(), std::vector<std::string>{"proto.cfg"});
  EXPECT_EQ(TableBytes().size(), (3 * kCompactionBlockRecords - 1) * ProtocolRecord::kSize);
}

// The settings written while another process writes them too, or after
// one that was killed: the killed one's temporary file goes, the live
// one's stays and takes its place in turn.
TEST_F(SharedTableTest, AReplacementRemovesLeftOversButNeverALiveTemporaryFile) {
  const std::string settings = dir_.PathOf("quaymark.cfg");
  WriteBytes(settings, "old");
  Child killed([&](const std::function<void()>&) {
    ReplacementFile file(settings);
    file.WriteAt(0, "killed");
    ::raise(SIGKILL);
  });
  killed.Go();
  EXPECT_EQ(killed.Wait(), -1);
  ASSERT_EQ(dir_.List().size(), 2u) << "the killed run left its temporary file";

  Child live([&](const std::function<void()>& reached) {
    ReplacementFile file(settings);
    file.WriteAt(0, "live");
    reached();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    file.Finish();
    file.TakePlace();
  });
  live.Go();
  ASSERT_TRUE(live.Reached());
  ReplaceFileWhole(settings, "mine");
  const std::vector<std::string> during = dir_.List();
  ASSERT_EQ(during.size(), 2u) << "the live temporary file was removed, or the killed one left";
  EXPECT_EQ(during[0], "quaymark.cfg");
  EXPECT_EQ(ReadBytes(dir_.PathOf(during[1])), "live");
  EXPECT_EQ(ReadBytes(settings), "mine");
  EXPECT_EQ(live.Wait(), 0) << "the live run could not finish";
  EXPECT_EQ(ReadBytes(settings), "live");
  EXPECT_EQ(dir_.List(), std::vector<std::string>{"quaymark.cfg"});
}

// In a directory like /tmp (sticky, writable by all), a proto.cfg link
// that another user planted is not followed: the install that would have
// written over the victim's file is refused.
TEST_F(SharedTableTest, ATableLinkPlantedByAnotherUserIsNotFollowed) {
  if (!testing::RunningAsRoot()) GTEST_SKIP() << "a second user is needed, and only root can act as one";
  const std::string shared = dir_.MakeDir("shared");
  ASSERT_EQ(::chmod(dir_.Path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  WriteBytes(dir_.PathOf("notes.txt"), "the victim's notes");
  const std::string link = shared + "/proto.cfg";
  ASSERT_EQ(testing::RunUnprivileged([&] { return ::symlink(dir_.PathOf("notes.txt").c_str(), link.c_str()); }), 0);

  try {
    ProtocolTable table = ProtocolTable::Open(link);
    table.WriteProtocolRecord(1, SampleRecord(1));
    FAIL() << "wrote through a link another user planted";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.Text(), "Permission denied");
  }
  EXPECT_EQ(ReadBytes(dir_.PathOf("notes.txt")), "the victim's notes");
}

}  // namespace
}  // namespace quaymark
