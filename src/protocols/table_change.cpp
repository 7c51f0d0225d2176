#include "protocols/table_change.h"

#include "screen/notice.h"

namespace quaymark {

namespace {

// The wait for the table: signals answered at every look, the notice from
// the first look that finds the table held, Esc read between looks.
class TableWait {
 public:
  TableWait(Console& console, const ProgramState& state) : console_(console), state_(state) {}

  LockWait Policy() {
    return {.answer_signals = [this] { console_.keys.CheckSignals(); },
            .still_waiting = [this] { return StillWaiting(); },
            .give_up = std::nullopt};
  }

 private:
  // False once Esc is typed; other keys are passed by.
  bool StillWaiting() {
    if (!notice_) notice_.emplace(console_.screen, state_, kTableWaitNotice);
    while (console_.keys.WaitForKey(kLockLookEvery)) {
      if (CodesOf(console_.keys.ReadKey()).Is(kEscCode)) return false;
    }
    return true;
  }

  Console& console_;
  const ProgramState& state_;
  std::optional<StandingNotice> notice_;
};

}  // namespace

DialogueTableChange::DialogueTableChange(Console& console, const ProgramState& state, ProtocolTable& table) {
  TableWait wait(console, state);
  change_.emplace(table, wait.Policy());
}

}  // namespace quaymark
