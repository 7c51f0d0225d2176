// The framed list of protocol names from which a transfer, a modification
// or a deletion chooses its protocol, and the message all three give when
// the table is empty.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "console/console.h"
#include "records/protocol_table.h"
#include "state/program_state.h"

namespace quaymark {

// The most entries a list offers: the table's first records.
inline constexpr int kPickListEntries = 12;

// Where a list stands: its left column L, the n entries shown and the row T
// of its top frame line.
struct PickList {
  int PickListLeft = 0;
  int count = 0;
  int PickListTop = 0;
};

struct PickResult {
  PickList list;
  // The chosen entry (1 to n), which is also its record number; nothing
  // when the list was left with Esc.
  std::optional<std::int64_t> choice;
};

// Where a list of the table's records stands when its left edge is `left`:
// the whole records, at most 12, or one entry for a table that holds only
// part of its first record.
PickList PickListGeometry(double record_count, int left);

// Draws the list over the backdrop and runs its keys until Enter or Esc.
// The list stays on the screen with the chosen entry highlighted.
PickResult PickProtocol(Console& console, const ProgramState& state, ProtocolTable& table, std::string_view title,
                        int left);

// Covers the list's whole area with the backdrop again.
void ErasePickList(Console& console, const ProgramState& state, const PickList& list);

// The end of a dialogue that began with a list: the list erased, light grey
// on black in force, the start directory current again, the table closed.
void EndPickListDialogue(Console& console, const ProgramState& state, const PickList& list, ProtocolTable& table);

// Writes "No protocols installed. Consult Documentation. Press a key..." at
// row 18, column 5 in the colours in force, waits for a key and ends the
// program with status 0.
[[noreturn]] void NoProtocolsInstalled(Console& console);

}  // namespace quaymark
