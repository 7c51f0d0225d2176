// Two real Quaymarks on one table, each in its own terminal, as two users
// of one shared configuration directory run them: one installs, modifies
// or deletes while the other deletes or installs, two delete at once, and
// one of two is killed in the middle of its deletion. Whatever the order,
// nothing either of them did is lost and nothing else is: the table holds
// exactly the records the two dialogues leave, and no temporary file stays.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "e2e/program_screens.h"
#include "e2e/quaymark_test.h"
#include "e2e/test_bytes.h"

namespace quaymark::e2e {
namespace {

// The records of Table(count) with these numbers left out, in order.
std::string TableWithout(int count, const std::vector<int>& left_out) {
  std::string bytes;
  for (int n = 1; n <= count; ++n)
    if (std::find(left_out.begin(), left_out.end(), n) == left_out.end()) bytes += TableRecord(n);
  return bytes;
}

const std::string kMine = Record("Mine", "", "up %f", "down");

// The menu back with the dialogue's areas covered by the backdrop again.
testing::AssertionResult WaitForMenuAgain(TerminalSession& term, milliseconds timeout = kDefaultTimeout) {
  return WaitForMenu(term, 0, "the menu again", timeout);
}

// Install Protocols answered with kMine, all but the last Enter.
testing::AssertionResult InstallAllButTheLastEnter(TerminalSession& term) {
  if (auto menu = WaitForMenu(term); !menu) return menu;
  term.Send("i");
  if (auto asked = WaitForPrompt(term, "Protocol Name: "); !asked) return asked;
  term.Send("Mine\r");
  if (auto asked = WaitForPrompt(term, "Path of executable file for protocol: "); !asked) return asked;
  term.Send("\r");
  if (auto asked = WaitForTemplate(term, 16, "Command line for upload"); !asked) return asked;
  term.Send("up %f\r");
  if (auto asked = WaitForTemplate(term, 16, "Command line for download"); !asked) return asked;
  term.Send("down");
  return term.WaitForRow(17, "[down");
}

// Opens the list of `hot_key` over a table of `count` records and moves
// its highlight to `entry`.
testing::AssertionResult ChooseEntry(TerminalSession& term, const char* hot_key, int count, int entry) {
  if (auto menu = WaitForMenu(term); !menu) return menu;
  term.Send(hot_key);
  const int shown = std::min(count, 12), top = 8 - shown / 2;
  if (auto listed = term.WaitFor([&] { return term.Text(top + shown + 1, 53, 3) == "╚══"; }, "the list"); !listed) {
    return listed;
  }
  for (int i = 1; i < entry; ++i) term.Press(WalkKey::kDown);
  return term.WaitFor([&] { return term.CellAt(top + entry, 54).bg.Xterm16() == XtermColour::White; },
                      "entry " + std::to_string(entry) + " highlighted");
}

// Modify Protocols on `entry`, its name changed to "Changed" and the rest
// kept, all but the last Enter.
testing::AssertionResult ModifyAllButTheLastEnter(TerminalSession& term, int count, int entry) {
  if (auto chosen = ChooseEntry(term, "m", count, entry); !chosen) return chosen;
  term.Press(WalkKey::kEnter);
  if (auto asked = WaitForPrompt(term, "Protocol Name: "); !asked) return asked;
  term.Send("Changed\r");
  if (auto asked = WaitForPrompt(term, "Path of executable file for protocol: "); !asked) return asked;
  term.Send("\r");
  if (auto asked = WaitForTemplate(term, 18, "[ Enter Upload Command ]"); !asked) return asked;
  term.Send("\r");
  return WaitForTemplate(term, 18, "[ Enter Download Command ]");
}

testing::AssertionResult Delete(TerminalSession& term, int count, int entry) {
  if (auto chosen = ChooseEntry(term, "d", count, entry); !chosen) return chosen;
  term.Press(WalkKey::kEnter);
  return WaitForMenuAgain(term);
}

class SharedTableTest : public QuaymarkTest {
 protected:
  void SetUp() override { dir_.WriteFile("config/quaymark.cfg", kMonochromeSettings); }

  std::unique_ptr<TerminalSession> Start() const { return std::make_unique<TerminalSession>(Quaymark()); }

  // Both programs leave by Quit, and only the program's files are left.
  void QuitBoth(TerminalSession& first, TerminalSession& second) const {
    for (TerminalSession* term : {&first, &second}) {
      term->Send("q");
      EXPECT_EQ(ExitStatus::Exited(0), term->WaitForExit()) << term->Dump();
    }
    EXPECT_EQ((std::vector<std::string>{"proto.cfg", "quaymark.cfg"}), dir_.List("config"));
  }
};

// A second process that holds the lock of `path` (as `flock path sleep`
// would) from its start until it is dropped.
class LockHolder {
 public:
  explicit LockHolder(const std::string& path) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      const int fd = ::open(path.c_str(), O_RDONLY);
      if (fd < 0 || ::flock(fd, LOCK_EX) != 0) _exit(1);
      (void)!::write(ready[1], "x", 1);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char byte = 0;
    held_ = pid_ > 0 && ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
  }
  ~LockHolder() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;
  bool Held() const { return held_; }

 private:
  pid_t pid_ = -1;
  bool held_ = false;
};

// While another process holds the table, Install, Modify and Delete wait
// and say so on row 24; Esc abandons the change, the table stays as it
// was, and the menu is back.
TEST_F(SharedTableTest, EscAbandonsTheWaitForATableHeldElsewhere) {
  const std::string waiting = "Waiting for another Quaymark to finish with proto.cfg... Esc abandons.";
  const struct {
    const char* what;
    std::function<testing::AssertionResult(TerminalSession&)> up_to_the_last_enter;
  } dialogues[] = {
      {"install", InstallAllButTheLastEnter},
      {"modify", [](TerminalSession& term) { return ModifyAllButTheLastEnter(term, 5, 3); }},
      {"delete", [](TerminalSession& term) { return ChooseEntry(term, "d", 5, 3); }},
  };
  dir_.WriteFile("config/proto.cfg", Table(5));
  auto term = Start();
  ASSERT_TRUE(WaitForMenu(*term));
  const std::string row_24 = term->Text(24, 1, 79);
  for (const auto& dialogue : dialogues) {
    SCOPED_TRACE(dialogue.what);
    ASSERT_TRUE(dialogue.up_to_the_last_enter(*term));
    const LockHolder other(dir_.PathOf("config/proto.cfg"));
    ASSERT_TRUE(other.Held());
    term->Press(WalkKey::kEnter);
    ASSERT_TRUE(term->WaitForRow(24, waiting));
    term->Press(WalkKey::kEsc);
    ASSERT_TRUE(WaitForMenuAgain(*term));
    EXPECT_EQ(Table(5), dir_.ReadFile("config/proto.cfg"));
    EXPECT_EQ(term->Text(24, 1, 79), row_24) << "row 24 was not given back";
  }
  term->Send("q");
  EXPECT_EQ(ExitStatus::Exited(0), term->WaitForExit()) << term->Dump();
  EXPECT_EQ((std::vector<std::string>{"proto.cfg", "quaymark.cfg"}), dir_.List("config"));
}

// The dialogue of the first program is under way (its table open, its
// record number or entry known), the second one's is done, and then the
// first one's last Enter.
TEST_F(SharedTableTest, InstallWhileTheOtherDeletes) {
  dir_.WriteFile("config/proto.cfg", Table(5));
  auto first = Start(), second = Start();
  ASSERT_TRUE(InstallAllButTheLastEnter(*first));
  ASSERT_TRUE(Delete(*second, 5, 1));
  first->Press(WalkKey::kEnter);
  ASSERT_TRUE(WaitForMenuAgain(*first));
  EXPECT_EQ(TableWithout(5, {1}) + kMine, dir_.ReadFile("config/proto.cfg"));
  QuitBoth(*first, *second);
}

TEST_F(SharedTableTest, ModifyWhileTheOtherDeletes) {
  dir_.WriteFile("config/proto.cfg", Table(5));
  auto first = Start(), second = Start();
  ASSERT_TRUE(ModifyAllButTheLastEnter(*first, 5, 3));
  ASSERT_TRUE(Delete(*second, 5, 1));
  first->Press(WalkKey::kEnter);
  ASSERT_TRUE(WaitForMenuAgain(*first));
  const std::string changed = Record("Changed", "", "send3 %f", "receive3");
  EXPECT_EQ(TableRecord(2) + changed + TableRecord(4) + TableRecord(5), dir_.ReadFile("config/proto.cfg"));
  QuitBoth(*first, *second);
}

TEST_F(SharedTableTest, TwoInstallsAtOnce) {
  dir_.WriteFile("config/proto.cfg", Table(5));
  auto first = Start(), second = Start();
  ASSERT_TRUE(InstallAllButTheLastEnter(*first));
  ASSERT_TRUE(InstallAllButTheLastEnter(*second));
  first->Press(WalkKey::kEnter);
  ASSERT_TRUE(WaitForMenuAgain(*first));
  second->Press(WalkKey::kEnter);
  ASSERT_TRUE(WaitForMenuAgain(*second));
  EXPECT_EQ(Table(5) + kMine + kMine, dir_.ReadFile("config/proto.cfg"));
  QuitBoth(*first, *second);
}

// The first program's list was drawn before the second deleted entry 1:
// its entry 2 is the record that is entry 1 by the time of its Enter.
TEST_F(SharedTableTest, DeleteFromAListTheOtherChangedMeanwhile) {
  dir_.WriteFile("config/proto.cfg", Table(5));
  auto first = Start(), second = Start();
  ASSERT_TRUE(ChooseEntry(*first, "d", 5, 2));
  ASSERT_TRUE(Delete(*second, 5, 1));
  first->Press(WalkKey::kEnter);
  ASSERT_TRUE(WaitForMenuAgain(*first));
  EXPECT_EQ(TableWithout(5, {1, 2}), dir_.ReadFile("config/proto.cfg"));
  QuitBoth(*first, *second);
}

// A table large enough that each compaction takes a while (some 40 ms
// here), so that two run at the same time unless something keeps them
// apart; today's two deletions at once went wrong in about every other run.
constexpr int kLargeTable = 200000;
constexpr int kRuns = 8;

TEST_F(SharedTableTest, TwoDeletesAtOnceLoseNothing) {
  const std::string table = Table(kLargeTable);
  for (int run = 0; run < kRuns; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    dir_.WriteFile("config/proto.cfg", table);
    auto first = Start(), second = Start();
    ASSERT_TRUE(ChooseEntry(*first, "d", kLargeTable, 1));
    ASSERT_TRUE(ChooseEntry(*second, "d", kLargeTable, 2));
    first->Press(WalkKey::kEnter);
    second->Press(WalkKey::kEnter);
    ASSERT_TRUE(WaitForMenuAgain(*first, milliseconds(30000)));
    ASSERT_TRUE(WaitForMenuAgain(*second, milliseconds(30000)));
    const std::string now = dir_.ReadFile("config/proto.cfg").value_or("");
    ASSERT_EQ(table.size() - 2 * 192, now.size()) << "records lost or left";
    ASSERT_TRUE(now == table.substr(2 * 192)) << "the records left are not the others, in order";
    QuitBoth(*first, *second);
  }
}

// The first deletion is killed while it may be marking or copying; the
// second, waiting for it or not, then runs on whatever it left: its own
// record goes, the first one's too when its mark or its new table was on
// the disk, and the left-over temporary file of the killed one goes too.
// Should the killed one have come second, its mark may stay with its
// temporary file; the next deletion removes both.
TEST_F(SharedTableTest, ADeleteKilledMidwayLosesNothingOfTheOther) {
  const std::string table = Table(kLargeTable);
  const std::string both_gone = table.substr(2 * 192), second_gone = table.substr(0, 192) + both_gone;
  std::string first_marked = second_gone;
  first_marked.replace(189, 3, "DEL");
  std::mt19937 random(22);
  std::map<std::string, int> tally;
  for (int run = 0; run < kRuns; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    dir_.WriteFile("config/proto.cfg", table);
    auto killed = Start(), second = Start();
    ASSERT_TRUE(ChooseEntry(*killed, "d", kLargeTable, 1));
    ASSERT_TRUE(ChooseEntry(*second, "d", kLargeTable, 2));
    // In every other run the one killed starts first, so that it is killed
    // at some point of its own deletion; else either may come first.
    killed->Press(WalkKey::kEnter);
    if (run % 2 == 0) ::usleep(5000);
    second->Press(WalkKey::kEnter);
    ::usleep(std::uniform_int_distribution<useconds_t>(0, 50000)(random));
    killed->Kill(SIGKILL);
    ASSERT_TRUE(killed->WaitForExit().ended);
    ASSERT_TRUE(WaitForMenuAgain(*second, milliseconds(30000)));
    std::string now = dir_.ReadFile("config/proto.cfg").value_or("");
    if (now == first_marked) {
      ++tally["the killed one came second and left its mark"];
      ASSERT_TRUE(Delete(*second, kLargeTable - 1, 1));
      now = dir_.ReadFile("config/proto.cfg").value_or("");
      ASSERT_TRUE(now == both_gone) << "records lost or left: " << now.size() / 192 << " of " << kLargeTable;
    } else {
      ASSERT_TRUE(now == both_gone || now == second_gone)
          << "records lost or left: " << now.size() / 192 << " of " << kLargeTable;
      ++tally[now == both_gone ? "both records went" : "the killed one's record stayed"];
    }
    second->Send("q");
    EXPECT_EQ(ExitStatus::Exited(0), second->WaitForExit()) << second->Dump();
    EXPECT_EQ((std::vector<std::string>{"proto.cfg", "quaymark.cfg"}), dir_.List("config"));
  }
  for (const auto& [outcome, count] : tally) RecordProperty(outcome, count);
}

}  // namespace
}  // namespace quaymark::e2e
