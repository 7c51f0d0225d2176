#include "protocols/table_change.h"

namespace quaymark {

std::function<void()> AnswerSignals(Console& console) {
  return [&console] { console.keys.CheckSignals(); };
}

}  // namespace quaymark
