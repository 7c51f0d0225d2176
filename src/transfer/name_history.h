// The names typed at the File # prompts, kept across runs in
// "quaymark.hst" beside the log, so that Up at "File # 1 :" can give back
// the names last given to a protocol in a direction.
//
// It is a Linux text file, UTF-8 with LF line ends: one line for each
// transfer whose command ran, its fields separated by tabs: Send or
// Receive, the protocol's name without its filling blanks, and each name as
// it was typed (none for a template without "%f"). A transfer the same as
// the last line adds nothing. F3 repeats the last line. The code page's characters are written as their
// Unicode, so no field can hold a tab or a line end. It stays within
// kHistoryLimit bytes, the oldest lines going first; it is held as a
// LockedFile, so it is never another user's and never seen half written.
#pragma once

#include <cstddef>
#include <optional>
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
// bytes `text` hold, oldest first, as typed, the same names given twice in
// a row once. `from_start`: the bytes begin at the file's start, else their
// first line is cut and left out. A transfer without names, a line the
// program did not write, or one holding a name that typing would refuse
// (IsTypable), is not offered.
std::vector<std::vector<std::string>> HistoryNames(std::string_view text, bool from_start, TemplateField template_field,
                                                   std::string_view name);

// HistoryNames of the history at `path`; none when it cannot be read.
std::vector<std::vector<std::string>> RecalledNames(const std::string& path, TemplateField template_field,
                                                    std::string_view name);

// One transfer as the history keeps it; the texts in code page 437.
struct PastTransfer {
  TemplateField template_field = TemplateField::kUploadCommand;
  std::string protocol;  // without filling blanks
  std::vector<std::string> names;
  bool operator==(const PastTransfer&) const = default;
};

// The last transfer of the history, lines the program did not write (or
// whose names typing would refuse) passed over; nothing when there is none
// or the history cannot be read.
std::optional<PastTransfer> LastTransfer(const std::string& path);

// Adds one transfer, unless it is the history's last line already. A
// history that cannot be held or written is left alone.
void RememberNames(const std::string& path, TemplateField template_field, std::string_view name,
                   const std::vector<std::string>& names);

}  // namespace quaymark
