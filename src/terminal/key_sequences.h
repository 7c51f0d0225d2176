// The key strings a terminal sends, as the key decoder needs them: those of
// its terminfo entry first, then the forms common terminals send although
// their entry names another (both cursor-key modes, the VT220 editing and
// function keys, the Linux console's F1 to F5, keypad Enter).
#pragma once

#include <vector>

#include "terminal/key_decoder.h"
#include "terminal/terminfo.h"

namespace quaymark {

std::vector<KeySequence> KeySequencesFor(const Terminfo& terminfo);

}  // namespace quaymark
