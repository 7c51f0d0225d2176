#include "ports/port_check.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

#include "console/text.h"
#include "os/text_fields.h"
#include "ports/port_devices.h"

namespace quaymark {

namespace {

using Kind = PortRefusal::Kind;

constexpr std::string_view kLockDirs[] = {"/run/lock/", "/var/lock/"};
// However long a chain of parents /proc shows, the walk up it ends.
constexpr int kMaxAncestors = 4096;

// /dev/console is the system console by its number, whatever
// /proc/consoles lists.
dev_t ConsoleDevice() { return makedev(5, 1); }

std::string_view BaseName(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// This process and every process above it, up to the first /proc cannot
// tell of.
std::set<pid_t> SelfAndAncestors(ProcessTable& table) {
  std::set<pid_t> line;
  pid_t pid = table.Self();
  for (int step = 0; step < kMaxAncestors && pid > 0 && line.insert(pid).second; ++step) {
    const auto stat = table.Stat(pid);
    if (!stat) break;
    pid = stat->parent;
  }
  return line;
}

// Whether `pid` counts as a holder: another program's, and running.
bool Rival(ProcessTable& table, pid_t pid, const std::set<pid_t>& ours) {
  return pid > 0 && !ours.contains(pid) && Lives(table, pid);
}

// The live process of a lock file of the device, by the name it was given
// and by the name of the device its links lead to, as locking programs
// differ in which they use.
std::optional<pid_t> LockFileHolder(PortSystem& system, const PortToCheck& port, const std::set<pid_t>& ours) {
  std::vector<std::string> names = {std::string(BaseName(port.path))};
  if (const auto real = system.RealPath(port.path); real && BaseName(*real) != names.front())
    names.emplace_back(BaseName(*real));
  for (const std::string_view directory : kLockDirs) {
    for (const std::string& name : names) {
      const auto lock = system.ReadSmallFile(std::string(directory) + "LCK.." + name);
      if (!lock) continue;
      const pid_t pid = LockFileOwner(*lock);
      if (Rival(system.Processes(), pid, ours)) return pid;
    }
  }
  return std::nullopt;
}

// The process of a lock that /proc/locks lists on the device's node.
std::optional<pid_t> LockHolder(ProcessTable& table, const DeviceStatus& status, const std::set<pid_t>& ours) {
  for (const FileLock& lock : table.Locks()) {
    const bool a_lock = lock.kind == FileLock::Kind::kFlock || lock.kind == FileLock::Kind::kPosix ||
                        lock.kind == FileLock::Kind::kOpenFile;
    if (a_lock && lock.device == status.file_system && lock.inode == status.inode && Rival(table, lock.pid, ours))
      return lock.pid;
  }
  return std::nullopt;
}

// A process with the device open that is neither ours nor the line's far
// end.
std::optional<pid_t> OpenHolder(ProcessTable& table, dev_t device, const std::set<pid_t>& ours) {
  for (const pid_t pid : table.Processes()) {
    if (ours.contains(pid)) continue;
    bool slave = false, master = false;
    for (const HeldDevice& held : table.HeldDevices(pid)) {
      if (held.device != device) continue;
      (held.pty_master ? master : slave) = true;
    }
    if (slave && !master && Lives(table, pid)) return pid;
  }
  return std::nullopt;
}

bool IsSystemConsole(PortSystem& system, dev_t device) {
  if (device == ConsoleDevice()) return true;
  const std::vector<dev_t> consoles = ConsoleDevices(system.ReadSmallFile("/proc/consoles").value_or(""));
  return std::find(consoles.begin(), consoles.end(), device) != consoles.end();
}

// Why this user may not use the device: its group may, or no group may.
PortRefusal NoPermission(PortSystem& system, const SystemEncoding& encoding, const DeviceStatus& status,
                         PortRefusal refusal) {
  if ((status.mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP)) {
    refusal.kind = Kind::kGroupMayUse;
    refusal.group = encoding.Shown(system.GroupName(status.group));
  } else {
    refusal.kind = status.owner == 0 ? Kind::kOnlyRoot : Kind::kOnlyOwner;
  }
  return refusal;
}

}  // namespace

bool UsesDevice(std::string_view template_text) { return ToLower(template_text).find("%d") != std::string::npos; }

std::optional<PortRefusal> CheckPort(PortSystem& system, const SystemEncoding& encoding, const PortToCheck& port) {
  PortRefusal refusal;
  refusal.port = port.name;
  refusal.device = port.shown;
  const auto refused = [&](Kind kind) {
    refusal.kind = kind;
    return refusal;
  };
  int error = 0;
  const auto status = system.Status(port.path, error);
  // A directory on the way that may not be searched hides the device.
  if (!status) return refused(error == EACCES ? Kind::kHidden : Kind::kNotFound);
  if (!status->character_device) return refused(Kind::kNotADevice);

  ProcessTable& table = system.Processes();
  const std::set<pid_t> ours = SelfAndAncestors(table);
  if (IsSystemConsole(system, status->device)) {
    const auto self = table.Stat(table.Self());
    if (!self || self->terminal != status->device) return refused(Kind::kSystemConsole);
  }
  if (!system.MayReadAndWrite(port.path)) return NoPermission(system, encoding, *status, refusal);
  auto holder = LockFileHolder(system, port, ours);
  if (!holder) holder = LockHolder(table, *status, ours);
  if (!holder) holder = OpenHolder(table, status->device, ours);
  if (!holder) return std::nullopt;
  refusal.kind = Kind::kInUse;
  refusal.pid = *holder;
  const std::string name = table.Comm(*holder);
  refusal.program = name.empty() ? "" : encoding.Shown(name);
  return refusal;
}

std::optional<PortRefusal> CheckActivePort(PortSystem& system, const SystemEncoding& encoding,
                                           const ProgramState& state) {
  const std::string device = ActiveDevice(state);
  const PortToCheck port{"COM" + state.ActivePort, device, encoding.FromCp437(device).value_or(device)};
  return CheckPort(system, encoding, port);
}

pid_t LockFileOwner(std::string_view bytes) {
  const std::vector<std::string_view> words = Words(bytes);
  if (!words.empty()) {
    if (const auto pid = WholeNumber<pid_t>(words.front())) return *pid;
  }
  if (bytes.size() == sizeof(std::int32_t)) {
    std::int32_t pid = 0;
    std::memcpy(&pid, bytes.data(), sizeof pid);
    return pid;
  }
  return 0;
}

std::vector<dev_t> ConsoleDevices(std::string_view text) {
  std::vector<dev_t> devices;
  for (const std::string_view line : Lines(text)) {
    const std::vector<std::string_view> words = Words(line);
    if (words.empty()) continue;
    const std::string_view number = words.back();
    const std::size_t colon = number.find(':');
    if (colon == std::string_view::npos) continue;
    const auto major_number = WholeNumber<unsigned>(number.substr(0, colon));
    const auto minor_number = WholeNumber<unsigned>(number.substr(colon + 1));
    if (major_number && minor_number) devices.push_back(makedev(*major_number, *minor_number));
  }
  return devices;
}

}  // namespace quaymark
