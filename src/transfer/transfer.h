// Send File(s) and Receive File(s): choose a protocol, name the files,
// build the command from the template, and run it.
#pragma once

#include <string>
#include <string_view>

#include "console/console.h"
#include "screen/program_state.h"

namespace quaymark {

// TemplateField 3 sends with the UploadCommand, 4 receives with the
// DownloadCommand.
void RunTransfer(Console& console, ProgramState& state, int template_field);

// The command a template becomes: the first "%p", "%s" and "%f" (in any
// case) replaced by the port, the speed and the file list, and after "%f"
// the trailing blanks removed.
std::string ExpandTemplate(std::string_view template_text, std::string_view port, std::string_view speed,
                           std::string_view file_list);

}  // namespace quaymark
