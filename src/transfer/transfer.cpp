// One transfer, from the pick list to the return to the start directory.
//
// The file names are gathered on row 19 into the FileList: each name after
// one blank, and the empty name that ends the entry closes the list with a
// last blank. A name typed in double quotes goes in quoted for /bin/sh, so
// its blanks and shell characters stay part of the one name; a name typed
// without quotes goes in as typed, so wildcards, ~ and variables work. Tab
// completes a name among those of the directory the command will run in.
//
// Esc at the names or at the quit question abandons the transfer, as Esc in
// the list does. A directory that cannot be entered, a command the locale
// cannot write, or a serial device that cannot be used (port_check.h)
// stops it before anything runs, with a notice on row 24 until a key.
// Either way nothing ran, and the result says so: the menu paints the main
// screen as it was, and acts on neither the answer nor the automatic quit.
//
// The command is built in code page 437, shown as such, and handed to the
// shell in the locale's encoding. The moment it ends, its record is filled
// (how it ended, when, what arrived) and the notice of a failure is read
// from it; a signal that comes after that changes nothing of it. The
// record is written to the transfer log, also when a signal ends the
// program meanwhile, and goes back to the menu with its result line.
#include "transfer/transfer.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "console/failure.h"
#include "console/line_input.h"
#include "console/system_text.h"
#include "console/text.h"
#include "records/protocol_table.h"
#include "screen/drawing.h"
#include "screen/main_screen.h"
#include "screen/menu.h"
#include "screen/pick_list.h"
#include "state/port_devices.h"
#include "state/working_dirs.h"
#include "transfer/file_completion.h"
#include "transfer/linux_port_system.h"
#include "transfer/name_history.h"
#include "transfer/transfer_log.h"
#include "transfer/transfer_record.h"

namespace quaymark {

namespace {

constexpr int kPickListLeft = 3;
// The entry field on row 19: file names in columns 20 to 78, the quit
// answer in columns 20 to 63.
constexpr int kEntryRow = 19, kEntryColumn = 20, kNameFieldWidth = 59, kAnswerFieldWidth = 44;
constexpr std::string_view kQuitPrompt = " Automatically quit after transfer? [Y/N]: ";
// A notice on row 24 stays within its 79 first columns, so that it never
// scrolls the screen.
constexpr int kNoticeRow = 24;
constexpr std::size_t kNoticeWidth = 79;
constexpr std::string_view kPressAKey = ". Press a key...";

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

// A device path as one word for /bin/sh: as it is when the shell would
// take it so, quoted when it holds anything else.
std::string DeviceWord(std::string_view device) {
  constexpr std::string_view kPlain = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-+:@,=";
  return device.find_first_not_of(kPlain) == std::string_view::npos ? std::string(device) : ShellQuoted(device);
}

void PaintField(Screen& screen, const ColourPair& colours, int width) {
  screen.SetColours(colours);
  screen.Locate(kEntryRow, kEntryColumn);
  screen.PrintRun(kBackdropGlyph, width);
}

// The names given to the chosen protocol in this direction before, read
// from the history when Up first asks for them, and how far back the ones
// recalled at "File # 1 :" lie.
class Recall {
 public:
  Recall(std::string path, TemplateField template_field, std::string protocol)
      : path_(std::move(path)), template_field_(template_field), protocol_(std::move(protocol)) {}

  // Up (`older`) or Down at "File # 1 :": the first name of the transfer
  // one further back or forward, the empty line past the newest; nothing
  // (a beep) past the oldest, or when there is none.
  std::optional<std::string> Step(bool older) {
    if (!transfers_) transfers_ = RecalledNames(path_, template_field_, protocol_);
    if (older ? back_ == transfers_->size() : back_ == 0) return std::nullopt;
    if (older) {
      ++back_;
    } else {
      --back_;
    }
    return back_ == 0 ? "" : Names().front();
  }

  // What prompt `number` (from 1) starts with: the recalled transfer's
  // name of that number, or nothing.
  std::string NameFor(int number) {
    if (back_ == 0 || static_cast<std::size_t>(number) > Names().size()) return {};
    return Names()[static_cast<std::size_t>(number) - 1];
  }

 private:
  const std::vector<std::string>& Names() const { return (*transfers_)[transfers_->size() - back_]; }

  std::string path_;
  TemplateField template_field_;
  std::string protocol_;
  std::optional<std::vector<std::vector<std::string>>> transfers_;
  std::size_t back_ = 0;
};

// The names of a transfer: the FileList, and each name as it was typed.
struct FileNames {
  std::string file_list;
  std::vector<std::string> typed;
};

// Asks for names until an empty one, typed with quotes or without, and
// returns them; nothing after Esc. Tab completes among the names of
// `directory`, and a second Tab shows the matches on the note row, which
// is blanked again when the names are done. Up and Down at the first
// prompt recall the names of earlier transfers, one prompt each.
std::optional<FileNames> ReadFileList(Console& console, const ProgramState& state, const std::string& directory,
                                      Recall& recall) {
  Screen& screen = console.screen;
  bool listed = false;
  LineRules rules;
  rules.esc_abandons = true;
  rules.complete = [&](const LineEdit& line, bool again) -> std::optional<LineEdit> {
    const FileCompletion found = CompleteFileName(console.system, directory, line);
    if (found.completed) return found.completed;
    if (!again || found.matches < 2) return std::nullopt;
    ShowNoteRow(console, state, CandidatesLine(found, kNoteWidth));
    screen.SetColours(state.TextColours);
    listed = true;
    return line;
  };
  FileNames names;
  int counter = 0;
  TypedItem name;
  name.value = " ";
  while (!name.value.empty()) {
    screen.SetColours(state.TextColours);
    ++counter;
    screen.Locate(kEntryRow, kEntryColumn);
    screen.PrintRun(kBackdropGlyph, kNameFieldWidth);
    screen.NewLine();
    screen.Locate(kEntryRow, kEntryColumn);
    screen.Print(" File #" + NumberText(counter) + ": ");
    rules.recall = counter == 1 ? LineRecall([&](bool older) { return recall.Step(older); }) : nullptr;
    rules.initial = counter == 1 ? "" : recall.NameFor(counter);
    const auto typed = ReadTypedItem(console, "", rules);
    if (!typed) return std::nullopt;
    name = *typed;
    names.file_list += ' ';
    names.file_list += name.quoted && !name.value.empty() ? ShellQuoted(name.value) : name.value;
    if (!name.value.empty()) names.typed.push_back(name.typed);
  }
  if (listed) ShowNoteRow(console, state, "");
  return names;
}

// The answer to the quit question, upper-cased, or nothing after Esc; the
// field is covered by the backdrop before and after.
std::optional<std::string> AskQuitAnswer(Console& console, const ProgramState& state) {
  Screen& screen = console.screen;
  PaintField(screen, state.BackdropColours, kNameFieldWidth);
  PaintField(screen, state.TextColours, kAnswerFieldWidth);
  screen.Locate(kEntryRow, kEntryColumn);
  LineRules rules;
  rules.esc_abandons = true;
  const auto answer = ReadTypedItem(console, kQuitPrompt, rules);
  if (!answer) return std::nullopt;
  PaintField(screen, state.BackdropColours, kNameFieldWidth);
  return ToUpper(answer->value);
}

// Writes `text` on row 24 and waits for a key, which it takes. A text too
// long for the row starts on row 23, so that it ends on row 24 and nothing
// scrolls.
void StopNotice(Console& console, const ProgramState& state, const std::string& text) {
  Screen& screen = console.screen;
  screen.SetColours(state.TextColours);
  screen.Locate(text.size() > kNoticeWidth ? kNoticeRow - 1 : kNoticeRow, 1);
  screen.Print(text);
  console.keys.ReadKey();
}

// "Invalid directory", the directory (its end, when it is long) and
// "Press a key...", within row 24.
std::string InvalidDirectoryNotice(const std::string& directory) {
  const std::string head = "Invalid directory ";
  const std::size_t room = kNoticeWidth - head.size() - kPressAKey.size();
  const std::string shown =
      directory.size() <= room ? directory : "..." + directory.substr(directory.size() - room + 3);
  return head + shown + std::string(kPressAKey);
}

// Runs the command in the current directory and fills its record the
// moment it ends; writes the log's line, also when the program is ended
// meanwhile.
TransferRecord RunAndLog(Console& console, const ProgramState& state, const SystemEncoding& encoding,
                         TransferRecord record, const std::string& command) {
  const bool receive = record.template_field == TemplateField::kDownloadCommand;
  std::int64_t since = 0;
  bool ended = false;
  const auto end = [&](CommandEnd how) {
    record.ended = console.system.Now();
    record.end = how;
    if (receive) record.arrived = ArrivedFiles(console.system, record.directory, since);
    ended = true;
  };
  record.started = console.system.Now();
  since = console.system.FileTimeNow();
  try {
    const int status = console.shell.Run(command, [&](int wait_status) {
      end(EndOfCommand(wait_status));
      return FailureNotice(record.end);
    });
    if (!ended) end(EndOfCommand(status));
  } catch (const ProgramExit& exit) {
    if (!ended) end({CommandEnd::Kind::kInterrupted, exit.status - 128});
    record.logged = AppendToLog(LogPath(state), LogLine(record, encoding));
    throw;
  }
  record.logged = AppendToLog(LogPath(state), LogLine(record, encoding));
  return record;
}

// From the chosen protocol to the end of its command; `result` is told the
// answer and, when the command ran, its record.
void TransferChosen(Console& console, ProgramState& state, ProtocolTable& table, TemplateField template_field,
                    std::int64_t choice, PortSystem& ports, TransferResult& result) {
  Screen& screen = console.screen;
  const ProtocolRecord chosen = table.ReadProtocolRecord(choice);
  FileNames names;
  Recall recall(HistoryPath(state), template_field, chosen.Name);
  if (WantsFileNames(chosen.Template(template_field))) {
    const auto typed = ReadFileList(console, state, CommandDir(console, chosen.ProgramPath), recall);
    if (!typed) return;
    names = *typed;
  }
  const auto answer = AskQuitAnswer(console, state);
  if (!answer) return;

  // The command is built from the record as the file holds it now.
  const ProtocolRecord record = table.ReadProtocolRecord(choice);
  const std::string command = ExpandTemplate(record.Template(template_field), state.ActivePort, state.ActiveSpeed,
                                             ActiveDevice(state), names.file_list);
  table.CloseProtocolTable();
  const SystemEncoding encoding(console.system.LocaleCodeset());
  const auto system_command = encoding.FromCp437(command);
  if (!system_command) {
    StopNotice(console, state, "The command holds characters the locale lacks" + std::string(kPressAKey));
    return;
  }
  if (UsesDevice(record.Template(template_field))) {
    if (const auto refusal = CheckActivePort(ports, encoding, state)) {
      StopNotice(console, state, *refusal);
      return;
    }
  }
  if (const auto invalid = EnterProgramDir(console, record.ProgramPath)) {
    StopNotice(console, state, InvalidDirectoryNotice(*invalid));
    return;
  }
  result.QuitAnswer = *answer;
  RememberNames(HistoryPath(state), template_field, chosen.Name, names.typed);

  screen.SetColours(state.TextColours);
  screen.Locate(23, 1);
  screen.PrintLine("Command Line: " + command);
  TransferRecord ran;
  ran.template_field = template_field;
  ran.protocol = record.Name;
  ran.directory = console.system.CurrentDir().value_or("");
  // The filling blanks of a template without "%f" go to the shell, which
  // reads past them, but not into what is told of the command.
  ran.command = TrimRight(*system_command);
  result.ran = RunAndLog(console, state, encoding, std::move(ran), *system_command);
  result.note = ResultLine(*result.ran, encoding);
  if (state.SoundOn) {
    console.speaker.Tune();
    console.speaker.Pause();
  }
}

}  // namespace

std::string ExpandTemplate(std::string_view template_text, std::string_view port, std::string_view speed,
                           std::string_view device, std::string_view file_list) {
  std::string command(template_text);
  // The device first, so that neither the port text nor a typed name can
  // bring in a "%d" of its own.
  ReplaceFirst(command, "%d", DeviceWord(device));
  ReplaceFirst(command, "%p", port);
  ReplaceFirst(command, "%s", speed);
  if (ReplaceFirst(command, "%f", TrimLeft(file_list))) command = TrimRight(command);
  return command;
}

TransferResult RunTransfer(Console& console, ProgramState& state, TemplateField template_field) {
  LinuxPortSystem ports;
  return RunTransfer(console, state, template_field, ports);
}

TransferResult RunTransfer(Console& console, ProgramState& state, TemplateField template_field, PortSystem& ports) {
  const std::string_view title = ListTitle(template_field);
  ProtocolTable table = ProtocolTable::Open(ProtocolTablePath(state.ConfigDir));
  if (table.RecordCount() == 0) {
    table.CloseProtocolTable();
    NoProtocolsInstalled(console);
  }

  const PickResult pick = PickProtocol(console, state, table, title, kPickListLeft);
  TransferResult result;
  if (pick.choice) {
    result.chosen = true;
    ActivationTone(console, state);
    TransferChosen(console, state, table, template_field, *pick.choice, ports, result);
  }

  ErasePickList(console, state, pick.list);
  console.screen.SetColours(7, 0);
  RestoreStartDir(console, state);
  table.CloseProtocolTable();
  return result;
}

}  // namespace quaymark
