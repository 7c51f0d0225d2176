// The port check's questions answered by Linux: stat(2), access(2), the
// group database, the lock files and the process table of /proc. Nothing
// here opens a device: descriptors are looked at through /proc/PID/fd with
// stat(2), and a lock file is opened only once it is known to be a regular
// file.
#pragma once

#include "os/proc_table.h"
#include "ports/port_check.h"

namespace quaymark {

class LinuxPortSystem : public PortSystem {
 public:
  std::optional<DeviceStatus> Status(const std::string& path, int& error) override;
  bool MayReadAndWrite(const std::string& path) override;
  std::string GroupName(gid_t group) override;
  std::optional<std::string> RealPath(const std::string& path) override;
  std::optional<std::string> ReadSmallFile(const std::string& path) override;
  ProcessTable& Processes() override { return processes_; }

 private:
  ProcTable processes_;
};

}  // namespace quaymark
