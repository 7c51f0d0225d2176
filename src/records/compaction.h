// A deletion's compaction: the table written anew without its records marked
// "DEL", through a temporary file that is flushed and renamed over the
// table (records/replacement_file.h). At every moment the table is
// complete: the old one (perhaps with the mark, which the next compaction
// removes) or the new one.
//
// The table is copied in blocks of whole records, the marked ones closed
// up in memory, one write a block; the holes of a sparse table stay holes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "records/protocol_table.h"

namespace quaymark {

// The fixed name older runs gave a compaction's temporary file, removed
// when one of them left it.
inline constexpr std::string_view kLegacyCompactionFile = "$tmpdel$.$!$";

// Whole records copied in one read and one write.
inline constexpr std::int64_t kCompactionBlockRecords = 1024;

// The steps of a compaction, told to a hook so that a test can end the
// process at each and check what the disk holds, and so that the program
// can answer a signal while a large table is copied.
enum class CompactionPoint {
  kRecordCopied,  // one more block of the table is copied
  kSynced,        // the temporary file is on the disk
  kBeforeRename,  // the temporary file is about to be renamed
  kRenamed,       // the temporary file is the table, and both are closed
};

// `copied` is the number of records in the temporary file so far.
using CompactionHook = std::function<void(CompactionPoint point, std::int64_t copied)>;

// Replaces the table `table`, opened from `table_path`, by its whole records
// not marked "DEL"; closes `table` once the new table is in its place. The
// temporary file is a ReplacementFile's ("proto.cfg.qm-tmp-" and an ending
// of its own), in the directory of the file the table path names
// (records/replacement_file.h): a table that is a symbolic link is
// replaced where it points, and the link stays; the temporary files that
// earlier runs left are removed, kLegacyCompactionFile included. File errors are Failures, and a failed
// compaction leaves the table as it was; so does one whose table path no
// longer names the open table. Run within a TableChange, so that no other
// process changes the table while it is copied.
void CompactProtocolTable(ProtocolTable& table, const std::string& table_path, const CompactionHook& hook = {});

}  // namespace quaymark
