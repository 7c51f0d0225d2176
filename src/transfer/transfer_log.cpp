#include "transfer/transfer_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <map>

#include "console/cp437.h"
#include "console/signal_name.h"
#include "console/text.h"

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
    if (ch == U'\\') escape = "\\\\";
    else if (ch == U'\t') escape = "\\t";
    else if (ch == U'\n') escape = "\\n";
    else if (ch == U'\r') escape = "\\r";
    else if (ch < 0x20 || ch == 0x7F) escape = "\\x" + Hex(ch, 2);
    else if (ch >= 0x80 && ch <= 0x9F) escape = "\\u" + Hex(ch, 4);
    else if (ch >= kUndecodedByte) escape = "\\x" + Hex(ch - kUndecodedByte, 2);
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

std::string EndOfCommand(int wait_status) {
  if (WIFSIGNALED(wait_status)) return "signal " + SignalName(WTERMSIG(wait_status));
  return "exit " + std::to_string(WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 0);
}

std::string EndByInterruption(int signal_number) { return "interrupted " + SignalName(signal_number); }

std::vector<DirEntry> ChangedFiles(const std::optional<std::vector<DirEntry>>& before,
                                   const std::optional<std::vector<DirEntry>>& after) {
  std::vector<DirEntry> changed;
  if (!before || !after) return changed;
  std::map<std::string, const DirEntry*> earlier;
  for (const DirEntry& entry : *before) earlier[entry.name] = &entry;
  for (const DirEntry& entry : *after) {
    if (!entry.regular) continue;
    const auto it = earlier.find(entry.name);
    const bool same = it != earlier.end() && it->second->regular && it->second->size == entry.size &&
                      it->second->modified_ns == entry.modified_ns && it->second->inode == entry.inode;
    if (!same) changed.push_back(entry);
  }
  std::sort(changed.begin(), changed.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return changed;
}

std::string LogLine(const TransferEntry& entry, const SystemEncoding& encoding) {
  const bool receive = entry.template_field == TemplateField::kDownloadCommand;
  std::vector<std::string> fields = {
      LocalTime(entry.started.wall),
      receive ? "Receive" : "Send",
      Field(Cp437Characters(TrimRight(entry.protocol))),
      Field(encoding.Decoded(entry.directory)),
      Field(encoding.Decoded(entry.command)),
      entry.end,
      Seconds(entry.ended.steady - entry.started.steady),
  };
  for (const DirEntry& file : entry.files) {
    fields.push_back(Field(encoding.Decoded(file.name)));
    fields.push_back(std::to_string(file.size));
  }
  std::string line;
  for (const std::string& field : fields) line += (line.empty() ? "" : "\t") + field;
  return line + "\n";
}

std::string LogPath(const ProgramState& state) {
  if (state.ConfigDir.starts_with("/")) return state.ConfigDir + kLogName;
  const std::string start = state.StartPath.ends_with("/") ? state.StartPath : state.StartPath + "/";
  return start + state.ConfigDir + kLogName;
}

void AppendToLog(const std::string& path, std::string_view line) {
  if (path.find('\0') != std::string::npos) return;
  // Without waiting: a FIFO in the log's place must not hold the transfer.
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600);
  if (fd < 0) return;
  struct stat status {};
  if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
    // One write, so that the line stands whole beside those of another
    // program appending at the same time.
    [[maybe_unused]] const ssize_t written = write(fd, line.data(), line.size());
  }
  close(fd);
}

}  // namespace quaymark
