// Each dialogue that changes the table, while another Quaymark holds it:
// row 24 says why nothing happens, Esc abandons the change and writes
// nothing, and once the other lets go the change is made.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "protocols/dialogues.h"
#include "protocols/table_change.h"
#include "protocols/table_fixture.h"
#include "support/hostile_files.h"

namespace quaymark {
namespace {

using namespace quaymark::testing;

// Once the dialogue's own keys are used up, each wait for a key is a look
// at the held table: row 24 is noted, and at the `looks`-th look `then`
// runs (it may type a key or let the table go).
class WaitingKeyboard : public ScriptedKeyboard {
 public:
  WaitingKeyboard(const Screen& screen, int looks, std::function<void(WaitingKeyboard&)> then)
      : screen_(screen), looks_(looks), then_(std::move(then)) {}
  bool WaitForKey(std::chrono::milliseconds limit) override {
    if (Remaining() == 0 && then_) {
      const std::string row = RowGlyphs(screen_, 24);
      rows.push_back(row.substr(0, row.find_last_not_of(' ') + 1));
      if (static_cast<int>(rows.size()) == looks_) std::exchange(then_, {})(*this);
    }
    return ScriptedKeyboard::WaitForKey(limit);
  }
  std::vector<std::string> rows;  // row 24 at each look

 private:
  const Screen& screen_;
  int looks_;
  std::function<void(WaitingKeyboard&)> then_;
};

class TableWaitTest : public DialogueTest {
 protected:
  struct Dialogue {
    const char* name;
    void (*run)(Console&, ProgramState&);
    std::vector<std::string> keys;
    std::string after;  // the table once the change is made
  };
  std::vector<Dialogue> Dialogues() const {
    const std::string mine = ProtocolRecord::From("Mine", "", "up", "down").Encode();
    const std::vector<std::string> answers = {"M", "i", "n", "e", "\r", "\r", "u", "p", "\r", "d", "o", "w", "n", "\r"};
    std::vector<std::string> modify = {Enter()};
    modify.insert(modify.end(), answers.begin(), answers.end());
    return {
        {"install", InstallProtocol, answers, SampleTable(3) + mine},
        // An empty answer keeps the field as it was.
        {"modify", ModifyProtocol, modify,
         ProtocolRecord::From("Mine", SampleRecord(1).ProgramPath, "up", "down").Encode() + SampleRecords({2, 3})},
        {"delete", DeleteProtocol, {Enter()}, SampleRecords({2, 3})},
    };
  }
  // Another Quaymark's hold on the table.
  int HoldTable() const {
    const int fd = ::open(TablePath().c_str(), O_RDWR | O_CLOEXEC);
    EXPECT_EQ(::flock(fd, LOCK_EX), 0);
    return fd;
  }
};

TEST_F(TableWaitTest, EscAbandonsTheChangeWhileAnotherHoldsTheTable) {
  TimeLimit limit(20);  // a wait that hears no Esc never ends
  for (const Dialogue& dialogue : Dialogues()) {
    SCOPED_TRACE(dialogue.name);
    WriteBytes(TablePath(), SampleTable(3));
    fake_.screen = main_screen_;
    const int other = HoldTable();
    WaitingKeyboard keys(fake_.screen, 3, [](WaitingKeyboard& typed) { typed.Add(Esc()); });
    for (const std::string& key : dialogue.keys) keys.Add(key);
    Console console = With(keys);
    dialogue.run(console, state_);
    ::close(other);
    EXPECT_EQ(keys.rows, std::vector<std::string>(3, std::string(kTableWaitNotice)));
    EXPECT_EQ(TableBytes(), SampleTable(3)) << "written though abandoned";
    EXPECT_EQ(keys.Remaining(), 0u);
    EXPECT_EQ(dir_.List(), std::vector<std::string>{"proto.cfg"});
    ExpectMainScreenRestored();
  }
}

// Keys other than Esc are passed by; the change is made once the other
// Quaymark lets the table go, and row 24 shows again what it showed.
TEST_F(TableWaitTest, TheChangeIsMadeWhenTheOtherLetsGo) {
  TimeLimit limit(20);
  for (const Dialogue& dialogue : Dialogues()) {
    SCOPED_TRACE(dialogue.name);
    WriteBytes(TablePath(), SampleTable(3));
    fake_.screen = main_screen_;
    int other = HoldTable();
    WaitingKeyboard keys(fake_.screen, 2, [&](WaitingKeyboard& typed) {
      typed.Add("x");
      ::close(std::exchange(other, -1));
    });
    for (const std::string& key : dialogue.keys) keys.Add(key);
    Console console = With(keys);
    dialogue.run(console, state_);
    if (other >= 0) ::close(other);
    EXPECT_EQ(keys.rows, std::vector<std::string>(2, std::string(kTableWaitNotice)));
    EXPECT_EQ(TableBytes(), dialogue.after);
    EXPECT_EQ(keys.Remaining(), 0u);
    ExpectMainScreenRestored();
  }
}

}  // namespace
}  // namespace quaymark
