// Tab at the File # prompt: the file name before the cursor completed the
// way a shell completes it, among the names in the directory the command
// will run in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console/line_input.h"
#include "console/system.h"

namespace quaymark {

// What Tab found for the word before the cursor.
struct FileCompletion {
  // The line with the word completed as far as the matching names agree,
  // when that adds to it: a single match whole, a directory with "/"
  // after it and a file with the closing quote of a quoted word.
  std::optional<LineEdit> completed;
  // How many names match the word.
  std::uint64_t matches = 0;
  // The first of them in the order of their code page 437 bytes, a
  // directory with "/" after it: as many as one row could show.
  std::vector<std::string> first;
  // How many names begin as the word does but cannot be typed here: a
  // character of theirs is none of the locale's or none of the code page's.
  std::uint64_t untypable = 0;
};

// Completes the word before the cursor among the names in `directory`, the
// system's bytes. The word is what the shell will read: a line that starts
// with a double quote is one literal name up to the cursor, as the item
// input takes it; any other line goes to the shell as typed, so its words
// are split at blanks and read with the shell's backslashes and quotes
// ("my\ n" is "my n"). A word with a "/" is completed in the directory it
// names, from the root for "/..." and from $HOME for "~/...". Names that
// start with "." match only a word that does. A name is offered only as
// text of both the locale and the code page, so that what is typed names
// the file ls shows, and only where it can be written so that it stays one
// literal name: a name that holds blanks or a character the shell takes
// for its own, in the code page or in the bytes of the locale's encoding
// (a BIG5 "ε" ends in a backtick), goes in quotes; one that quoting cannot
// keep whole where the cursor stands is not offered. Nothing matches a
// relative word when `directory` is empty (one that could not be worked
// out).
FileCompletion CompleteFileName(System& system, const std::string& directory, const LineEdit& line);

// The matches as one row of `width` columns shows them: names two blanks
// apart, as many as fit, then "+N more" for the rest.
std::string CandidatesLine(const FileCompletion& found, std::size_t width);

// What the note row says after Tab (`again`: the key before was Tab too),
// within `width` columns: the matches after a second Tab that completed
// nothing, and "N names here cannot be typed; a wildcard reaches them."
// whenever there are such names; empty for nothing to say.
std::string TabNote(const FileCompletion& found, bool again, std::size_t width);

}  // namespace quaymark
