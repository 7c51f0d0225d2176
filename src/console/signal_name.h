// How the program names a signal to the user: "SIGTERM".
#pragma once

#include <string>

namespace quaymark {

// "SIG" and the signal's abbreviation, or its number for one without.
std::string SignalName(int signal_number);

}  // namespace quaymark
