// Install Protocols: four questions in the entry box, then one new record
// after the last one of the table. An empty name or template, or Esc at
// any question, abandons the entry without a word; an empty path is a
// protocol run where the program is.
//
// The record's number is taken when it is written, with the table held
// (TableChange): another Quaymark may have added or deleted records while
// the questions were answered. A record beyond those the lists offer is
// stored, and row 24 says so.
#include <array>
#include <optional>
#include <string>

#include "console/text.h"
#include "protocols/dialogues.h"
#include "protocols/entry_box.h"
#include "protocols/table_change.h"
#include "records/protocol_table.h"
#include "screen/drawing.h"
#include "screen/notice.h"
#include "screen/pick_list.h"

namespace quaymark {
namespace {

struct InstallQuestion {
  std::string_view label;  // row 16, above the answer
  AnswerPlace place;
  bool may_be_empty;
};

constexpr std::array<InstallQuestion, 4> kQuestions = {{
    {"", {30, "Protocol Name: ", ProtocolRecord::kNameWidth}, false},
    {"", {71, "Path of executable file for protocol: ", ProtocolRecord::kPathWidth}, true},
    {"  Command line for upload (use %p for port, %s for speed, %f for file):", kTemplatePlace, false},
    {" Command line for download (use %p for port, %s for speed, %f for file):", kTemplatePlace, false},
}};

// The four answers, or nothing when the user abandoned the entry.
std::optional<std::array<std::string, 4>> AskForProtocol(Console& console) {
  std::array<std::string, 4> answers;
  for (std::size_t i = 0; i < kQuestions.size(); ++i) {
    const InstallQuestion& question = kQuestions[i];
    if (!question.label.empty()) WriteLineAt(console.screen, kLabelRow, kEntryColumn, question.label);
    auto answer = ReadAnswer(console, question.place);
    if (!answer || (answer->empty() && !question.may_be_empty)) return std::nullopt;
    answers[i] = std::move(*answer);
    ClearEntryRows(console);
  }
  return answers;
}

}  // namespace

void InstallProtocol(Console& console, ProgramState& state) {
  ProtocolTable table = ProtocolTable::Open(ProtocolTablePath(state.ConfigDir));

  DrawEntryBox(console, state, "[ Install Protocol ]");
  if (auto answers = AskForProtocol(console)) {
    const auto& [name, path, upload, download] = *answers;
    std::int64_t record_number = 0;
    {
      TableChange change(table, TableWaiting(console, state));
      if (!change.Abandoned()) {
        // After the last whole record; a partial record of less than half
        // a record is overwritten (a half rounds to the even number).
        record_number = table.NextRecordNumber();
        table.WriteProtocolRecord(record_number, ProtocolRecord::From(name, path, upload, download));
      }
    }
    if (record_number > kPickListEntries) {
      ShowNotice(console, state,
                 "Stored as entry " + std::to_string(record_number) + "; the lists offer the first " +
                     std::to_string(kPickListEntries) + ".");
    }
  }
  ClearEntryBox(console, state);
  table.CloseProtocolTable();
}

}  // namespace quaymark
