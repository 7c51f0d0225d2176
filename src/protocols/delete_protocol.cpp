// Delete Protocols: the chosen record is marked "DEL" and the table is
// compacted through a temporary file in the same directory. The new table
// is written whole, flushed to the disk and renamed over proto.cfg, so at
// every moment proto.cfg is complete: the old table (perhaps with the mark,
// which the next deletion removes) or the new one. A temporary file left
// by an interrupted run is replaced, never appended to.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <utility>

#include "console/failure.h"
#include "protocols/compaction.h"
#include "protocols/dialogues.h"
#include "protocols/protocol_table.h"
#include "screen/pick_list.h"
#include "transfer/working_dirs.h"

namespace quaymark {
namespace {

constexpr std::string_view kCompactionFile = "$tmpdel$.$!$";
constexpr std::string_view kDeletedMark = "DEL";

CompactionHook compaction_hook = nullptr;

void Reached(CompactionPoint point, int copied = 0) {
  if (compaction_hook != nullptr) compaction_hook(point, copied);
}

// Opens the temporary file with no records in it.
ProtocolTable OpenEmptyCompactionFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) throw Failure(FileErrorText(errno));
  return ProtocolTable::Open(path);
}

// Replaces the table at `table_path` by its records not marked "DEL".
void CompactProtocolTable(ProtocolTable& table, const std::string& table_path, const std::string& config_dir) {
  const std::string compaction_path = config_dir + std::string(kCompactionFile);
  ProtocolTable compaction = OpenEmptyCompactionFile(compaction_path);
  struct RemoveUnlessRenamed {
    const std::string& path;
    bool renamed = false;
    ~RemoveUnlessRenamed() { if (!renamed) ::unlink(path.c_str()); }
  } guard{compaction_path};
  // Only whole records are copied; a partial last record is dropped.
  const int whole_records = static_cast<int>(table.RecordCount());
  int copied = 0;
  for (int n = 1; n <= whole_records; ++n) {
    const ProtocolRecord record = table.ReadProtocolRecord(n);
    if (record.DeletedMark == kDeletedMark) continue;
    compaction.WriteProtocolRecord(++copied, record);
    Reached(CompactionPoint::kRecordCopied, copied);
  }
  compaction.Sync();
  Reached(CompactionPoint::kSynced, copied);
  compaction.CloseProtocolTable();
  table.CloseProtocolTable();
  Reached(CompactionPoint::kBeforeRename, copied);
  if (std::rename(compaction_path.c_str(), table_path.c_str()) != 0) throw Failure(FileErrorText(errno));
  guard.renamed = true;
  Reached(CompactionPoint::kRenamed, copied);
}

}  // namespace

CompactionHook SetCompactionHook(CompactionHook hook) { return std::exchange(compaction_hook, hook); }

void DeleteProtocol(Console& console, ProgramState& state) {
  const std::string table_path = ProtocolTablePath(state.ConfigDir);
  ProtocolTable table = ProtocolTable::Open(table_path);
  if (table.RecordCount() == 0) NoProtocolsInstalled(console);

  const PickResult pick = PickProtocol(console, state, table, "[ Delete Protocols ]", 53);
  if (pick.Choice) {
    ProtocolRecord chosen = table.ReadProtocolRecord(*pick.Choice);
    chosen.DeletedMark = kDeletedMark;
    table.WriteProtocolRecord(*pick.Choice, chosen);
    Reached(CompactionPoint::kMarked);
    CompactProtocolTable(table, table_path, state.ConfigDir);
  }
  ErasePickList(console, state, pick.List);
  // The backdrop colours stay in force for anything the restore writes.
  RestoreStartDir(console, state);
  table.CloseProtocolTable();
}

}  // namespace quaymark
