// Modify Protocols: the chosen record's four values, one question each, in
// the entry box. Each question shows the stored value above the answer; an
// empty answer keeps it, OOPS in any case or Esc abandons the whole edit,
// and the record is written back only after the fourth answer.
//
// It is written where the chosen record stands when it is written, with
// the table held (TableChange): another Quaymark may have deleted records
// before it meanwhile, and it is found again by its bytes. One changed or
// deleted meanwhile is left as the other left it, and row 24 says so.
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
#include "state/working_dirs.h"

namespace quaymark {
namespace {

struct ModifyQuestion {
  std::string ProtocolRecord::*field;
  int value_column;             // row 16: "[", the stored value, "]"
  std::string_view edge_title;  // row 18, over the bottom edge
  AnswerPlace place;
};

constexpr std::array<ModifyQuestion, 4> kQuestions = {{
    {&ProtocolRecord::Name, 19, "", {30, "Protocol Name: ", ProtocolRecord::kNameWidth}},
    {&ProtocolRecord::ProgramPath, 42, "", {68, "Path of executable file for protocol: ", ProtocolRecord::kPathWidth}},
    {&ProtocolRecord::UploadCommand, kEntryColumn, "[ Enter Upload Command ]", kTemplatePlace},
    {&ProtocolRecord::DownloadCommand, kEntryColumn, "[ Enter Download Command ]", kTemplatePlace},
}};

// The record with the user's answers, or nothing when the edit was
// abandoned.
std::optional<ProtocolRecord> EditProtocol(Console& console, const ProgramState& state, const ProtocolRecord& stored) {
  Screen& screen = console.screen;
  DrawEntryBox(console, state, "[ Input new entry, leave blank for no change, or OOPS to abort. ]");
  std::array<std::string, 4> answers;
  for (std::size_t i = 0; i < kQuestions.size(); ++i) {
    const ModifyQuestion& question = kQuestions[i];
    const std::string& value = stored.*question.field;
    if (!question.edge_title.empty()) {
      screen.SetColours(state.FrameColours);
      WriteLineAt(screen, kBottomRow, kEntryColumn, question.edge_title);
      screen.SetColours(state.TextColours);
    }
    WriteLineAt(screen, kLabelRow, question.value_column, "[" + value + "]");
    auto answer = ReadAnswer(console, question.place);
    if (!answer) return std::nullopt;
    answers[i] = std::move(*answer);
    // A stored value keeps its filling blanks, so it is never taken for OOPS.
    if (answers[i].empty()) answers[i] = value;
    if (ToUpper(answers[i]) == "OOPS") return std::nullopt;
    ClearEntryRows(console);
  }
  const auto& [name, path, upload, download] = answers;
  return ProtocolRecord::From(name, path, upload, download);
}

}  // namespace

void ModifyProtocol(Console& console, ProgramState& state) {
  ProtocolTable table = ProtocolTable::Open(ProtocolTablePath(state.ConfigDir));
  if (table.RecordCount() == 0) NoProtocolsInstalled(console);

  const PickResult pick = PickProtocol(console, state, table, "[ Modify Protocols ]", 53);
  if (pick.choice) {
    const ProtocolRecord stored = table.ReadProtocolRecord(*pick.choice);
    if (auto edited = EditProtocol(console, state, stored)) {
      bool written = false, abandoned = false;
      {
        TableChange change(table, TableWaiting(console, state));
        abandoned = change.Abandoned();
        if (const auto record_number = abandoned ? std::nullopt : table.Find(stored, *pick.choice)) {
          table.WriteProtocolRecord(*record_number, *edited);
          written = true;
        }
      }
      if (!written && !abandoned) {
        ShowNotice(console, state, "This protocol was changed or deleted meanwhile; not modified.");
      }
    }
    ClearEntryBox(console, state);
  }
  EndPickListDialogue(console, state, pick.list, table);
}

}  // namespace quaymark
