// A PortSystem made of tables: devices by path, the lock directories and
// /proc/consoles by path, and a faked process table. It has no way to open
// anything, as the check needs none; it notes the paths asked about.
#pragma once

#include <sys/sysmacros.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "ports/port_check.h"
#include "support/fake_process_table.h"

namespace quaymark::testing {

// The file system of the fake's device nodes (devtmpfs, devpts).
inline const dev_t kDeviceFiles = makedev(0, 5);

class FakePortSystem : public PortSystem {
 public:
  // A running process with its parent, name, controlling terminal and the
  // character devices it holds.
  void AddProcess(pid_t pid, pid_t parent, const std::string& name, dev_t terminal = 0,
                  std::vector<HeldDevice> devices = {}) {
    processes.Add(pid, parent, name, 'S', terminal, std::move(devices));
  }
  // A character device at `path`, mode 0660 of root and `group`, that this
  // user may use; its node is the same for every path to one device.
  void AddDevice(const std::string& path, dev_t device, gid_t group = 20) {
    statuses[path] = {true, device, kDeviceFiles, NodeOf(device), 0, group, 0660};
    usable.insert(path);
  }
  // The inode of the node of `device`.
  static ino_t NodeOf(dev_t device) { return 1000 + 256 * major(device) + minor(device); }

  std::optional<DeviceStatus> Status(const std::string& path, int& error) override {
    asked.push_back(path);
    const auto status = statuses.find(path);
    if (status != statuses.end()) return status->second;
    error = errors.contains(path) ? errors[path] : ENOENT;
    return std::nullopt;
  }
  bool MayReadAndWrite(const std::string& path) override { return usable.contains(path); }
  std::string GroupName(gid_t group) override { return groups.contains(group) ? groups[group] : std::to_string(group); }
  std::optional<std::string> RealPath(const std::string& path) override {
    if (real_paths.contains(path)) return real_paths[path];
    if (statuses.contains(path)) return path;
    return std::nullopt;
  }
  std::optional<std::string> ReadSmallFile(const std::string& path) override {
    asked.push_back(path);
    if (!files.contains(path)) return std::nullopt;
    return files[path];
  }
  ProcessTable& Processes() override { return processes; }

  std::map<std::string, DeviceStatus> statuses;
  std::map<std::string, int> errors;  // errno of a path with no status; ENOENT when not given
  std::set<std::string> usable;
  std::map<gid_t, std::string> groups{{0, "root"}, {20, "dialout"}};
  std::map<std::string, std::string> real_paths;
  std::map<std::string, std::string> files;
  FakeProcessTable processes;
  std::vector<std::string> asked;
};

}  // namespace quaymark::testing
