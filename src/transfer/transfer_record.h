// The record of a transfer whose command ran (state/transfer_result.h): how
// it is filled when the command ends, and the two ways it is told on the
// screen, the notice of a failed protocol program below its last words and
// the result line on the note row. The log's line (transfer_log.h) reads
// the same record.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console/system.h"
#include "console/system_text.h"
#include "state/transfer_result.h"

namespace quaymark {

// The end a wait status of the command tells: an exit or a signal.
CommandEnd EndOfCommand(int wait_status);

// The regular files of `directory` whose change time is `since` or later,
// by name: those that arrived or changed while a command that started at
// `since` ran. A file changed before keeps its old change time, which a
// program cannot set back as it can the modification time; contents are
// never read, and only these files are kept, so a big directory costs one
// reading of its names and their status. None when it cannot be read.
std::vector<DirEntry> ArrivedFiles(System& system, const std::string& directory, std::int64_t since);

// "Protocol program ended with exit status N. Press a key..." (with
// " (not executable)" after 126 and " (not found)" after 127) or "Protocol
// program was stopped by signal NAME. Press a key..."; empty for exit 0 and
// for an end the program itself caused.
std::string FailureNotice(const CommandEnd& end);
// The same without " Press a key...", for a notice that adds it itself.
std::string FailureWords(const CommandEnd& end);

// The note row's line, code page 437, names shown through `encoding`:
// "Send ZMODEM: exit 0, 2.1 s; sent fw.img 250,000 B." (or without the
// names, when it was given no file) or "Receive ZMODEM: stopped by SIGINT,
// 19.2 s; arrived fw.img 50,000 B, notes.txt 2 B." or "...; nothing
// arrived." It may be longer than the note row, which shows it cut to end
// in "..."; the names past the row are left out.
std::string ResultLine(const TransferRecord& record, const SystemEncoding& encoding);

// The files' bytes a second over the command's time, for a record that was
// measured (TransferRecord::measured); nothing for one that was not, or
// that took no time.
std::optional<double> AverageRate(const TransferRecord& record);

// Cuts a send's record short at the file it stopped in: `stopped_in`, the
// path (links resolved) of the file the protocol program was sending when
// it failed, of which `done` bytes had crossed. The files after it are
// left out; a file not among them changes nothing.
void StopShortAt(TransferRecord& record, const std::string& stopped_in, std::int64_t done);

// The regular files among the words `file_words` (the system's bytes) as
// the shell expands them in the current directory, in its order; none
// when it would not expand them without running a command.
std::vector<DirEntry> SentFiles(System& system, const std::string& file_words);

// `result_line` (ResultLine) for a transfer whose log line could not be
// written: its last "." becomes "; not logged.", and a line too long for
// the note row then is cut before these words, with "...".
std::string NotLogged(std::string result_line);

}  // namespace quaymark
