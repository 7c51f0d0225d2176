// What the tests read of other processes in /proc: a process's stat line
// (its name, state, parent, group, session and processor time), the
// processes of a session, and the figures of /proc/PID/status and io.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace quaymark::e2e {

// The fields of /proc/PID/stat the tests use.
struct ProcessStat {
  std::string name;  // between the parentheses, which it may contain
  char state = 0;    // 'R', 'S', 'T' for stopped, 'Z' for ended and not reaped
  pid_t parent = 0, group = 0, session = 0;
  long user_ticks = 0, system_ticks = 0;  // processor time in clock ticks
};

// Process `pid`'s stat line, or nothing when there is no such process.
std::optional<ProcessStat> ReadProcessStat(pid_t pid);

// Whether process `pid` still runs (a zombie has ended).
bool Alive(pid_t pid);

// User and system time process `pid` has used, in clock ticks; -1 when
// there is no such process.
long CpuTicks(pid_t pid);

// The state letter of the process named `name` in the session `leader`
// leads ('T' for stopped), or 0 when there is none.
char StateInSession(pid_t leader, std::string_view name);

// Whether a process named `name` runs in the session that `leader` leads.
bool RunsInSession(pid_t leader, std::string_view name);

// A figure of /proc/PID/status or /proc/PID/io ("VmHWM:", "rchar:"), as a
// number (kilobytes, bytes); nothing when it cannot be read.
std::optional<long long> ProcFigure(pid_t pid, const char* file, std::string_view name);

}  // namespace quaymark::e2e
