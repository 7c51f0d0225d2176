// A deletion killed at each step of its compaction must leave a complete
// proto.cfg: the old table (with or without the mark) until the rename, the
// new one after it. Each deletion runs in a forked child that the hook
// kills with SIGKILL, so nothing of the dialogue's own clean-up runs.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "protocols/compaction.h"
#include "protocols/dialogues.h"
#include "protocols/table_fixture.h"

namespace quaymark {
namespace {

using testing::SampleTable;
using testing::WriteBytes;

// Where the child is to die; read by the hook in the child after the fork.
CompactionPoint kill_point;
int kill_after_copied;

void KillAtThePoint(CompactionPoint point, int copied) {
  if (point == kill_point && (point != CompactionPoint::kRecordCopied || copied == kill_after_copied))
    ::raise(SIGKILL);
}

enum class Left { kOldTable, kMarkedTable, kNewTable };

struct CrashCase {
  const char* what;
  CompactionPoint point;
  int copied;
  Left left;
};

class CompactionCrashTest : public testing::DialogueTest {
 protected:
  // Deletes record 2 of the table in a child killed at `point`; tells
  // whether the child was killed there.
  bool DeleteKilledAt(CompactionPoint point, int copied) {
    kill_point = point;
    kill_after_copied = copied;
    const pid_t child = ::fork();
    if (child == 0) {
      SetCompactionHook(KillAtThePoint);
      fake_.keys.Add(testing::Down());
      fake_.keys.Add(testing::Enter());
      try {
        DeleteProtocol(console_, state_);
      } catch (...) {
        ::_exit(2);
      }
      ::_exit(0);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return false;
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }
};

TEST_F(CompactionCrashTest, EveryStepLeavesACompleteTable) {
  // Four records, the third already marked: the new table holds 1 and 4.
  const std::string old_table = SampleTable(4, {3});
  const std::string marked_table = SampleTable(4, {2, 3});
  const std::string new_table = SampleTable(1) + testing::SampleRecord(4).Encode();
  const CrashCase cases[] = {
      {"after the mark", CompactionPoint::kMarked, 0, Left::kMarkedTable},
      {"after the first record copied", CompactionPoint::kRecordCopied, 1, Left::kMarkedTable},
      {"after the last record copied", CompactionPoint::kRecordCopied, 2, Left::kMarkedTable},
      {"after the flush", CompactionPoint::kSynced, 2, Left::kMarkedTable},
      {"before the rename", CompactionPoint::kBeforeRename, 2, Left::kMarkedTable},
      {"after the rename", CompactionPoint::kRenamed, 2, Left::kNewTable},
  };
  for (const CrashCase& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(TablePath(), old_table);
    ASSERT_TRUE(DeleteKilledAt(c.point, c.copied)) << "the child was not killed at that point";
    const std::string expected = c.left == Left::kNewTable ? new_table : marked_table;
    EXPECT_EQ(TableBytes(), expected);
    if (c.left == Left::kNewTable) continue;

    // The next deletion removes the record the killed one had marked.
    fake_.keys.Add(testing::Enter());
    DeleteProtocol(console_, state_);
    EXPECT_EQ(TableBytes(), testing::SampleRecord(4).Encode());
  }
}

}  // namespace
}  // namespace quaymark
