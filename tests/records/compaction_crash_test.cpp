// A compaction killed at each of its steps must leave a complete proto.cfg:
// the marked old table until the rename, the new one after it. Each
// compaction runs in a forked child that the hook kills with SIGKILL, so
// nothing of its own clean-up runs.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "records/compaction.h"
#include "records/record_samples.h"
#include "support/temp_dir.h"

namespace quaymark {
namespace {

using testing::ReadBytes;
using testing::SampleRecord;
using testing::SampleTable;
using testing::TempDir;
using testing::WriteBytes;

struct CrashCase {
  const char* what;
  CompactionPoint point;
  std::int64_t copied;
  bool renamed;  // the new table is in place
};

class CompactionCrashTest : public ::testing::Test {
 protected:
  std::string TablePath() const { return dir_.PathOf("proto.cfg"); }
  std::string CompactionPath() const { return dir_.PathOf(kCompactionFile); }
  std::string TableBytes() const { return ReadBytes(TablePath()).value_or("<missing>"); }

  void Compact(const CompactionHook& hook = {}) {
    ProtocolTable table = ProtocolTable::Open(TablePath());
    CompactProtocolTable(table, TablePath(), CompactionPath(), hook);
  }

  // Compacts the table in a child killed at `point`; tells whether the
  // child was killed there.
  bool CompactKilledAt(CompactionPoint point, std::int64_t copied) {
    const pid_t child = ::fork();
    if (child == 0) {
      try {
        Compact([&](CompactionPoint reached, std::int64_t so_far) {
          if (reached == point && (point != CompactionPoint::kRecordCopied || so_far == copied)) ::raise(SIGKILL);
        });
      } catch (...) {
        ::_exit(2);
      }
      ::_exit(0);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return false;
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }

  TempDir dir_;
};

TEST_F(CompactionCrashTest, EveryStepLeavesACompleteTable) {
  // Four records, two marked: the new table holds 1 and 4.
  const std::string marked_table = SampleTable(4, {2, 3});
  const std::string new_table = SampleTable(1) + SampleRecord(4).Encode();
  const CrashCase cases[] = {
      {"after the first record copied", CompactionPoint::kRecordCopied, 1, false},
      {"after the last record copied", CompactionPoint::kRecordCopied, 2, false},
      {"after the flush", CompactionPoint::kSynced, 2, false},
      {"before the rename", CompactionPoint::kBeforeRename, 2, false},
      {"after the rename", CompactionPoint::kRenamed, 2, true},
  };
  for (const CrashCase& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(TablePath(), marked_table);
    ASSERT_TRUE(CompactKilledAt(c.point, c.copied)) << "the child was not killed at that point";
    EXPECT_EQ(TableBytes(), c.renamed ? new_table : marked_table);
    if (c.renamed) continue;

    // The next compaction removes what the killed one had left.
    Compact();
    EXPECT_EQ(TableBytes(), new_table);
  }
}

}  // namespace
}  // namespace quaymark
