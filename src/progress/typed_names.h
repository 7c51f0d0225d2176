// The files of a batch to send, from the words the shell made of the names
// as they were typed (System::ExpandWords, in the protocol's directory):
// the regular files among them by the path the kernel names them by, which
// is what /proc shows of the file the protocol program has open.
#pragma once

#include <string>
#include <vector>

#include "console/system.h"
#include "progress/estimator.h"

namespace quaymark {

// The regular files among `words` (relative to `directory`), by absolute
// path without links, with their sizes; a word naming no such file is left
// out, as the protocol program skips it.
std::vector<BatchFile> BatchOfWords(const std::vector<DirEntry>& words, const std::string& directory);

}  // namespace quaymark
