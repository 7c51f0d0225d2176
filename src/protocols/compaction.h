// The steps of a deletion's compaction, and a hook called at each of them so
// that a test can end the process there and check what the disk holds. The
// program never sets the hook; an unset hook costs one test of a pointer.
#pragma once

namespace quaymark {

enum class CompactionPoint {
  kMarked,        // the chosen record carries "DEL" in proto.cfg
  kRecordCopied,  // one more record is in the temporary file
  kSynced,        // the temporary file is on the disk
  kBeforeRename,  // both files are closed
  kRenamed,       // the temporary file is proto.cfg
};

// `copied` is the number of records in the temporary file so far.
using CompactionHook = void (*)(CompactionPoint point, int copied);

// Sets the hook (nullptr for none); returns the one it replaces.
CompactionHook SetCompactionHook(CompactionHook hook);

}  // namespace quaymark
