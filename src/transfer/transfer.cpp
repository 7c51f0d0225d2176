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
// cannot write, or a serial device that cannot be used (ports/port_check.h)
// stops it before anything runs, with a notice (screen/notice.h) until a
// key. Either way nothing ran, and the result says so: the menu paints the main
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
#include "ports/linux_port_system.h"
#include "ports/port_devices.h"
#include "records/protocol_table.h"
#include "screen/drawing.h"
#include "screen/main_screen.h"
#include "screen/menu.h"
#include "screen/notice.h"
#include "screen/pick_list.h"
#include "state/working_dirs.h"
#include "transfer/file_completion.h"
#include "transfer/name_history.h"
#include "transfer/transfer_log.h"
#include "transfer/transfer_record.h"
#include "transfer/watched_run.h"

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
  // `given`: the names the program was started with (--line), offered
  // before any recalled.
  Recall(std::string path, TemplateField template_field, std::string protocol, std::vector<std::string> given)
      : path_(std::move(path)),
        template_field_(template_field),
        protocol_(std::move(protocol)),
        given_(std::move(given)) {}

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
    return back_ == 0 ? NameFor(1) : Names().front();
  }

  // What prompt `number` (from 1) starts with: the recalled transfer's
  // name of that number, or the given one, or nothing.
  std::string NameFor(int number) {
    const std::vector<std::string>& names = back_ == 0 ? given_ : Names();
    if (static_cast<std::size_t>(number) > names.size()) return {};
    return names[static_cast<std::size_t>(number) - 1];
  }

 private:
  const std::vector<std::string>& Names() const { return (*transfers_)[transfers_->size() - back_]; }

  std::string path_;
  TemplateField template_field_;
  std::string protocol_;
  std::optional<std::vector<std::vector<std::string>>> transfers_;
  std::size_t back_ = 0;
  std::vector<std::string> given_;
};

// The names of a transfer: the FileList, and each name as it was typed.
struct FileNames {
  std::string file_list;
  std::vector<std::string> typed;

  // Adds one name after its blank, quoted for the shell when it was typed
  // in quotes; the empty one that ends the list adds its blank alone.
  void Add(const TypedItem& name) {
    file_list += ' ';
    file_list += name.quoted && !name.value.empty() ? ShellQuoted(name.value) : name.value;
    if (!name.value.empty()) typed.push_back(name.typed);
  }
};

// Asks for names until an empty one, typed with quotes or without, and
// returns them; nothing after Esc. Tab completes among the names of
// `directory`; a second Tab shows the matches on the note row, and any Tab
// tells there of names that cannot be typed. The note is blanked again
// when the line changes otherwise and when a name is done. Up and Down at
// the first prompt recall the names of earlier transfers, one prompt each.
std::optional<FileNames> ReadFileList(Console& console, const ProgramState& state, const std::string& directory,
                                      Recall& recall) {
  Screen& screen = console.screen;
  // Whether the note row shows what Tab found; it goes when the line
  // changes otherwise, and when a name is done.
  bool listed = false;
  const auto note = [&](const std::string& text) {
    if (text.empty() && !listed) return;
    ShowNoteRow(console, state, text);
    screen.SetColours(state.TextColours);
    listed = !text.empty();
  };
  LineRules rules;
  rules.esc_abandons = true;
  rules.complete = [&](const LineEdit& line, bool again) -> std::optional<LineEdit> {
    const FileCompletion found = CompleteFileName(console.system, directory, line);
    note(TabNote(found, again, kNoteWidth));
    if (found.completed) return found.completed;
    if (!again || found.matches < 2) return std::nullopt;
    return line;
  };
  rules.edited = [&] { note(""); };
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
    rules.initial = recall.NameFor(counter);
    const auto typed = ReadTypedItem(console, "", rules);
    if (!typed) return std::nullopt;
    name = *typed;
    names.Add(name);
    note("");
  }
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

// A refusal of the port as a notice, its device the notice's path.
NoticeText PortNotice(const PortRefusal& refusal) {
  const RefusalWords words = WordsOf(refusal);
  NoticeText notice;
  notice.before = words.before;
  notice.path = words.device;
  notice.after = words.after;
  return notice;
}

// Runs the command in the current directory and fills its record the
// moment it ends, a send's files from `file_words`, the FileList as the
// shell got it; writes the log's line, also when the program is ended
// meanwhile. `logged` tells whether the line went in. A command that names
// the device `device` is watched while it runs where it can be
// (watched_run.h), and is else given the terminal.
TransferRecord RunAndLog(Console& console, const ProgramState& state, const SystemEncoding& encoding, PortSystem& ports,
                         TransferRecord record, const WatchedCommand& command, bool& logged) {
  const bool receive = record.template_field == TemplateField::kDownloadCommand;
  std::int64_t since = 0;
  bool ended = false;
  const auto end = [&](CommandEnd how) {
    if (ended) return;
    record.ended = console.system.Now();
    record.end = how;
    if (receive) record.arrived = ArrivedFiles(console.system, record.directory, since);
    if (!receive && !command.file_words.empty()) record.sent = SentFiles(console.system, command.file_words);
    ended = true;
  };
  record.started = console.system.Now();
  since = console.system.FileTimeNow();
  try {
    std::optional<WatchedEnd> watched;
    if (!command.device.empty()) {
      watched =
          RunWatchedCommand(console, state, ports, command, [&](int wait_status) { end(EndOfCommand(wait_status)); });
    }
    if (watched) {
      end(EndOfCommand(watched->status));
      if (watched->last) {
        record.measured = true;
        if (!receive && record.end != CommandEnd{}) StopShortAt(record, watched->last->path, watched->last->done);
      }
      // Below the command's last screen, which stays in view meanwhile.
      if (const std::string words = FailureWords(record.end); !words.empty()) ShowNotice(console, state, words);
    } else {
      // The command's output follows below it.
      console.screen.SetColours(state.TextColours);
      console.screen.Locate(23, 1);
      console.screen.PrintLine(command.command_line);
      const int status = console.shell.Run(command.command, [&](int wait_status) {
        end(EndOfCommand(wait_status));
        return FailureNotice(record.end);
      });
      end(EndOfCommand(status));
    }
  } catch (const ProgramExit& exit) {
    end({CommandEnd::Kind::kInterrupted, exit.status - 128});
    AppendToLog(LogPath(state), LogLine(record, encoding));
    throw;
  }
  logged = AppendToLog(LogPath(state), LogLine(record, encoding));
  return record;
}

// The command record `choice` makes with `names`, from the record as the
// file holds it now.
std::string CommandOf(const ProgramState& state, ProtocolTable& table, TemplateField template_field,
                      std::int64_t choice, const FileNames& names, ProtocolRecord& record) {
  record = table.ReadProtocolRecord(choice);
  return ExpandTemplate(record.Template(template_field), state.ActivePort, state.ActiveSpeed, ActiveDevice(state),
                        names.file_list);
}

// From the quit question to the end of the command of record `choice`
// with `names`; `result` is told the answer and, when the command ran, its
// record.
void AskAndRun(Console& console, ProgramState& state, ProtocolTable& table, TemplateField template_field,
               std::int64_t choice, const FileNames& names, PortSystem& ports, TransferResult& result) {
  const auto answer = AskQuitAnswer(console, state);
  if (!answer) return;

  ProtocolRecord record;
  const std::string command = CommandOf(state, table, template_field, choice, names, record);
  table.CloseProtocolTable();
  const SystemEncoding encoding(console.system.LocaleCodeset());
  const auto system_command = encoding.FromCp437(command);
  if (!system_command) {
    ShowNotice(console, state, "The command holds characters the locale lacks.");
    return;
  }
  if (UsesDevice(record.Template(template_field))) {
    if (const auto refusal = CheckActivePort(ports, encoding, state)) {
      ShowNotice(console, state, PortNotice(*refusal));
      return;
    }
  }
  if (const auto invalid = EnterProgramDir(console, record.ProgramPath)) {
    // Row 24 alone, the directory shown by its end when it is long.
    ShowNotice(console, state, NoticeText{"Invalid directory ", *invalid, ".", 1});
    return;
  }
  result.QuitAnswer = *answer;
  RememberNames(HistoryPath(state), template_field, record.Name, names.typed);

  TransferRecord ran;
  ran.template_field = template_field;
  ran.protocol = record.Name;
  ran.directory = console.system.CurrentDir().value_or("");
  // The filling blanks of a template without "%f" go to the shell, which
  // reads past them, but not into what is told of the command.
  ran.command = TrimRight(*system_command);
  WatchedCommand watched;
  watched.command = *system_command;
  watched.file_words = encoding.FromCp437(TrimLeft(names.file_list)).value_or("");
  watched.directory = ran.directory;
  watched.direction = template_field == TemplateField::kDownloadCommand ? Direction::kReceive : Direction::kSend;
  if (UsesDevice(record.Template(template_field)))
    watched.device = encoding.FromCp437(ActiveDevice(state)).value_or("");
  watched.command_line = "Command Line: " + command;
  bool logged = false;
  result.ran = RunAndLog(console, state, encoding, ports, std::move(ran), watched, logged);
  result.note = ResultLine(*result.ran, encoding);
  if (!logged) result.note = NotLogged(result.note);
  if (state.SoundOn) {
    console.speaker.Tune();
    console.speaker.Pause();
  }
}

// From the chosen protocol to the end of its command.
void TransferChosen(Console& console, ProgramState& state, ProtocolTable& table, TemplateField template_field,
                    std::int64_t choice, PortSystem& ports, TransferResult& result) {
  const ProtocolRecord chosen = table.ReadProtocolRecord(choice);
  FileNames names;
  Recall recall(HistoryPath(state), template_field, chosen.Name, state.line_names);
  if (WantsFileNames(chosen.Template(template_field))) {
    const auto typed = ReadFileList(console, state, CommandDir(console, chosen.ProgramPath), recall);
    if (!typed) return;
    names = *typed;
  }
  AskAndRun(console, state, table, template_field, choice, names, ports, result);
}

// The record among those a pick list offers whose name, without filling
// blanks, is `name`: the first of them.
std::optional<std::int64_t> ListedRecord(ProtocolTable& table, const std::string& name) {
  const int count = PickListGeometry(table.RecordCount(), kPickListLeft).count;
  for (int entry = 1; entry <= count; ++entry)
    if (TrimRight(table.ReadProtocolRecord(entry).Name) == name) return entry;
  return std::nullopt;
}

// The names of the history's transfer as the FileList they make, each
// read as the item input reads it when typed.
FileNames NamesOf(const PastTransfer& past) {
  FileNames names;
  for (const std::string& typed : past.names)
    if (const auto item = ParseTypedItem(typed); item && !item->value.empty()) names.Add(*item);
  names.Add(TypedItem{});
  return names;
}

}  // namespace

std::string ExpandTemplate(std::string_view template_text, std::string_view port, std::string_view speed,
                           std::string_view device, std::string_view file_list) {
  // The first of each placeholder, found in any case in the template alone,
  // so that nothing inserted (a device path holding "%s", a typed name
  // holding "%d") is ever read for placeholders.
  struct Fill {
    std::size_t at;
    std::string_view placeholder;
    std::string value;
  };
  const std::string lower = ToLower(template_text);
  std::vector<Fill> fills;
  for (Fill fill : {Fill{0, "%d", DeviceWord(device)}, Fill{0, "%p", std::string(port)},
                    Fill{0, "%s", std::string(speed)}, Fill{0, "%f", TrimLeft(file_list)}}) {
    fill.at = lower.find(fill.placeholder);
    if (fill.at != std::string::npos) fills.push_back(std::move(fill));
  }
  std::sort(fills.begin(), fills.end(), [](const Fill& a, const Fill& b) { return a.at < b.at; });
  std::string command;
  std::size_t from = 0;
  for (const Fill& fill : fills) {
    command.append(template_text.substr(from, fill.at - from));
    command += fill.value;
    from = fill.at + fill.placeholder.size();
  }
  command.append(template_text.substr(from));
  // The filling blanks of the template go once there are names in it.
  const bool names = std::any_of(fills.begin(), fills.end(), [](const Fill& fill) { return fill.placeholder == "%f"; });
  return names ? TrimRight(command) : command;
}

TransferResult RunTransfer(Console& console, ProgramState& state, TemplateField template_field) {
  LinuxPortSystem ports;
  return RunTransfer(console, state, template_field, ports);
}

TransferResult RepeatTransfer(Console& console, ProgramState& state) {
  LinuxPortSystem ports;
  return RepeatTransfer(console, state, ports);
}

TransferResult RepeatTransfer(Console& console, ProgramState& state, PortSystem& ports) {
  TransferResult result;
  const auto past = LastTransfer(HistoryPath(state));
  if (!past) {
    result.note = "Nothing to repeat.";
    return result;
  }
  ProtocolTable table = ProtocolTable::Open(ProtocolTablePath(state.ConfigDir));
  const auto choice = ListedRecord(table, past->protocol);
  if (!choice) {
    table.CloseProtocolTable();
    result.note = "No protocol " + past->protocol + " to repeat.";
    return result;
  }
  result.chosen = true;
  const FileNames names = NamesOf(*past);
  // What Enter will run stands on the note row while the question waits.
  ProtocolRecord record;
  ShowNoteRow(console, state, "Command Line: " + CommandOf(state, table, past->template_field, *choice, names, record));
  AskAndRun(console, state, table, past->template_field, *choice, names, ports, result);
  console.screen.SetColours(7, 0);
  RestoreStartDir(console, state);
  table.CloseProtocolTable();
  return result;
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

  EndPickListDialogue(console, state, pick.list, table);
  return result;
}

}  // namespace quaymark
