#include "transfer/transfer_record.h"

#include <sys/wait.h>

#include <algorithm>
#include <chrono>

#include "console/signal_name.h"
#include "console/text.h"
#include "progress/progress_rows.h"
#include "progress/typed_names.h"
#include "screen/main_screen.h"
#include "screen/notice.h"

namespace quaymark {

namespace {

// 50000 as "50,000".
std::string Grouped(std::uint64_t number) {
  const std::string digits = std::to_string(number);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped.push_back(',');
    grouped.push_back(digits[i]);
  }
  return grouped;
}

// Seconds to a tenth, rounded: "2.1".
std::string Tenths(std::chrono::steady_clock::duration taken) {
  const long long milliseconds =
      std::max<long long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(taken).count());
  const long long tenths = (milliseconds + 50) / 100;
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

std::string EndWords(const CommandEnd& end) {
  switch (end.how) {
    case CommandEnd::Kind::kExit:
      return "exit " + std::to_string(end.number);
    case CommandEnd::Kind::kSignal:
      return "stopped by " + SignalName(end.number);
    case CommandEnd::Kind::kInterrupted:
      return "interrupted by " + SignalName(end.number);
  }
  return {};
}

}  // namespace

CommandEnd EndOfCommand(int wait_status) {
  if (WIFSIGNALED(wait_status)) return {CommandEnd::Kind::kSignal, WTERMSIG(wait_status)};
  return {CommandEnd::Kind::kExit, WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 0};
}

std::vector<DirEntry> ArrivedFiles(System& system, const std::string& directory, std::int64_t since) {
  DirFilter filter;
  filter.keep = [since](const DirEntry& entry) { return entry.regular && entry.changed_ns >= since; };
  std::vector<DirEntry> arrived = system.ListDir(directory, filter).value_or(std::vector<DirEntry>{});
  std::sort(arrived.begin(), arrived.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return arrived;
}

std::string FailureWords(const CommandEnd& end) {
  if (end.how == CommandEnd::Kind::kSignal)
    return "Protocol program was stopped by signal " + SignalName(end.number) + ".";
  if (end.how != CommandEnd::Kind::kExit || end.number == 0) return {};
  std::string words = "Protocol program ended with exit status " + std::to_string(end.number);
  if (end.number == 126) words += " (not executable)";
  if (end.number == 127) words += " (not found)";
  return words + ".";
}

std::string FailureNotice(const CommandEnd& end) {
  const std::string words = FailureWords(end);
  return words.empty() ? words : words + std::string(kPressAKey);
}

std::string ResultLine(const TransferRecord& record, const SystemEncoding& encoding) {
  const bool receive = record.template_field == TemplateField::kDownloadCommand;
  std::string line = std::string(receive ? "Receive " : "Send ") + TrimRight(record.protocol) + ": " +
                     EndWords(record.end) + ", " + Tenths(record.ended.steady - record.started.steady) + " s";
  const std::vector<DirEntry>& files = receive ? record.arrived : record.sent;
  if (files.empty()) return line + (receive ? "; nothing arrived." : ".");
  line += receive ? "; arrived " : "; sent ";
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (i > 0) line += ", ";
    line += encoding.Shown(files[i].name) + " ";
    if (!receive && record.short_of && i + 1 == files.size()) {
      line += BytesOfText(static_cast<std::int64_t>(files[i].size), static_cast<std::int64_t>(*record.short_of));
    } else {
      line += Grouped(files[i].size) + " B";
    }
    // Past the row the rest would not show.
    if (line.size() > kNoteWidth) return line + ".";
  }
  if (const auto rate = AverageRate(record)) line += " at " + RateText(*rate);
  return line + ".";
}

std::optional<double> AverageRate(const TransferRecord& record) {
  if (!record.measured) return std::nullopt;
  const double seconds = std::chrono::duration<double>(record.ended.steady - record.started.steady).count();
  if (seconds <= 0) return std::nullopt;
  std::uint64_t bytes = 0;
  const bool receive = record.template_field == TemplateField::kDownloadCommand;
  for (const DirEntry& file : receive ? record.arrived : record.sent) bytes += file.size;
  return static_cast<double>(bytes) / seconds;
}

void StopShortAt(TransferRecord& record, const std::string& stopped_in, std::int64_t done) {
  for (std::size_t i = 0; i < record.sent.size(); ++i) {
    // Its path as the batch of the send named it.
    const std::vector<BatchFile> real = BatchOfWords({record.sent[i]}, record.directory);
    if (real.empty() || real.front().path != stopped_in) continue;
    DirEntry& file = record.sent[i];
    if (done < 0 || static_cast<std::uint64_t>(done) >= file.size) return;
    record.short_of = file.size;
    file.size = static_cast<std::uint64_t>(done);
    record.sent.resize(i + 1);
    return;
  }
}

std::vector<DirEntry> SentFiles(System& system, const std::string& file_words) {
  std::vector<DirEntry> sent = system.ExpandWords(file_words).value_or(std::vector<DirEntry>{});
  std::erase_if(sent, [](const DirEntry& entry) { return !entry.regular; });
  return sent;
}

std::string NotLogged(std::string result_line) {
  constexpr std::string_view kNotLogged = "; not logged.", kLineCut = "...";
  if (result_line.ends_with('.')) result_line.pop_back();
  // Past the note row these words would be cut off: the line gives way
  // before them instead.
  if (result_line.size() + kNotLogged.size() > kNoteWidth) {
    result_line.resize(kNoteWidth - kNotLogged.size() - kLineCut.size());
    result_line += kLineCut;
  }
  return result_line + std::string(kNotLogged);
}

}  // namespace quaymark
