// Delete Protocols: the chosen record is marked "DEL" and the table is
// compacted (records/compaction.h).
#include <string>

#include "protocols/dialogues.h"
#include "records/compaction.h"
#include "records/protocol_table.h"
#include "screen/pick_list.h"
#include "state/working_dirs.h"

namespace quaymark {

void DeleteProtocol(Console& console, ProgramState& state) {
  const std::string table_path = ProtocolTablePath(state.ConfigDir);
  ProtocolTable table = ProtocolTable::Open(table_path);
  if (table.RecordCount() == 0) NoProtocolsInstalled(console);

  const PickResult pick = PickProtocol(console, state, table, "[ Delete Protocols ]", 53);
  if (pick.Choice) {
    ProtocolRecord chosen = table.ReadProtocolRecord(*pick.Choice);
    chosen.DeletedMark = kDeletedMark;
    table.WriteProtocolRecord(*pick.Choice, chosen);
    // While a large table is copied, signals are looked at after each
    // block, so that one that ends the program is answered; the table then
    // stays as it was.
    CompactProtocolTable(table, table_path, [&](CompactionPoint, std::int64_t) { console.keys.CheckSignals(); });
  }
  ErasePickList(console, state, pick.List);
  // The backdrop colours stay in force for anything the restore writes.
  RestoreStartDir(console, state);
  table.CloseProtocolTable();
}

}  // namespace quaymark
