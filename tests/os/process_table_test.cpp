// The readers of /proc's texts, and the walks and signals over a process
// table, on a faked table: Quaymark (100) with a command's shell below it,
// the shell's child, and orphans the program adopted.
#include "os/process_table.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/sysmacros.h>

#include <algorithm>

#include "support/fake_process_table.h"

namespace quaymark {
namespace {

using testing::FakeProcessTable;

// Feeds literal /proc texts, whole and broken, to the parsers, then runs the walk, the signalling
// and the liveness question on a faked process table. Each table test builds its own Tree, so what
// one hides, replaces or erases does not reach the next. Signals are read back from the table as a
// list, which lets the tests compare their order. The tail here completes a stat line from its
// ninth field on: user time 5 and system time 3 make the 8 the cases expect, and 123456 is the
// start time.
constexpr std::string_view kTail = " 4194560 120 0 0 0 5 3 0 0 20 0 1 0 123456 5000 100 18446744073709551615\n";

// A program's name may hold blanks and parentheses, so only the last ")" surely ends it. In "77
// (a) b ) c) R 76", counting from the first one would take "b" for the state.
TEST(ParseProcessStat, CountsTheFieldsFromTheLastParenthesis) {
  // The terminal is one packed number: 34819 is 136 * 256 + 3, hence makedev(136, 3). In the large
  // minor number, 0x12 stands from bit 20 up and 0x40 in the low byte, which together give 0x1240.
  // A stat of nullopt means the whole line must be refused, not filled in part.
  const struct {
    const char* name;
    std::string line;
    std::optional<ProcessStat> stat;
  } cases[] = {
      {"picocom on /dev/pts/3", "4242 (picocom) S 1 4242 4242 34819 4242" + std::string(kTail),
       ProcessStat{4242, "picocom", 'S', 1, 4242, 4242, makedev(136, 3), 8, 123456}},
      {"a name holding \") \" and blanks", "77 (a) b ) c) R 76 70 60 0 -1" + std::string(kTail),
       ProcessStat{77, "a) b ) c", 'R', 76, 70, 60, 0, 8, 123456}},
      {"a name holding \"(\"", "78 (x(y) Z 1 1 1 0 -1" + std::string(kTail),
       ProcessStat{78, "x(y", 'Z', 1, 1, 1, 0, 8, 123456}},
      {"an empty name", "79 () S 1 1 1 0 -1" + std::string(kTail), ProcessStat{79, "", 'S', 1, 1, 1, 0, 8, 123456}},
      // The minor number's high bits sit above the major number's.
      {"a terminal with a large minor number",
       "80 (sh) S 1 1 1 " + std::to_string((0x12u << 20) | (4u << 8) | 0x40u) + " -1" + std::string(kTail),
       ProcessStat{80, "sh", 'S', 1, 1, 1, makedev(4, 0x1240), 8, 123456}},
      {"cut before the start time", "81 (sh) S 1 1 1 0 -1 4194560 120 0 0 0 5 3 0 0 20 0 1 0", std::nullopt},
      {"no name", "82 sh S 1 1 1 0 -1" + std::string(kTail), std::nullopt},
      {"a parent that is no number", "83 (sh) S one 1 1 0 -1" + std::string(kTail), std::nullopt},
      {"a state of two letters", "84 (sh) SS 1 1 1 0 -1" + std::string(kTail), std::nullopt},
      {"no process number", "(sh) S 1 1 1 0 -1" + std::string(kTail), std::nullopt},
      {"a closing parenthesis first", ") 85 (sh S 1 1 1 0 -1" + std::string(kTail), std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ParseProcessStat(c.line), c.stat);
  }
}

// One unreadable line must not cost the others: of the ten lines five are kept, in their order.
// The "->" line is a process still waiting for the lock, so it holds nothing, and the four
// malformed ones are passed over.
TEST(ParseFileLocks, GivesTheHeldLocksWithTheirProcessAndFile) {
  const std::string text =
      "1: FLOCK  ADVISORY  WRITE 27776 00:1e:5 0 EOF\n"
      "1: -> FLOCK  ADVISORY  WRITE 999 00:1e:5 0 EOF\n"
      "2: POSIX  ADVISORY  READ 1234 fd:01:131090 128 128\n"
      "3: OFDLCK ADVISORY  READ  -1 00:05:1234 0 EOF\n"
      "4: LEASE  ACTIVE    READ  5555 08:02:77 0 EOF\n"
      "nonsense\n"
      "5: FLOCK  ADVISORY  WRITE x 00:1e:5 0 EOF\n"
      "6: FLOCK  ADVISORY  WRITE 12 00:1e 0 EOF\n"
      "7: FLOCK  ADVISORY  WRITE 13 zz:1e:5 0 EOF\n"
      "8: POSIX  ADVISORY  WRITE 14 00:2a:99";  // the last line without its line feed
  using Kind = FileLock::Kind;
  // Major and minor are hexadecimal while the inode is decimal: "fd:01:131090" becomes
  // makedev(0xfd, 1) and 131090. An open file's lock belongs to no single process and keeps its
  // -1.
  const std::vector<FileLock> expected = {
      {Kind::kFlock, 27776, makedev(0, 0x1e), 5}, {Kind::kPosix, 1234, makedev(0xfd, 1), 131090},
      {Kind::kOpenFile, -1, makedev(0, 5), 1234}, {Kind::kLease, 5555, makedev(8, 2), 77},
      {Kind::kPosix, 14, makedev(0, 0x2a), 99},
  };
  EXPECT_EQ(ParseFileLocks(text), expected);
  EXPECT_TRUE(ParseFileLocks("").empty());
}

// Quaymark 100 runs a command's shell 200, whose child 201 runs; 300 and
// its child 301 are orphans of an earlier command adopted by Quaymark, 302
// one that ended; 400 is another user's program, 1 is init.
struct Tree {
  Tree() {
    // The walks below are given 100 as their root, and this is the number the table takes for the
    // program itself.
    table.self = 100;
    table.Add(1, 0, "systemd");
    table.Add(100, 1, "quaymark");
    table.Add(200, 100, "sh");
    table.Add(201, 200, "sz");
    table.Add(300, 100, "sleep");
    table.Add(301, 300, "sleep");
    // A zombie keeps its number and its parent until it is reaped, so the walks still find 302
    // although Lives denies it.
    table.Add(302, 100, "sleep", 'Z');
    table.Add(400, 1, "picocom");
  }
  // Keeps the order in which Descendants found the processes, since the tests compare that order
  // and not just the set.
  std::vector<pid_t> Below(pid_t root) {
    std::vector<pid_t> pids;
    for (const ProcessStat& stat : Descendants(table, root)) pids.push_back(stat.pid);
    return pids;
  }
  FakeProcessTable table;
};

// Both fields are required and the lines after them are optional. The flags are read in base 8, so
// "0100002" is 32770 and not a hundred thousand and two.
TEST(ParseDescriptorInfo, TakesThePositionAndTheOctalFlags) {
  EXPECT_EQ(ParseDescriptorInfo("pos:\t40960\nflags:\t0100002\nmnt_id:\t25\nino:\t1234\n"),
            (DescriptorInfo{40960, 0100002}));
  EXPECT_EQ(ParseDescriptorInfo("pos:\t0\nflags:\t02\n"), (DescriptorInfo{0, 2}));
  EXPECT_FALSE(ParseDescriptorInfo("flags:\t0100000\n"));
  // The 9 spoils the whole field; stopping before it and giving 010 would be a wrong answer that
  // looks right.
  EXPECT_FALSE(ParseDescriptorInfo("pos:\t12\nflags:\t0109\n")) << "not octal";
}

TEST(ParseMappedFiles, GivesTheFileMappingsWithTheirResidentBytes) {
  // A mapping's line opens an entry, and the "Rss:" below it belongs to that entry. The heap
  // stands between two files so that its 132 kB would show up if they were counted for either
  // neighbour.
  const std::string smaps =
      "55d0a0000000-55d0a0004000 r-xp 00002000 08:01 393219                     /usr/bin/sz\n"
      "Size:                 16 kB\n"
      "Rss:                  12 kB\n"
      "55d0a1000000-55d0a1021000 rw-p 00000000 00:00 0                          [heap]\n"
      "Rss:                 132 kB\n"
      "7f0000000000-7f0000100000 r--s 00010000 fd:02 7733                       /home/u/my fw.img\n"
      "Size:               1024 kB\n"
      "Rss:                  64 kB\n"
      "VmFlags: rd sh mr mw me ms sd\n"
      "7f0000200000-7f0000201000 rw-s 00000000 00:01 2049                       /memfd:x (deleted)\n"
      "Rss:                   4 kB\n"
      "bad line\n";
  const std::vector<MappedFile> mapped = ParseMappedFiles(smaps);
  // An assertion that ends the test, as the lines below index the vector up to 2.
  ASSERT_EQ(mapped.size(), 3u) << "no anonymous mapping";
  EXPECT_EQ(mapped[0].path, "/usr/bin/sz");
  EXPECT_TRUE(mapped[0].executable);
  EXPECT_FALSE(mapped[0].shared);
  // The text counts in units of 1024 bytes, the result in bytes: 12 kB is 12288.
  EXPECT_EQ(mapped[0].resident, 12 * 1024);
  EXPECT_EQ(mapped[0].offset, 0x2000);
  EXPECT_EQ(mapped[1].path, "/home/u/my fw.img") << "blanks in the path";
  EXPECT_EQ(mapped[1].device, makedev(0xfd, 2));
  EXPECT_EQ(mapped[1].inode, 7733u);
  EXPECT_EQ(mapped[1].start, 0x7f0000000000u);
  EXPECT_EQ(mapped[1].end, 0x7f0000100000u);
  EXPECT_TRUE(mapped[1].shared);
  EXPECT_FALSE(mapped[1].executable);
  EXPECT_EQ(mapped[1].resident, 64 * 1024) << "its own Rss, not the heap's";
  EXPECT_EQ(mapped[2].path, "/memfd:x (deleted)");
  // The maps text has the same lines without the counts.
  const std::vector<MappedFile> maps =
      ParseMappedFiles("7f0000000000-7f0000100000 r--s 00000000 fd:02 7733 /home/u/fw.img\n");
  ASSERT_EQ(maps.size(), 1u);
  EXPECT_EQ(maps[0].resident, 0);
}

// Both counts must be there: a text with only "rchar" gives nothing rather than a zero for what
// was written.
TEST(ParseProcessIo, TakesTheCharactersReadAndWritten) {
  EXPECT_EQ(ParseProcessIo("rchar: 2012\nwchar: 393216\nsyscr: 7\nsyscw: 12\nread_bytes: 0\n"),
            (ProcessIo{2012, 393216}));
  EXPECT_FALSE(ParseProcessIo("rchar: 2012\n"));
  EXPECT_FALSE(ParseProcessIo(""));
}

// Both ways of finding children must give the same processes in the same order, level by level:
// first 200, 300 and 302 under the root, then their children 201 and 301.
TEST(Descendants, FindsEveryProcessBelowTheRootByTheChildrenListsOrByAScan) {
  for (const bool lists : {true, false}) {
    SCOPED_TRACE(lists ? "children lists" : "a scan of all processes");
    Tree tree;
    tree.table.children_lists = lists;
    EXPECT_EQ(tree.Below(100), (std::vector<pid_t>{200, 300, 302, 201, 301})) << "parents before children";
    EXPECT_EQ(tree.Below(200), (std::vector<pid_t>{201}));
    EXPECT_TRUE(tree.Below(201).empty());
    // A process /proc no longer shows is not there, nor is what is below it.
    tree.table.hidden.insert(300);
    EXPECT_EQ(tree.Below(100), (std::vector<pid_t>{200, 302, 201}));
    // Where the lists name it, it is told as hidden; a scan cannot see it.
    std::vector<pid_t> hidden;
    Descendants(tree.table, 100, &hidden);
    // Only 300 is told, not 301: with 300 unreadable the walk never learns of the child below it.
    EXPECT_EQ(hidden, lists ? std::vector<pid_t>{300} : std::vector<pid_t>{});
  }
}

// With 100 now a child of 301, the parents run 100, 300, 301 and back to 100. The walk has to
// remember what it has met, the root included, or it would not end.
TEST(Descendants, EndsOnAChainThatLeadsBackToItsRoot) {
  Tree tree;
  tree.table.children_lists = false;
  // Numbers given again meanwhile may make a loop of parents.
  tree.table.stats[100].parent = 301;
  EXPECT_EQ(tree.Below(100), (std::vector<pid_t>{200, 300, 302, 201, 301}));
}

// A stopped process acts on a pending SIGTERM only once it is continued, hence the SIGCONT. The
// first round reaches all five before the second begins, and the root itself gets neither.
TEST(SignalDescendants, SignalsEveryProcessBelowThenContinuesThem) {
  Tree tree;
  // The count is of processes, not of signals sent: 5, though ten signals are noted.
  EXPECT_EQ(SignalDescendants(tree.table, 100, SIGTERM), 5u);
  const std::vector<std::pair<pid_t, int>> expected = {
      {200, SIGTERM}, {300, SIGTERM}, {302, SIGTERM}, {201, SIGTERM}, {301, SIGTERM},
      {200, SIGCONT}, {300, SIGCONT}, {302, SIGCONT}, {201, SIGCONT}, {301, SIGCONT},
  };
  EXPECT_EQ(tree.table.signals, expected);
}

// A process number can be given out again between the walk and the signal. Number 300 then gets
// neither SIGHUP nor SIGCONT, while its child 301 is still signalled, which leaves 4 of the 5.
TEST(SignalDescendants, NeverSignalsANumberGivenToAnotherProcess) {
  Tree tree;
  tree.table.replaced.insert(300);
  EXPECT_EQ(SignalDescendants(tree.table, 100, SIGHUP), 4u);
  for (const auto& [pid, signal_number] : tree.table.signals) EXPECT_NE(pid, 300) << signal_number;
  // The orphans of an ended command, without a command running.
  Tree orphans;
  orphans.table.stats.erase(200);
  orphans.table.stats.erase(201);
  SignalDescendants(orphans.table, 100, SIGHUP);
  // Three orphans remain, 300, 302 and 301, with two signals each.
  EXPECT_EQ(orphans.table.signals.size(), 6u);
  EXPECT_EQ(orphans.table.signals.front(), (std::pair<pid_t, int>{300, SIGHUP}));
}

// A number the table cannot show may be hidden or gone, and the two must be told apart: 400 lives,
// 4243 was never added. To kill(2), 0 and -1 mean many processes at once, so neither may count as
// one that lives.
TEST(Lives, AProcessThatEndedOrIsGoneDoesNotLive) {
  Tree tree;
  tree.table.hidden.insert(400);
  const struct {
    const char* name;
    pid_t pid;
    bool lives;
  } cases[] = {
      {"running", 300, true},
      {"ended, not yet reaped", 302, false},
      {"another user's, hidden from /proc", 400, true},
      {"gone", 4243, false},
      {"no process", 0, false},
      {"a group", -1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Lives(tree.table, c.pid), c.lives);
  }
}

}  // namespace
}  // namespace quaymark
