// What the dialogues that change the table share besides the entry box:
// the wait for another process's change of the same table. What came of a
// change, when it is not what the user asked for or could see, is told by
// a notice (screen/notice.h).
#pragma once

#include <optional>
#include <string_view>

#include "console/console.h"
#include "records/protocol_table.h"
#include "state/program_state.h"

namespace quaymark {

// Row 24 while another Quaymark changes the table.
inline constexpr std::string_view kTableWaitNotice =
    "Waiting for another Quaymark to finish with proto.cfg... Esc abandons.";

// The TableChange of a dialogue: while another process's change of the
// table runs, a signal that ends the program is answered, row 24 shows
// kTableWaitNotice, and Esc abandons the change (Held() is then false and
// nothing may be written). Row 24 shows again what it showed before once
// the wait ends.
class DialogueTableChange {
 public:
  DialogueTableChange(Console& console, const ProgramState& state, ProtocolTable& table);

  bool Held() const { return change_->Held(); }

 private:
  std::optional<TableChange> change_;
};

}  // namespace quaymark
