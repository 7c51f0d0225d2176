// The end of the orphans a transfer's commands left behind, on a faked
// process table: Quaymark (100), the orphans of a finished command
// `(sleep 321 &); (setsid sleep 322 &)` adopted by it, a child one of them
// started, and programs that are not Quaymark's.
#include "terminal/terminal_shell.h"

#include <gtest/gtest.h>
#include <signal.h>

#include "support/fake_process_table.h"

namespace quaymark {
namespace {

TEST(EndOrphans, EndsTheAdoptedOrphansBySigtermOrElseSighupThenContinuesThem) {
  const struct {
    const char* name;
    int ended_by;
    int sent;
  } cases[] = {
      {"Quit", 0, SIGHUP},        {"SIGTERM", SIGTERM, SIGTERM}, {"SIGHUP", SIGHUP, SIGHUP},
      {"SIGINT", SIGINT, SIGHUP}, {"SIGQUIT", SIGQUIT, SIGHUP},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::FakeProcessTable table;
    table.self = 100;
    table.Add(1, 0, "systemd");
    table.Add(90, 1, "bash");
    table.Add(100, 90, "quaymark");
    table.Add(321, 100, "sleep");
    table.Add(322, 100, "sleep", 'T');  // stopped: SIGCONT lets it act on the signal
    table.Add(323, 322, "sh");
    table.Add(400, 90, "picocom");
    EndOrphans(table, c.ended_by);
    const std::vector<std::pair<pid_t, int>> expected = {
        {321, c.sent}, {322, c.sent}, {323, c.sent}, {321, SIGCONT}, {322, SIGCONT}, {323, SIGCONT},
    };
    EXPECT_EQ(table.signals, expected);
  }
}

TEST(EndOrphans, LeavesANumberGivenToAnotherProgramAlone) {
  testing::FakeProcessTable table;
  table.self = 100;
  table.Add(100, 1, "quaymark");
  table.Add(321, 100, "sleep");
  table.Add(322, 100, "sleep");
  table.replaced.insert(321);
  table.children_lists = false;
  EndOrphans(table, SIGTERM);
  EXPECT_EQ(table.signals, (std::vector<std::pair<pid_t, int>>{{322, SIGTERM}, {322, SIGCONT}}));
}

}  // namespace
}  // namespace quaymark
