// What the dialogues that change the table share besides the entry box:
// the wait for another process's change of the same table. What came of a
// change, when it is not what the user asked for or could see, is told by
// a notice (screen/notice.h).
#pragma once

#include <string_view>

#include "console/console.h"
#include "os/file_lock.h"
#include "state/program_state.h"

namespace quaymark {

inline constexpr std::string_view kWaitingForTable =
    "Waiting for another Quaymark to finish with proto.cfg... Esc abandons.";

// For a TableChange: while another process's change runs, a signal that
// ends the program is answered, row 24 says kWaitingForTable (once the
// lock's grace has passed), and Esc abandons the wait; other keys typed
// meanwhile are dropped. The row is given back when the last copy of the
// policy goes, as the statement that makes the TableChange ends.
LockWaiting TableWaiting(Console& console, const ProgramState& state);

}  // namespace quaymark
