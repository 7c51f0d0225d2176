// A deletion's compaction: the table written anew without its records marked
// "DEL", through a temporary file in the same directory that is flushed and
// renamed over the table. At every moment the table is complete: the old one
// (perhaps with the mark, which the next compaction removes) or the new one.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "records/protocol_table.h"

namespace quaymark {

// ConfigDir's temporary file of a compaction.
inline constexpr std::string_view kCompactionFile = "$tmpdel$.$!$";

// The steps of a compaction, told to a hook so that a test can end the
// process at each and check what the disk holds.
enum class CompactionPoint {
  kRecordCopied,  // one more record is in the temporary file
  kSynced,        // the temporary file is on the disk
  kBeforeRename,  // both files are closed
  kRenamed,       // the temporary file is the table
};

// `copied` is the number of records in the temporary file so far.
using CompactionHook = std::function<void(CompactionPoint point, std::int64_t copied)>;

// Replaces the table `table`, opened from `table_path`, by its whole records
// not marked "DEL", through `compaction_path`; closes `table`. A temporary
// file left over from an earlier run is replaced. File errors are Failures,
// and a failed compaction leaves the table as it was.
void CompactProtocolTable(ProtocolTable& table, const std::string& table_path, const std::string& compaction_path,
                          const CompactionHook& hook = {});

}  // namespace quaymark
