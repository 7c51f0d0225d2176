// What a transfer hands back to the menu when it returns, and the record of
// a transfer whose command ran: the log's line, the note row's result and
// the notice of a failed protocol program are all read from that one
// record, filled the moment the command ended.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console/system.h"
#include "records/protocol_table.h"

namespace quaymark {

// How a transfer's command ended.
struct CommandEnd {
  enum class Kind {
    kExit,         // it exited with status Number
    kSignal,       // signal Number ended it
    kInterrupted,  // signal Number ended the program meanwhile, and the
                   // program passed it on to the command
  };
  Kind how = Kind::kExit;
  int number = 0;
  bool operator==(const CommandEnd&) const = default;
};

struct TransferRecord {
  Moment started;
  Moment ended;  // when the command ended, not when the program went on
  TemplateField template_field = TemplateField::kUploadCommand;
  std::string protocol;   // the record's Name, code page 437
  std::string directory;  // where the command ran, the system's bytes
  // The command as the shell got it, the system's bytes, without the
  // template's filling blanks.
  std::string command;
  CommandEnd end;
  // For a receive, the regular files of the directory that arrived or
  // changed while the command ran, by name.
  std::vector<DirEntry> arrived;
  // For a send, the regular files among the names the shell gave the
  // command, in its order, their names as it gave them.
  std::vector<DirEntry> sent;
  // The command was watched while it ran and /proc told what it did: the
  // files' average rate over the command's time is told with them.
  bool measured = false;
  // A send that stopped short: `sent` ends with the file it stopped in,
  // whose size there is what of it was sent, and this is its whole size.
  std::optional<std::uint64_t> short_of;
};

struct TransferResult {
  // A protocol was chosen: the menu paints the main screen anew.
  bool chosen = false;
  // The answer to the quit question, upper-cased; "Y" ends the program
  // once the command has run.
  std::string QuitAnswer;
  // The record of the command, when one ran.
  std::optional<TransferRecord> ran;
  // The note row's line about it (code page 437), when one ran.
  std::string note;
};

}  // namespace quaymark
