// Tab at the File # prompt: the file name before the cursor completed the
// way a shell completes it, among the names in the directory the command
// will run in.
#pragma once

#include <optional>
#include <string>

#include "console/line_input.h"
#include "console/system.h"

namespace quaymark {

// Completes the word before the cursor (after the last blank, or after an
// opening double quote that is not closed) among the names in `directory`,
// the system's bytes; a word with a "/" is completed in the directory it
// names, from the root for "/..." and from $HOME for "~/...". The word is
// extended to the longest beginning that all matching names share: a
// single match whole, a directory with "/" after it, a quoted name with
// its closing quote. A name that holds blanks or characters the shell would
// take for its own is put in double quotes, so that it stays one name.
// Nothing (a beep) when no name matches or the matches share no more than
// the word, and for a relative word when `directory` is empty (one that
// could not be worked out). Names that start with "." match only a word
// that does.
std::optional<LineEdit> CompleteFileName(System& system, const std::string& directory, const LineEdit& line);

}  // namespace quaymark
