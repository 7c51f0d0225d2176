// What the dialogues that change the table share besides the entry box:
// the wait for another process's change of the same table. What came of a
// change, when it is not what the user asked for or could see, is told by
// a notice (screen/notice.h).
#pragma once

#include <functional>

#include "console/console.h"

namespace quaymark {

// For ProtocolTable::LockForChange: while another process's change runs, a
// signal that ends the program is answered.
std::function<void()> AnswerSignals(Console& console);

}  // namespace quaymark
