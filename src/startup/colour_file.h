// The colour file, ConfigDir + "quayclr.cfg": five lines, of which lines 1
// to 4 give BackdropColours, FrameColours, TextColours and
// HighlightColours, each as a free label, "=", the foreground, ";" and the
// background, for instance "Text=14;1". Line 5 must be there; what it says
// is not used. Only the first "=" and the first ";" of a line count.
#pragma once

#include <string_view>

#include "console/console.h"
#include "state/program_state.h"

namespace quaymark {

// The pair one line gives: the foreground is read from what follows the
// "=" up to and including the ";", the background from what follows the
// ";". A line whose ";" is missing or stands before its "=" is the failure
// "Illegal function call".
ColourPair ColourPairFromItem(std::string_view item);

// Replaces the four colour roles from the colour file; a file that cannot
// be opened ends the program through MissingConfigExit.
void ReadColourFile(Console& console, ProgramState& state);

}  // namespace quaymark
