// The files of a batch, from the names as they were typed: the words the
// shell makes of them in the protocol's directory, without running anything.
// Quotes, backslashes, blanks and the wildcards * ? [...] are taken as the
// shell takes them; a word that matches nothing stays as typed, as in the
// shell. Text the shell would expand by running something or by reading
// the environment ($, `, a ~ at a word's start) or would take for more than
// one command (| & ; < > ( )) gives no words: the batch is then not known.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "progress/estimator.h"

namespace quaymark {

// The words of `typed` as /bin/sh would pass them, its wildcards matched in
// `directory`; nothing where only running the shell could tell them.
std::optional<std::vector<std::string>> ExpandTypedNames(std::string_view typed, const std::string& directory);

// The regular files among `words` (relative to `directory`), by absolute
// path without links, with their sizes; a word naming no such file is left
// out, as the protocol program skips it.
std::vector<BatchFile> BatchOfWords(const std::vector<std::string>& words, const std::string& directory);

}  // namespace quaymark
