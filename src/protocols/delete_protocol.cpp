// Delete Protocols: the chosen record is marked "DEL" and the table is
// compacted (records/compaction.h).
//
// Both are done with the table held (TableChange), so that another
// Quaymark's change comes before or after, never between, and on the
// record where the chosen one stands then: another deletion may have moved
// it up meanwhile, and it is found again by its bytes. One changed or
// deleted meanwhile is left as the other left it, and row 24 says so.
#include <string>

#include "protocols/dialogues.h"
#include "protocols/table_change.h"
#include "records/compaction.h"
#include "records/protocol_table.h"
#include "screen/notice.h"
#include "screen/pick_list.h"
#include "state/working_dirs.h"

namespace quaymark {

void DeleteProtocol(Console& console, ProgramState& state) {
  const std::string table_path = ProtocolTablePath(state.ConfigDir);
  ProtocolTable table = ProtocolTable::Open(table_path);
  if (table.RecordCount() == 0) NoProtocolsInstalled(console);

  const PickResult pick = PickProtocol(console, state, table, "[ Delete Protocols ]", 53);
  if (pick.choice) {
    const ProtocolRecord chosen = table.ReadProtocolRecord(*pick.choice);
    bool deleted = false, abandoned = false;
    {
      TableChange change(table, TableWaiting(console, state));
      abandoned = change.Abandoned();
      if (const auto record_number = abandoned ? std::nullopt : table.Find(chosen, *pick.choice)) {
        ProtocolRecord marked = chosen;
        marked.DeletedMark = kDeletedMark;
        table.WriteProtocolRecord(*record_number, marked);
        // While a large table is copied, signals are looked at after each
        // block, so that one that ends the program is answered; the table
        // then stays as it was, but for the mark.
        CompactProtocolTable(table, table_path, [&](CompactionPoint, std::int64_t) { console.keys.CheckSignals(); });
        deleted = true;
      }
    }
    if (!deleted && !abandoned) {
      ShowNotice(console, state, "This protocol was changed or deleted meanwhile; not deleted.");
    }
  }
  ErasePickList(console, state, pick.list);
  // The backdrop colours stay in force for anything the restore writes.
  RestoreStartDir(console, state);
  table.CloseProtocolTable();
}

}  // namespace quaymark
