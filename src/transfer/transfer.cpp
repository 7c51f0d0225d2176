// One transfer, from the pick list to the return to the start directory.
//
// The file names are gathered on row 19 into the FileList: each name after
// one blank, and the empty name that ends the entry closes the list with a
// last blank. A name typed in double quotes goes in quoted for /bin/sh, so
// its blanks and shell characters stay part of the one name; a name typed
// without quotes goes in as typed, so wildcards, ~ and variables work.
#include "transfer/transfer.h"

#include "console/failure.h"
#include "console/line_input.h"
#include "console/text.h"
#include "records/protocol_table.h"
#include "screen/drawing.h"
#include "screen/menu.h"
#include "screen/pick_list.h"
#include "state/working_dirs.h"

namespace quaymark {

namespace {

constexpr int kPickListLeft = 3;
// The entry field on row 19: file names in columns 20 to 78, the quit
// answer in columns 20 to 63.
constexpr int kEntryRow = 19, kEntryColumn = 20, kNameFieldWidth = 59, kAnswerFieldWidth = 44;
constexpr std::string_view kQuitPrompt = " Automatically quit after transfer? [Y/N]: ";

std::string_view ListTitle(TemplateField template_field) {
  return template_field == TemplateField::kUploadCommand ? "[ Send File(s) ]" : "[ Receive File(s) ]";
}

bool WantsFileNames(std::string_view template_text) { return ToLower(template_text).find("%f") != std::string::npos; }

// Replaces the first `placeholder`, found in any case, by `value`; the rest
// of the command keeps its case. Tells whether there was one.
bool ReplaceFirst(std::string& command, std::string_view placeholder, std::string_view value) {
  const std::size_t at = ToLower(command).find(placeholder);
  if (at == std::string::npos) return false;
  command.replace(at, placeholder.size(), value);
  return true;
}

// TEXT as one literal word for /bin/sh.
std::string ShellQuoted(std::string_view text) {
  std::string quoted = "'";
  for (char ch : text) {
    if (ch == '\'')
      quoted += "'\\''";
    else
      quoted += ch;
  }
  return quoted + "'";
}

void PaintField(Screen& screen, const ColourPair& colours, int width) {
  screen.SetColours(colours);
  screen.Locate(kEntryRow, kEntryColumn);
  screen.PrintRun(kBackdropGlyph, width);
}

// Asks for names until an empty one, typed with quotes or without, and
// returns the FileList.
std::string ReadFileList(Console& console, const ProgramState& state) {
  Screen& screen = console.screen;
  std::string file_list;
  int counter = 0;
  TypedItem name{" ", false};
  while (!name.value.empty()) {
    screen.SetColours(state.TextColours);
    ++counter;
    screen.Locate(kEntryRow, kEntryColumn);
    screen.PrintRun(kBackdropGlyph, kNameFieldWidth);
    screen.NewLine();
    screen.Locate(kEntryRow, kEntryColumn);
    screen.Print(" File #" + NumberText(counter) + ": ");
    name = ReadTypedItem(console, "");
    file_list += ' ';
    file_list += name.quoted && !name.value.empty() ? ShellQuoted(name.value) : name.value;
  }
  return file_list;
}

// The answer to the quit question, upper-cased; the field is covered by the
// backdrop before and after.
std::string AskQuitAnswer(Console& console, const ProgramState& state) {
  Screen& screen = console.screen;
  PaintField(screen, state.BackdropColours, kNameFieldWidth);
  PaintField(screen, state.TextColours, kAnswerFieldWidth);
  screen.Locate(kEntryRow, kEntryColumn);
  std::string answer = ToUpper(ItemInput(console, kQuitPrompt));
  PaintField(screen, state.BackdropColours, kNameFieldWidth);
  return answer;
}

}  // namespace

std::string ExpandTemplate(std::string_view template_text, std::string_view port, std::string_view speed,
                           std::string_view file_list) {
  std::string command(template_text);
  ReplaceFirst(command, "%p", port);
  ReplaceFirst(command, "%s", speed);
  if (ReplaceFirst(command, "%f", TrimLeft(file_list))) command = TrimRight(command);
  return command;
}

void RunTransfer(Console& console, ProgramState& state, TemplateField template_field) {
  Screen& screen = console.screen;
  const std::string_view title = ListTitle(template_field);
  ProtocolTable table = ProtocolTable::Open(ProtocolTablePath(state.ConfigDir));
  if (table.RecordCount() == 0) {
    table.CloseProtocolTable();
    NoProtocolsInstalled(console);
  }

  const PickResult pick = PickProtocol(console, state, table, title, kPickListLeft);
  if (pick.Choice) {
    state.Transfer.TransferDone = true;
    ActivationTone(console, state);
    const ProtocolRecord chosen = table.ReadProtocolRecord(*pick.Choice);
    std::string file_list;
    if (WantsFileNames(chosen.Template(template_field))) file_list = ReadFileList(console, state);
    state.Transfer.QuitAnswer = AskQuitAnswer(console, state);

    // The command is built from the record as the file holds it now.
    const ProtocolRecord record = table.ReadProtocolRecord(*pick.Choice);
    const std::string command =
        ExpandTemplate(record.Template(template_field), state.ActivePort, state.ActiveSpeed, file_list);
    table.CloseProtocolTable();
    screen.Locate(24, 1);
    EnterProgramDir(console, record.ProgramPath);

    screen.SetColours(state.TextColours);
    screen.Locate(23, 1);
    screen.PrintLine("Command Line: " + command);
    // A failed protocol program is reported by the shell; the transfer ends
    // as any other.
    console.shell.Run(command, /*report_failure=*/true);
    if (state.SoundOn) {
      console.speaker.Tune();
      console.speaker.Pause();
    }
  }

  ErasePickList(console, state, pick.List);
  screen.SetColours(7, 0);
  RestoreStartDir(console, state);
  table.CloseProtocolTable();
  if (state.Transfer.QuitAnswer == "Y") {
    screen.Clear();
    throw ProgramExit{0};
  }
}

}  // namespace quaymark
