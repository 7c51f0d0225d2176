#include "transfer/name_history.h"

#include <algorithm>
#include <optional>

#include "console/cp437.h"
#include "console/system_text.h"
#include "console/text.h"
#include "transfer/locked_file.h"
#include "transfer/transfer_log.h"

namespace quaymark {

namespace {

constexpr std::string_view kHistoryName = "quaymark.hst";

std::string Direction(TemplateField template_field) {
  return template_field == TemplateField::kUploadCommand ? "Send" : "Receive";
}

// The line of one transfer, LF included.
std::string HistoryLine(TemplateField template_field, std::string_view name, const std::vector<std::string>& names) {
  std::string line = Direction(template_field);
  line.push_back('\t');
  line += Cp437ToUtf8(TrimRight(name));
  for (const std::string& typed : names) {
    line.push_back('\t');
    line += Cp437ToUtf8(typed);
  }
  line.push_back('\n');
  return line;
}

// The fields of a line, code page 437; nothing for a line that is not one
// the program wrote, or whose names hold what typing refuses: recalled,
// such a name would reach the line editor and the shell as a control code.
std::optional<std::vector<std::string>> Fields(std::u32string_view line) {
  std::vector<std::string> fields(1);
  for (const char32_t ch : line) {
    if (ch == U'\t') {
      fields.emplace_back();
      continue;
    }
    const auto byte = ch < kUndecodedByte ? UnicodeToCp437(ch) : std::nullopt;
    if (!byte) return std::nullopt;
    fields.back().push_back(static_cast<char>(*byte));
  }
  if (fields.size() < 3) return std::nullopt;
  if (!std::all_of(fields.begin() + 2, fields.end(), IsTypableText)) return std::nullopt;
  return fields;
}

// The whole lines of `text`; a first one cut by the start of a tail, and a
// last one without its line end, are not whole.
template <typename Text>
std::vector<Text> WholeLines(Text text, bool from_start) {
  std::vector<Text> lines;
  std::size_t at = 0;
  if (!from_start) {
    at = text.find('\n');
    if (at == Text::npos) return lines;
    ++at;
  }
  for (std::size_t end; (end = text.find('\n', at)) != Text::npos; at = end + 1) {
    lines.push_back(text.substr(at, end - at));
  }
  return lines;
}

}  // namespace

std::string HistoryPath(const ProgramState& state) {
  const std::string log = LogPath(state);
  return log.substr(0, log.rfind('/') + 1) + std::string(kHistoryName);
}

std::vector<std::vector<std::string>> HistoryNames(std::string_view text, bool from_start, TemplateField template_field,
                                                   std::string_view name) {
  std::vector<std::vector<std::string>> recalled;
  const std::string direction = Direction(template_field);
  const std::string protocol = TrimRight(name);
  const std::u32string characters = SystemEncoding("UTF-8").Decoded(text);
  for (const std::u32string_view line : WholeLines(std::u32string_view(characters), from_start)) {
    auto fields = Fields(line);
    if (!fields || (*fields)[0] != direction || (*fields)[1] != protocol) continue;
    recalled.emplace_back(fields->begin() + 2, fields->end());
  }
  return recalled;
}

std::vector<std::vector<std::string>> RecalledNames(const std::string& path, TemplateField template_field,
                                                    std::string_view name) {
  LockedFile file(path, LockedFile::Use::kRead);
  // A file grown past the limit by hand is read by its end alone.
  const auto text = file.Tail(2 * kHistoryLimit);
  if (!text) return {};
  return HistoryNames(*text, text->size() < 2 * kHistoryLimit, template_field, name);
}

void RememberNames(const std::string& path, TemplateField template_field, std::string_view name,
                   const std::vector<std::string>& names) {
  if (names.empty()) return;
  const std::string line = HistoryLine(template_field, name, names);
  if (line.size() > kHistoryLimit / 2) return;
  const auto recalled = RecalledNames(path, template_field, name);
  if (!recalled.empty() && recalled.back() == names) return;
  LockedFile file(path, LockedFile::Use::kAppend);
  if (!file.Append(line)) return;
  const auto text = file.Tail(2 * kHistoryLimit);
  if (!text || text->size() <= kHistoryLimit) return;
  // Past the limit, the newest lines that fill half of it are kept.
  std::string kept;
  const auto lines = WholeLines(std::string_view(*text), text->size() < 2 * kHistoryLimit);
  std::size_t first = lines.size();
  std::size_t size = 0;
  while (first > 0 && size + lines[first - 1].size() + 1 <= kHistoryLimit / 2) size += lines[--first].size() + 1;
  for (std::size_t i = first; i < lines.size(); ++i) kept += std::string(lines[i]) + "\n";
  file.Rewrite(kept);
}

}  // namespace quaymark
