#include "transfer/name_history.h"

#include <algorithm>
#include <optional>
#include <utility>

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
// the program wrote, or whose names hold what typing refuses: recalled or
// repeated, such a name would reach the line editor and the shell as a
// control code.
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
  if (fields.size() < 2) return std::nullopt;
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

// The transfer a line tells of; nothing for a line the program did not
// write.
std::optional<PastTransfer> Transfer(std::u32string_view line) {
  const auto fields = Fields(line);
  if (!fields) return std::nullopt;
  PastTransfer past;
  if ((*fields)[0] == Direction(TemplateField::kDownloadCommand)) {
    past.template_field = TemplateField::kDownloadCommand;
  } else if ((*fields)[0] != Direction(TemplateField::kUploadCommand)) {
    return std::nullopt;
  }
  past.protocol = (*fields)[1];
  past.names.assign(fields->begin() + 2, fields->end());
  return past;
}

// The history's end as read, and whether that is the whole file.
struct HistoryTail {
  std::string text;
  bool from_start = true;
};

std::optional<HistoryTail> ReadHistory(const std::string& path) {
  LockedFile file(path, LockedFile::Use::kRead);
  // A file grown past the limit by hand is read by its end alone.
  auto text = file.Tail(2 * kHistoryLimit);
  if (!text) return std::nullopt;
  const bool from_start = text->size() < 2 * kHistoryLimit;
  return HistoryTail{std::move(*text), from_start};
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
    if (!fields || fields->size() < 3 || (*fields)[0] != direction || (*fields)[1] != protocol) continue;
    // Other transfers between two alike ones leave both in the history.
    if (!recalled.empty() &&
        std::equal(fields->begin() + 2, fields->end(), recalled.back().begin(), recalled.back().end()))
      continue;
    recalled.emplace_back(fields->begin() + 2, fields->end());
  }
  return recalled;
}

std::vector<std::vector<std::string>> RecalledNames(const std::string& path, TemplateField template_field,
                                                    std::string_view name) {
  const auto tail = ReadHistory(path);
  if (!tail) return {};
  return HistoryNames(tail->text, tail->from_start, template_field, name);
}

std::optional<PastTransfer> LastTransfer(const std::string& path) {
  const auto tail = ReadHistory(path);
  if (!tail) return std::nullopt;
  const std::u32string characters = SystemEncoding("UTF-8").Decoded(tail->text);
  const auto lines = WholeLines(std::u32string_view(characters), tail->from_start);
  for (auto line = lines.rbegin(); line != lines.rend(); ++line)
    if (auto past = Transfer(*line)) return past;
  return std::nullopt;
}

void RememberNames(const std::string& path, TemplateField template_field, std::string_view name,
                   const std::vector<std::string>& names) {
  const std::string line = HistoryLine(template_field, name, names);
  if (line.size() > kHistoryLimit / 2) return;
  if (LastTransfer(path) == PastTransfer{template_field, TrimRight(name), names}) return;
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
