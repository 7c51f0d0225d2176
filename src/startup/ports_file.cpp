#include "startup/ports_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "console/failure.h"
#include "console/text.h"
#include "os/dir_file.h"
#include "startup/config_file.h"

namespace quaymark {

namespace {

// What one line of the file says.
struct PortLine {
  enum class Kind { kSkipped, kPort, kBad } kind = Kind::kSkipped;
  int number = 0;
  std::string path;  // the system's bytes
};

PortLine BadLine() {
  PortLine line;
  line.kind = PortLine::Kind::kBad;
  return line;
}

bool IsBlankOrTab(char ch) { return ch == ' ' || ch == '\t'; }

std::string_view TrimBlanksAndTabs(std::string_view text) {
  while (!text.empty() && IsBlankOrTab(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlankOrTab(text.back())) text.remove_suffix(1);
  return text;
}

PortLine ReadPortLine(std::string_view line) {
  line = TrimBlanksAndTabs(line);
  if (line.empty() || line.front() == '#') return {};
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return BadLine();
  const std::string_view name = TrimBlanksAndTabs(line.substr(0, equals));
  const std::string_view path = TrimBlanksAndTabs(line.substr(equals + 1));
  if (name.size() != 4 || ToUpper(name.substr(0, 3)) != "COM") return BadLine();
  const auto number = PortNumber(name.substr(3));
  // A NUL cannot be part of a path; a relative one would be looked for in
  // whatever directory the protocol's command runs in.
  if (!number || !path.starts_with('/') || path.find('\0') != std::string_view::npos) return BadLine();
  return {PortLine::Kind::kPort, *number, std::string(path)};
}

// Calls `line` with each line of `source`, without its LF or CR LF, or
// with nothing for a line longer than kMaxPortsLine, whose rest is read
// past without being kept.
template <typename Line>
void ForEachLine(ByteSource& source, Line&& line) {
  std::string text;
  std::size_t length = 0;  // of the whole line so far
  bool pending = false;
  const auto end_line = [&] {
    if (text.ends_with('\r') && length <= kMaxPortsLine + 1) {
      text.pop_back();
      --length;
    }
    line(length <= kMaxPortsLine ? std::optional<std::string_view>(text) : std::nullopt);
    text.clear();
    length = 0;
    pending = false;
  };
  for (std::string_view ahead = source.Peek(); !ahead.empty(); ahead = source.Peek()) {
    const std::size_t end = ahead.find('\n');
    const std::string_view run = ahead.substr(0, end);
    text.append(run.substr(0, kMaxPortsLine + 1 - std::min(text.size(), kMaxPortsLine + 1)));
    length += run.size();
    pending = true;
    source.Take(end == std::string_view::npos ? ahead.size() : end + 1);
    if (end != std::string_view::npos) end_line();
  }
  if (pending) end_line();
}

}  // namespace

PortsConfig ParsePortsConfig(ByteSource& source, const SystemEncoding& encoding) {
  PortsConfig config;
  long number = 0;
  ForEachLine(source, [&](std::optional<std::string_view> text) {
    ++number;
    const PortLine line = text ? ReadPortLine(*text) : BadLine();
    std::optional<std::string> device;
    if (line.kind == PortLine::Kind::kPort) device = encoding.ToCp437(line.path);
    if (device) {
      config.devices[static_cast<std::size_t>(line.number - 1)] = *device;
    } else if (line.kind != PortLine::Kind::kSkipped && config.first_bad_line == 0) {
      config.first_bad_line = number;
    }
  });
  return config;
}

std::string BadPortsLineNote(long line) {
  return std::string(kPortsFileName) + " line " + std::to_string(line) + ": expected COMn=/dev/...";
}

void ReadPortsFile(Console& console, ProgramState& state) {
  const std::string path = state.ConfigDir + std::string(kPortsFileName);
  const std::string head = std::string(kPortsFileName) + ": ";
  // Looked at before it is opened: a link from here to a serial line must
  // not raise its DTR.
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    if (errno != ENOENT) state.menu.note = head + FileErrorText(errno);
    return;
  }
  const std::string not_regular = head + "not a regular file";
  if (!S_ISREG(status.st_mode)) {
    state.menu.note = not_regular;
    return;
  }
  // O_NONBLOCK: a FIFO put there meanwhile opens at once instead of
  // waiting for a writer, and is then refused.
  const int fd = OpenBehindLinks(path, O_RDONLY | O_NONBLOCK);
  if (fd < 0) {
    state.menu.note = head + FileErrorText(errno);
    return;
  }
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    state.menu.note = not_regular;
    return;
  }
  ConfigFile file(fd, [&console] { console.keys.CheckSignals(); });
  const SystemEncoding encoding(console.system.LocaleCodeset());
  try {
    const PortsConfig config = ParsePortsConfig(file, encoding);
    state.port_devices = config.devices;
    if (config.first_bad_line != 0) state.menu.note = BadPortsLineNote(config.first_bad_line);
  } catch (const Failure& failure) {
    // The file is optional: a read that fails leaves the default devices.
    state.menu.note = head + failure.Text();
  }
}

}  // namespace quaymark
