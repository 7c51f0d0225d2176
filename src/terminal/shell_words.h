// The words /bin/sh makes of a list of names, without running anything:
// quotes and backslashes as the shell takes them, blanks between words,
// "$NAME" and "${NAME}" from the environment (split at blanks and matched
// unless quoted), a "~" or "~/" at a word's start as $HOME, and the
// wildcards * ? [...] matched in the current directory, a word that
// matches nothing left as typed. Text the shell would expand by running
// something or by its own state ($(...), `...`, $1, $$, ${NAME-word} and
// the other forms of ${...}), or would take for more than one command
// (| & ; < > ( ) and a word that starts a comment), gives no words.
//
// wordexp(3) is not used: glibc's matches a quoted wildcard as a bare one
// when the word holds a bare one too, and takes "#" for a name.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quaymark {

// The words of `typed` as /bin/sh would pass them to a command run in the
// current directory; nothing where only running the shell could tell them.
std::optional<std::vector<std::string>> ShellWords(std::string_view typed);

}  // namespace quaymark
