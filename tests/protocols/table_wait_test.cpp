// The dialogues' wait for a table that another Quaymark holds (another
// open description of proto.cfg holds its flock): row 24 says so while it
// waits, keys are read meanwhile, Esc abandons the change and writes
// nothing, and a lock given back lets the change go on as if none had been.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <stdexcept>

#include "protocols/dialogues.h"
#include "protocols/table_change.h"
#include "protocols/table_fixture.h"

namespace quaymark {
namespace {

using namespace std::chrono_literals;
using testing::Enter;
using testing::Esc;
using testing::SampleRecords;
using testing::SampleTable;
using testing::WriteBytes;

// Runs `at_wait` at each look for a key, before the look. A wait that
// never looks for keys ends the test after a few seconds instead of
// hanging it.
class WaitingKeyboard : public testing::ScriptedKeyboard {
 public:
  bool WaitForKey(std::chrono::milliseconds limit) override {
    ++looks;
    if (at_wait) at_wait();
    return ScriptedKeyboard::WaitForKey(limit);
  }
  void CheckSignals() override {
    if (!first_check) first_check = std::chrono::steady_clock::now();
    if (looks == 0 && std::chrono::steady_clock::now() - *first_check > 3s) {
      throw std::runtime_error("the table's wait reads no keys");
    }
  }
  std::function<void()> at_wait;
  int looks = 0;

 private:
  std::optional<std::chrono::steady_clock::time_point> first_check;
};

struct DialogueCase {
  const char* what;
  void (*dialogue)(Console&, ProgramState&);
  std::vector<std::string> keys;  // all of the dialogue's, up to the change
  std::string after;              // the table of 4 once the change is done
};

std::vector<std::string> Keys(std::initializer_list<std::string> keys, std::string_view typed = {}) {
  std::vector<std::string> all = keys;
  for (const char ch : typed) all.emplace_back(1, ch);
  return all;
}

const ProtocolRecord kNew = ProtocolRecord::From("New", "", "up", "down");

std::vector<DialogueCase> Cases() {
  return {
      {"install", InstallProtocol, Keys({}, "New\r\rup\rdown\r"), SampleTable(4) + kNew.Encode()},
      {"modify", ModifyProtocol, Keys({testing::Down(), testing::Down(), Enter()}, "New\r\rup\rdown\r"),
       // An empty answer keeps the path.
       SampleRecords({1, 2}) + ProtocolRecord::From("New", "/opt/p3", "up", "down").Encode() + SampleRecords({4})},
      {"delete", DeleteProtocol, Keys({testing::Down(), testing::Down(), Enter()}), SampleRecords({1, 2, 4})},
  };
}

class TableWaitTest : public testing::DialogueTest {
 protected:
  // A table of 4 under the main screen, which another holder has locked
  // when `held`.
  void Prepare(bool held) {
    WriteBytes(TablePath(), SampleTable(4));
    fake_.screen = main_screen_;
    if (!held) return;
    other_ = ::open(TablePath().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other_, 0);
    ASSERT_EQ(::flock(other_, LOCK_EX), 0);
  }
  void TearDown() override {
    if (other_ >= 0) ::close(other_);
  }
  // Runs the case with `keyboard`, whose keys are the case's and `more`.
  void Run(const DialogueCase& c, WaitingKeyboard& keyboard, std::initializer_list<std::string> more) {
    for (const std::string& key : c.keys) keyboard.Add(key);
    for (const std::string& key : more) keyboard.Add(key);
    Console console = With(keyboard);
    c.dialogue(console, state_);
  }

  int other_ = -1;
};

TEST_F(TableWaitTest, EscAbandonsTheChangeWhileRow24SaysWhy) {
  for (const DialogueCase& c : Cases()) {
    SCOPED_TRACE(c.what);
    Prepare(true);
    WaitingKeyboard keyboard;
    std::vector<std::string> rows;
    keyboard.at_wait = [&] { rows.push_back(Row24()); };
    const auto start = std::chrono::steady_clock::now();
    Run(c, keyboard, {Esc()});
    EXPECT_GE(std::chrono::steady_clock::now() - start, kLockGrace);
    EXPECT_EQ(rows, std::vector<std::string>{std::string(kWaitingForTable)});
    EXPECT_EQ(TableBytes(), SampleTable(4)) << "written though abandoned";
    EXPECT_EQ(keyboard.Remaining(), 0u);
    EXPECT_EQ(dir_.List(), std::vector<std::string>{"proto.cfg"});
    ExpectMainScreenRestored();
    ::close(std::exchange(other_, -1));
  }
}

// Keys other than Esc typed while it waits are dropped; once the other
// holder lets go, the change is made to the table as it is then, and row
// 24 is given back.
TEST_F(TableWaitTest, TheChangeGoesOnWhenTheOtherLetsGo) {
  for (const DialogueCase& c : Cases()) {
    SCOPED_TRACE(c.what);
    Prepare(true);
    WaitingKeyboard keyboard;
    std::string row_while_waiting;
    keyboard.at_wait = [&] {
      row_while_waiting = Row24();
      if (keyboard.looks == 3) ::close(std::exchange(other_, -1));
    };
    Run(c, keyboard, {"x", "y"});
    EXPECT_EQ(row_while_waiting, kWaitingForTable);
    EXPECT_GE(keyboard.looks, 3);
    EXPECT_EQ(TableBytes(), c.after);
    EXPECT_EQ(keyboard.Remaining(), 0u);
    ExpectMainScreenRestored();
  }
}

// A table no one else holds is changed at once: nothing is shown and no
// key is looked for.
TEST_F(TableWaitTest, AFreeTableShowsNothing) {
  for (const DialogueCase& c : Cases()) {
    SCOPED_TRACE(c.what);
    Prepare(false);
    WaitingKeyboard keyboard;
    Run(c, keyboard, {});
    EXPECT_EQ(keyboard.looks, 0);
    EXPECT_EQ(TableBytes(), c.after);
    ExpectMainScreenRestored();
  }
}

}  // namespace
}  // namespace quaymark
