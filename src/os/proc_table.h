// The process table as Linux's /proc tells it. Only /proc is read: no
// process is opened or traced, and another user's descriptors, which
// /proc does not show, count as none.
#pragma once

#include "os/process_table.h"

namespace quaymark {

class ProcTable : public ProcessTable {
 public:
  pid_t Self() override;
  std::vector<pid_t> Processes() override;
  std::optional<ProcessStat> Stat(pid_t pid) override;
  // By /proc/PID/task/TID/children of each of its threads.
  std::optional<std::vector<pid_t>> Children(pid_t pid) override;
  std::string Comm(pid_t pid) override;
  // A pseudo-terminal's master (/dev/ptmx) is given as its slave, by the
  // "tty-index" of /proc/PID/fdinfo, with pty_master set.
  std::vector<HeldDevice> HeldDevices(pid_t pid) override;
  // Each descriptor's link, the status of what it names, and for a regular
  // file its fdinfo.
  std::optional<std::vector<OpenFile>> OpenFiles(pid_t pid) override;
  // By /proc/PID/maps, or /proc/PID/smaps for the resident bytes; the size
  // of a file by its path.
  std::optional<std::vector<MappedFile>> MappedFiles(pid_t pid, const std::set<std::string>& paths,
                                                     bool resident) override;
  std::optional<ProcessIo> Io(pid_t pid) override;
  std::vector<FileLock> Locks() override;
  bool Exists(pid_t pid) override;
  // Through a pid descriptor, or by the number where the kernel has none.
  std::unique_ptr<ProcessHold> Hold(const ProcessStat& seen) override;
};

}  // namespace quaymark
