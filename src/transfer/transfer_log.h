// The transfer log, "quaymark.log" in the program's directory: one line for
// each transfer in which a command ran, appended whole under a lock, so
// that the lines of two programs never mix. It is a Linux text file, UTF-8
// with LF line ends, whatever the locale.
//
// A line holds fields separated by tabs:
//
//   started   the local time it started, 2026-12-22T09:30:00+0100
//   kind      Send or Receive
//   protocol  the protocol's name
//   directory where the command ran
//   command   the command as the shell got it, without the template's
//             filling blanks
//   end       "exit N", "signal NAME" (the command was ended by a signal),
//             or "interrupted NAME" (Quaymark itself was, and passed the
//             signal on to the command)
//   seconds   how long the command took, to the millisecond: 12.345
//   then, for a receive, a name and a size in bytes for each file that
//   arrived in the directory or changed there, in the order of the names;
//   for a send, the same for each file the shell gave the command, in its
//   order (transfer_record.h says how they are found); of a send that
//   stopped short, the files up to the one it stopped in, with what of
//   that one was sent.
//   then, for a transfer watched while it ran, the files' average rate:
//   "11200 B/s", after the pairs, so that it is the one field left over.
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
#include "state/transfer_result.h"

namespace quaymark {

// The end field: "exit N", "signal NAME" or "interrupted NAME".
std::string EndField(const CommandEnd& end);

// The record's line, LF included; system bytes are read in `encoding`.
std::string LogLine(const TransferRecord& record, const SystemEncoding& encoding);

// Where the log is: in ConfigDir, which a relative ConfigDir names from the
// start directory, whatever is current.
std::string LogPath(const ProgramState& state);

// Appends `line` to the log at `path` as a LockedFile holds it: whole or
// not at all, never beside another program's line, created (readable by
// the user alone) when missing. A log that cannot be held or written
// (missing directory, no permission, another user's file or link, a full
// disk, a directory or FIFO in its place, a lock another program keeps
// longer than LockedFile waits) is left alone. True when the line went in.
bool AppendToLog(const std::string& path, std::string_view line);

}  // namespace quaymark
