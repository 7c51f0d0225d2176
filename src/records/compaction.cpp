#include "records/compaction.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "console/failure.h"

namespace quaymark {
namespace {

// Opens the temporary file with no records in it.
ProtocolTable OpenEmptyCompactionFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) throw Failure(FileErrorText(errno));
  return ProtocolTable::Open(path);
}

}  // namespace

void CompactProtocolTable(ProtocolTable& table, const std::string& table_path, const std::string& compaction_path,
                          const CompactionHook& hook) {
  const auto reached = [&](CompactionPoint point, std::int64_t copied) {
    if (hook) hook(point, copied);
  };
  ProtocolTable compaction = OpenEmptyCompactionFile(compaction_path);
  struct RemoveUnlessRenamed {
    const std::string& path;
    bool renamed = false;
    ~RemoveUnlessRenamed() {
      if (!renamed) ::unlink(path.c_str());
    }
  } guard{compaction_path};
  // Only whole records are copied; a partial last record is dropped.
  const int whole_records = static_cast<int>(table.RecordCount());
  int copied = 0;
  for (int n = 1; n <= whole_records; ++n) {
    const ProtocolRecord record = table.ReadProtocolRecord(n);
    if (record.DeletedMark == kDeletedMark) continue;
    compaction.WriteProtocolRecord(++copied, record);
    reached(CompactionPoint::kRecordCopied, copied);
  }
  compaction.Sync();
  reached(CompactionPoint::kSynced, copied);
  compaction.CloseProtocolTable();
  table.CloseProtocolTable();
  reached(CompactionPoint::kBeforeRename, copied);
  if (std::rename(compaction_path.c_str(), table_path.c_str()) != 0) throw Failure(FileErrorText(errno));
  guard.renamed = true;
  reached(CompactionPoint::kRenamed, copied);
}

}  // namespace quaymark
