#include "transfer/transfer_log.h"

#include <algorithm>
#include <chrono>
#include <ctime>

#include "console/cp437.h"
#include "console/signal_name.h"
#include "console/text.h"
#include "transfer/locked_file.h"
#include "transfer/transfer_record.h"

namespace quaymark {

namespace {

constexpr const char* kLogName = "quaymark.log";

std::string Hex(unsigned value, int digits) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text(static_cast<std::size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i, value >>= 4) text[static_cast<std::size_t>(i)] = kDigits[value & 0xF];
  return text;
}

// One field: the characters as UTF-8, with what would break the line or
// act on a terminal that shows the log written as an escape.
std::string Field(std::u32string_view text) {
  std::string field;
  for (const char32_t ch : text) {
    std::string escape;
    if (ch == U'\\')
      escape = "\\\\";
    else if (ch == U'\t')
      escape = "\\t";
    else if (ch == U'\n')
      escape = "\\n";
    else if (ch == U'\r')
      escape = "\\r";
    else if (ch < 0x20 || ch == 0x7F)
      escape = "\\x" + Hex(ch, 2);
    else if (ch >= 0x80 && ch <= 0x9F)
      escape = "\\u" + Hex(ch, 4);
    else if (ch >= kUndecodedByte)
      escape = "\\x" + Hex(ch - kUndecodedByte, 2);
    if (escape.empty()) {
      AppendUtf8(field, ch);
    } else {
      field += escape;
    }
  }
  return field;
}

std::u32string Cp437Characters(std::string_view cp437) {
  std::u32string text;
  for (char byte : cp437) text.push_back(Cp437ToUnicode(static_cast<std::uint8_t>(byte)));
  return text;
}

std::string LocalTime(std::chrono::system_clock::time_point when) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[40];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
  return text;
}

std::string Seconds(std::chrono::steady_clock::duration taken) {
  const long long milliseconds =
      std::max<long long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(taken).count());
  const std::string fraction = std::to_string(1000 + milliseconds % 1000).substr(1);
  return std::to_string(milliseconds / 1000) + "." + fraction;
}

}  // namespace

std::string EndField(const CommandEnd& end) {
  switch (end.how) {
    case CommandEnd::Kind::kExit:
      return "exit " + std::to_string(end.number);
    case CommandEnd::Kind::kSignal:
      return "signal " + SignalName(end.number);
    case CommandEnd::Kind::kInterrupted:
      return "interrupted " + SignalName(end.number);
  }
  return {};
}

std::string LogLine(const TransferRecord& record, const SystemEncoding& encoding) {
  const bool receive = record.template_field == TemplateField::kDownloadCommand;
  std::vector<std::string> fields = {
      LocalTime(record.started.wall),
      receive ? "Receive" : "Send",
      Field(Cp437Characters(TrimRight(record.protocol))),
      Field(encoding.Decoded(record.directory)),
      Field(encoding.Decoded(record.command)),
      EndField(record.end),
      Seconds(record.ended.steady - record.started.steady),
  };
  for (const DirEntry& file : receive ? record.arrived : record.sent) {
    fields.push_back(Field(encoding.Decoded(file.name)));
    fields.push_back(std::to_string(file.size));
  }
  // After the pairs, so that a reader of the names and sizes is not misled.
  // Rounded by hand: llround alone would bring libm into the program.
  if (const auto rate = AverageRate(record))
    fields.push_back(std::to_string(static_cast<long long>(*rate + 0.5)) + " B/s");
  std::string line;
  for (const std::string& field : fields) line += (line.empty() ? "" : "\t") + field;
  return line + "\n";
}

std::string LogPath(const ProgramState& state) {
  if (state.ConfigDir.starts_with("/")) return state.ConfigDir + kLogName;
  const std::string start = state.StartPath.ends_with("/") ? state.StartPath : state.StartPath + "/";
  return start + state.ConfigDir + kLogName;
}

bool AppendToLog(const std::string& path, std::string_view line) {
  LockedFile log(path, LockedFile::Use::kAppend);
  return log.Append(line);
}

}  // namespace quaymark
