// Send File(s) and Receive File(s): choose a protocol, name the files,
// build the command from the template, and run it.
#pragma once

#include <string>
#include <string_view>

#include "console/console.h"
#include "ports/port_check.h"
#include "records/protocol_table.h"
#include "state/program_state.h"
#include "state/transfer_result.h"

namespace quaymark {

// Sends with the UploadCommand or receives with the DownloadCommand, as
// `template_field` says, and tells what happened: whether a protocol was
// chosen, the quit answer, and the record of the command when it ran, with
// its note row's line. A template that names the device has the port
// checked through `ports` first. Returns with the list erased, the start
// directory restored and 7 on 0 in force; the caller acts on the rest.
// Ends the program (ProgramExit 0) for an empty table.
TransferResult RunTransfer(Console& console, ProgramState& state, TemplateField template_field, PortSystem& ports);
// RunTransfer with the system's own ports.
TransferResult RunTransfer(Console& console, ProgramState& state, TemplateField template_field);

// F3: the history's last transfer again, the same direction and names
// with the protocol of that name among those a pick list offers, the
// command shown on the note row while the quit question waits. Tells as
// RunTransfer tells, or, when nothing runs, "Nothing to repeat." or "No
// protocol NAME to repeat." as its note.
TransferResult RepeatTransfer(Console& console, ProgramState& state, PortSystem& ports);
// RepeatTransfer with the system's own ports.
TransferResult RepeatTransfer(Console& console, ProgramState& state);

// The command a template becomes, filled in one pass: the first "%d" of
// the template (in any case) by the device (as one word for /bin/sh,
// quoted only when it holds more than letters, digits and "/._-+:@,="),
// the first "%p", "%s" and "%f" by the port, the speed and the file list
// without its leading blanks; each found in the template alone, so that
// nothing inserted is read for placeholders again. Only when "%f" was
// replaced are the trailing blanks removed.
std::string ExpandTemplate(std::string_view template_text, std::string_view port, std::string_view speed,
                           std::string_view device, std::string_view file_list);

}  // namespace quaymark
