// The transfer log, "quaymark.log" in the program's directory: one line for
// each transfer in which a command ran, appended in one write, so that the
// lines of two programs never mix. It is a Linux text file, UTF-8 with LF
// line ends, whatever the locale.
//
// A line holds fields separated by tabs:
//
//   started   the local time it started, 2026-12-22T09:30:00+0100
//   kind      Send or Receive
//   protocol  the protocol's name
//   directory where the command ran
//   command   the command as the shell got it
//   end       "exit N", "signal NAME" (the command was ended by a signal),
//             or "interrupted NAME" (Quaymark itself was, and passed the
//             signal on to the command)
//   seconds   how long it took, to the millisecond: 12.345
//   then, for a receive, a name and a size in bytes for each file that
//   arrived in the directory or changed there, in the order of the names.
//
// In a field a backslash is written \\, a tab \t, a line feed \n, a
// carriage return \r, another control character \xHH (00 to 1F, 7F) or
// \u00HH (80 to 9F), and a byte that is no character of the locale's
// encoding \xHH (80 to FF).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/system.h"
#include "console/system_text.h"
#include "records/protocol_table.h"
#include "state/program_state.h"

namespace quaymark {

// What the log keeps of one transfer.
struct TransferEntry {
  Moment started;
  Moment ended;
  TemplateField template_field = TemplateField::kUploadCommand;
  std::string protocol;   // the record's Name, code page 437
  std::string directory;  // the system's bytes
  std::string command;    // the system's bytes
  std::string end;        // as the end field reads
  std::vector<DirEntry> files;
};

// The end field for a wait status of the command.
std::string EndOfCommand(int wait_status);

// The end field when the program was ended by `signal_number` meanwhile.
std::string EndByInterruption(int signal_number);

// The regular files of `after` that `before` lacks or held with another
// size, modification time or inode, by name; none when either listing is
// missing. Contents are never read.
std::vector<DirEntry> ChangedFiles(const std::optional<std::vector<DirEntry>>& before,
                                   const std::optional<std::vector<DirEntry>>& after);

// The entry's line, LF included; system bytes are read in `encoding`.
std::string LogLine(const TransferEntry& entry, const SystemEncoding& encoding);

// Where the log is: in ConfigDir, which a relative ConfigDir names from the
// start directory, whatever is current.
std::string LogPath(const ProgramState& state);

// Appends `line` to the file at `path` in one write, creating it (readable
// by the user alone) when missing. A log that cannot be written (missing
// directory, no permission, a full disk, a directory or FIFO in its place)
// is left alone.
void AppendToLog(const std::string& path, std::string_view line);

}  // namespace quaymark
