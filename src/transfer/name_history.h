// The names typed at the File # prompts, kept across runs in
// "quaymark.hst" beside the log, so that Up at "File # 1 :" can give back
// the names last given to a protocol in a direction.
//
// It is a Linux text file, UTF-8 with LF line ends: one line for each
// transfer whose command ran with names, its fields separated by tabs:
// Send or Receive, the protocol's name without its filling blanks, and each
// name as it was typed. The code page's characters are written as their
// Unicode, so no field can hold a tab or a line end. It stays within
// kHistoryLimit bytes, the oldest lines going first; it is held as a
// LockedFile, so it is never another user's and never seen half written.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "records/protocol_table.h"
#include "state/program_state.h"

namespace quaymark {

inline constexpr std::size_t kHistoryLimit = 64 * 1024;

// Where the history is: in ConfigDir, from the start directory.
std::string HistoryPath(const ProgramState& state);

// The names of each transfer of protocol `name` (code page 437, filling
// blanks or not) in the direction of `template_field` that the history's
// bytes `text` hold, oldest first, as typed. `from_start`: the bytes begin
// at the file's start, else their first line is cut and left out. A line
// the program did not write, or one holding a name that typing would
// refuse (IsTypable), is not offered.
std::vector<std::vector<std::string>> HistoryNames(std::string_view text, bool from_start, TemplateField template_field,
                                                   std::string_view name);

// HistoryNames of the history at `path`; none when it cannot be read.
std::vector<std::vector<std::string>> RecalledNames(const std::string& path, TemplateField template_field,
                                                    std::string_view name);

// Adds the names of one transfer, unless there are none or they are the
// ones last given to this protocol in this direction. A history that cannot
// be held or written is left alone.
void RememberNames(const std::string& path, TemplateField template_field, std::string_view name,
                   const std::vector<std::string>& names);

}  // namespace quaymark
