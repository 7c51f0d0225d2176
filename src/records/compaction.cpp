#include "records/compaction.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "console/failure.h"
#include "records/replacement_file.h"

namespace quaymark {
namespace {

constexpr std::int64_t kRecordSize = static_cast<std::int64_t>(ProtocolRecord::kSize);
constexpr std::size_t kMarkOffset = ProtocolRecord::kSize - ProtocolRecord::kMarkWidth;
constexpr std::size_t kBlockBytes = kCompactionBlockRecords * ProtocolRecord::kSize;

std::int64_t RecordStartAtOrBefore(std::int64_t offset) { return offset / kRecordSize * kRecordSize; }
std::int64_t RecordStartAtOrAfter(std::int64_t offset) { return RecordStartAtOrBefore(offset + kRecordSize - 1); }

// Closes up the records of `block` (`size` bytes of whole records) that are
// not marked "DEL"; the bytes they fill now.
std::size_t CloseUpUnmarked(char* block, std::size_t size) {
  std::size_t kept = 0;
  for (std::size_t at = 0; at < size; at += ProtocolRecord::kSize) {
    if (std::string_view(block + at + kMarkOffset, ProtocolRecord::kMarkWidth) == kDeletedMark) continue;
    if (kept != at) std::memmove(block + kept, block + at, ProtocolRecord::kSize);
    kept += ProtocolRecord::kSize;
  }
  return kept;
}

}  // namespace

void CompactProtocolTable(ProtocolTable& table, const std::string& table_path, const CompactionHook& hook) {
  const auto reached = [&](CompactionPoint point, std::int64_t copied) {
    if (hook) hook(point, copied);
  };
  ReplacementFile compaction(table_path, kLegacyCompactionFile);
  // The file the path leads to now must be the table that was opened and
  // marked, or the copy would take another file's place.
  struct stat status {};
  if (::stat(compaction.Target().c_str(), &status) != 0 || !table.IsFile(status))
    throw Failure("Path/File access error");

  // Only whole records are copied; a partial last record is dropped.
  const std::int64_t end = table.WholeRecords() * kRecordSize;
  std::vector<char> block(kBlockBytes);
  std::int64_t from = 0;  // in the table, at the start of a record
  std::int64_t to = 0;    // in the temporary file
  while (from < end) {
    // The records wholly inside a hole read as NUL, are never marked and
    // stay a hole in the copy.
    const std::int64_t data = table.NextData(from);
    const std::int64_t run_start = std::min(end, RecordStartAtOrBefore(data));
    to += run_start - from;
    from = run_start;
    if (from >= end) break;
    const std::int64_t run_end = std::min(end, RecordStartAtOrAfter(std::max(table.NextHole(data), data + 1)));
    while (from < run_end) {
      const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(kBlockBytes, run_end - from));
      const std::size_t got = table.ReadAt(from, block.data(), want);
      // A table cut short meanwhile reads as NUL, as its records would.
      std::fill(block.begin() + static_cast<std::ptrdiff_t>(got), block.begin() + static_cast<std::ptrdiff_t>(want),
                '\0');
      const std::size_t kept = CloseUpUnmarked(block.data(), want);
      if (kept > 0) compaction.WriteAt(to, {block.data(), kept});
      to += static_cast<std::int64_t>(kept);
      from += static_cast<std::int64_t>(want);
      reached(CompactionPoint::kRecordCopied, to / kRecordSize);
    }
  }
  compaction.SetSize(to);  // a hole at the end
  compaction.Finish();
  reached(CompactionPoint::kSynced, to / kRecordSize);
  reached(CompactionPoint::kBeforeRename, to / kRecordSize);
  compaction.TakePlace();
  // Closed only now: a lock on the table then holds until the new one is
  // in its place, so that no other change is made to the old one meanwhile.
  table.CloseProtocolTable();
  reached(CompactionPoint::kRenamed, to / kRecordSize);
}

}  // namespace quaymark
