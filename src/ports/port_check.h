// The check a transfer makes of its serial device before a command that
// names it (a template with "%d") runs. The device is never opened for it,
// since opening a serial line raises DTR and resets many boards: only its
// status, its lock files and the process table are looked at. It must
//
//   - exist (else "not found", or "no permission" when a directory on the
//     way may not be searched),
//   - be a character device,
//   - not be the system console, as /proc/consoles lists it, unless it is
//     the program's own terminal,
//   - be open to this user for reading and writing (the refusal tells
//     whether the device's group may use it, or only root, or only its
//     owner),
//   - and be held by no other program: neither a UUCP lock file LCK..NAME
//     in /run/lock or /var/lock whose process lives (one that ended, a
//     zombie too, is stale), nor a lock on the device's node that
//     /proc/locks lists, which every user may read, so that a program of
//     another user that locks it is seen, nor a process of this user with
//     the device open.
//
// A process that is this program or one of its ancestors does not count as
// another program: the shell the program runs in holds its own terminal,
// and a terminal program that starts this one for its transfers holds its
// line. Nor does one that holds the master side of a pseudo-terminal whose
// slave is the device: that is the line's far end (socat, a terminal
// emulator), not a rival reader.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/system_text.h"
#include "os/process_table.h"
#include "ports/port_refusal.h"
#include "state/program_state.h"

namespace quaymark {

// What stat(2) tells of a path.
struct DeviceStatus {
  bool character_device = false;
  dev_t device = 0;  // st_rdev of a character device
  // The node itself, which a lock on the device names: st_dev and st_ino.
  dev_t file_system = 0;
  ino_t inode = 0;
  uid_t owner = 0;
  gid_t group = 0;
  mode_t mode = 0;  // the permission bits
};

// What the check asks of the system; none of it opens the device.
class PortSystem {
 public:
  virtual ~PortSystem() = default;
  // stat(2) of `path`, links followed; nothing, with errno in `error`, when
  // it fails.
  virtual std::optional<DeviceStatus> Status(const std::string& path, int& error) = 0;
  // Whether this process may read and write `path`, by its effective ids.
  virtual bool MayReadAndWrite(const std::string& path) = 0;
  // The name of group `group`, or its number when it has none.
  virtual std::string GroupName(gid_t group) = 0;
  // `path` with every link followed, or nothing.
  virtual std::optional<std::string> RealPath(const std::string& path) = 0;
  // The first 4 KiB of the regular file `path` (a lock file,
  // /proc/consoles); nothing when there is none, it cannot be read, or its
  // last part is a link.
  virtual std::optional<std::string> ReadSmallFile(const std::string& path) = 0;
  // The processes, their descriptors and the locks of the system.
  virtual ProcessTable& Processes() = 0;
};

// Whether a template names the device ("%d", in either case), so that a
// transfer with it checks the port first.
bool UsesDevice(std::string_view template_text);

// The port to check: its name as the status line shows it ("COM2"), and
// its device in code page 437 (to be shown) and in the system's encoding.
struct PortToCheck {
  std::string name;
  std::string shown;
  std::string path;
};

// Nothing when the port may be used; else why not.
std::optional<PortRefusal> CheckPort(PortSystem& system, const SystemEncoding& encoding, const PortToCheck& port);

// CheckPort for the active port and its device.
std::optional<PortRefusal> CheckActivePort(PortSystem& system, const SystemEncoding& encoding,
                                           const ProgramState& state);

// The process number in the bytes of a UUCP lock file: ten ASCII digits
// and a line feed in the HDB form that serial programs write, or 4 bytes
// of a binary number in the older form; 0 when there is none.
pid_t LockFileOwner(std::string_view bytes);

// The devices that the text of /proc/consoles lists by their numbers
// ("ttyS0 -W- (EC p a) 4:64").
std::vector<dev_t> ConsoleDevices(std::string_view text);

}  // namespace quaymark
