/*
 * Takes what the tests need to know of other processes from the text files under /proc. The stat
 * parser feeds the checks for life, processor time and session state, while ProcFigure scans its
 * own file line by line. Nothing is kept between calls, so each answer is a fresh reading.
 */
#include "e2e/process_table.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace quaymark::e2e {

std::optional<ProcessStat> ReadProcessStat(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(file, line)) return std::nullopt;
  // The name may itself hold blanks and parentheses, so it runs from the first '(' to the last
  // ')': "12 (a) b) S 1" gives "a) b".
  const std::size_t open = line.find('('), close = line.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return std::nullopt;
  ProcessStat stat;
  stat.name = line.substr(open + 1, close - open - 1);
  // After the name: state (field 3), parent, group, session, ... utime (14), stime (15).
  std::istringstream fields(line.substr(close + 1));
  std::string skipped;
  if (!(fields >> stat.state >> stat.parent >> stat.group >> stat.session)) return std::nullopt;
  // Fields 3 to 6 are read above; dropping 7 to 13 leaves the stream at utime.
  for (int field = 7; field <= 13; ++field) fields >> skipped;
  if (!(fields >> stat.user_ticks >> stat.system_ticks)) return std::nullopt;
  return stat;
}

bool Alive(pid_t pid) {
  const std::optional<ProcessStat> stat = ReadProcessStat(pid);
  return stat && stat->state != 'Z';
}

long CpuTicks(pid_t pid) {
  const std::optional<ProcessStat> stat = ReadProcessStat(pid);
  return stat ? stat->user_ticks + stat->system_ticks : -1;
}

char StateInSession(pid_t leader, std::string_view name) {
  std::error_code error;
  // With the error code, a /proc that cannot be opened gives an empty loop and so 0, not an
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string pid = entry.path().filename().string();
    // Entries such as "self" or "meminfo" would make stol throw.
    if (pid.empty() || !std::isdigit(static_cast<unsigned char>(pid[0]))) continue;
    const std::optional<ProcessStat> stat = ReadProcessStat(static_cast<pid_t>(std::stol(pid)));
    if (stat && stat->name == name && stat->session == leader) return stat->state;
  }
  return 0;
}

bool RunsInSession(pid_t leader, std::string_view name) { return StateInSession(leader, name) != 0; }

std::optional<long long> ProcFigure(pid_t pid, const char* file, std::string_view name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
  // The number follows the prefix directly, so `name` includes the colon; stoll skips blanks and
  // stops at the unit: "VmHWM:  1234 kB" gives 1234.
  for (std::string line; std::getline(in, line);)
    if (line.starts_with(name)) return std::stoll(line.substr(name.size()));
  return std::nullopt;
}

}  // namespace quaymark::e2e
