// Install Protocols: four questions in the entry box, then one new record
// after the last one of the table. An empty name or template abandons the
// entry without a word; an empty path is a protocol run where the program is.
#include <array>
#include <optional>
#include <string>

#include "protocols/dialogues.h"

#include "console/text.h"
#include "protocols/entry_box.h"
#include "records/protocol_table.h"
#include "screen/drawing.h"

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
    answers[i] = ReadAnswer(console, question.place);
    if (answers[i].empty() && !question.may_be_empty) return std::nullopt;
    ClearEntryRows(console);
  }
  return answers;
}

}  // namespace

void InstallProtocol(Console& console, ProgramState& state) {
  ProtocolTable table = ProtocolTable::Open(ProtocolTablePath(state.ConfigDir));
  // After the last whole record; a partial record of less than half a
  // record is overwritten (a half rounds to the even number).
  const std::int64_t record_number = table.NextRecordNumber();

  DrawEntryBox(console, state, "[ Install Protocol ]");
  if (auto answers = AskForProtocol(console)) {
    const auto& [name, path, upload, download] = *answers;
    table.WriteProtocolRecord(record_number, ProtocolRecord::From(name, path, upload, download));
  }
  ClearEntryBox(console, state);
  table.CloseProtocolTable();
}

}  // namespace quaymark
