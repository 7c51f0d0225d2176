#include "console/signal_name.h"

#include <string.h>

namespace quaymark {

std::string SignalName(int signal_number) {
  const char* abbreviation = sigabbrev_np(signal_number);
  return abbreviation != nullptr ? std::string("SIG") + abbreviation : std::to_string(signal_number);
}

}  // namespace quaymark
