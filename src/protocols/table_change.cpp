#include "protocols/table_change.h"

#include <array>

namespace quaymark {

namespace {

// A notice stays within the first 79 columns, so that it never scrolls.
constexpr int kNoticeWidth = Screen::kColumns - 1;

using NoticeRow = std::array<Cell, kNoticeWidth>;

// The colours that give `attribute` back: blink as foreground 16 to 31.
void SetColoursOf(Screen& screen, std::uint8_t attribute) {
  screen.SetColours((attribute & 0x0F) | ((attribute & 0x80) != 0 ? 16 : 0), (attribute >> 4) & 0x07);
}

// Puts `text` on row 24 and gives what it covered.
NoticeRow ShowNotice(Screen& screen, const ProgramState& state, std::string_view text) {
  NoticeRow under;
  for (int column = 1; column <= kNoticeWidth; ++column) under[column - 1] = screen.At(kDialogueNoticeRow, column);
  screen.SetColours(state.TextColours);
  screen.Locate(kDialogueNoticeRow, 1);
  screen.Print(text.substr(0, kNoticeWidth));
  return under;
}

// The row as it was before, cell by cell.
void RestoreNotice(Screen& screen, const NoticeRow& under) {
  for (int column = 1; column <= kNoticeWidth; ++column) {
    const Cell& cell = under[column - 1];
    SetColoursOf(screen, cell.attribute);
    screen.Locate(kDialogueNoticeRow, column);
    screen.PrintRun(cell.glyph, 1);
  }
}

// Row 24 during a wait for the table: the waiting text from the first look
// that finds the table held, and what was under it back at the end.
class TableWait {
 public:
  TableWait(Console& console, const ProgramState& state) : console_(console), state_(state) {}
  ~TableWait() {
    if (under_) RestoreNotice(console_.screen, *under_);
  }
  TableWait(const TableWait&) = delete;
  TableWait& operator=(const TableWait&) = delete;

  LockWait Policy() {
    return {.answer_signals = [this] { console_.keys.CheckSignals(); },
            .still_waiting = [this] { return StillWaiting(); },
            .give_up = std::nullopt};
  }

 private:
  // False once Esc is typed; other keys are passed by.
  bool StillWaiting() {
    if (!under_) under_ = ShowNotice(console_.screen, state_, kTableWaitNotice);
    while (console_.keys.WaitForKey(kLockLookEvery)) {
      if (CodesOf(console_.keys.ReadKey()).Is(kEscCode)) return false;
    }
    return true;
  }

  Console& console_;
  const ProgramState& state_;
  std::optional<NoticeRow> under_;
};

}  // namespace

DialogueTableChange::DialogueTableChange(Console& console, const ProgramState& state, ProtocolTable& table) {
  TableWait wait(console, state);
  change_.emplace(table, wait.Policy());
}

void DialogueNotice(Console& console, const ProgramState& state, std::string_view text) {
  const NoticeRow under = ShowNotice(console.screen, state, text);
  console.keys.ReadKey();
  RestoreNotice(console.screen, under);
}

}  // namespace quaymark
