// Delete Protocols: the chosen record is marked "DEL" and the table is
// compacted (records/compaction.h).
#include <chrono>
#include <string>

#include "records/compaction.h"
#include "protocols/dialogues.h"
#include "records/protocol_table.h"
#include "screen/pick_list.h"
#include "state/working_dirs.h"

namespace quaymark {
namespace {

constexpr std::chrono::milliseconds kPollEvery{50};

}  // namespace

void DeleteProtocol(Console& console, ProgramState& state) {
  const std::string table_path = ProtocolTablePath(state.ConfigDir);
  ProtocolTable table = ProtocolTable::Open(table_path);
  if (table.RecordCount() == 0) NoProtocolsInstalled(console);

  const PickResult pick = PickProtocol(console, state, table, "[ Delete Protocols ]", 53);
  if (pick.Choice) {
    ProtocolRecord chosen = table.ReadProtocolRecord(*pick.Choice);
    chosen.DeletedMark = kDeletedMark;
    table.WriteProtocolRecord(*pick.Choice, chosen);
    // While a large table is copied, signals are looked at now and then,
    // so that one that ends the program is answered; the table then stays
    // as it was.
    auto next_poll = std::chrono::steady_clock::now() + kPollEvery;
    CompactProtocolTable(table, table_path, [&](CompactionPoint, std::int64_t) {
      if (std::chrono::steady_clock::now() < next_poll) return;
      console.keys.CheckSignals();
      next_poll = std::chrono::steady_clock::now() + kPollEvery;
    });
  }
  ErasePickList(console, state, pick.List);
  // The backdrop colours stay in force for anything the restore writes.
  RestoreStartDir(console, state);
  table.CloseProtocolTable();
}

}  // namespace quaymark
