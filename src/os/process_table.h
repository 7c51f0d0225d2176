// The process table: what /proc tells of processes, asked in one place.
// A process is seen through its stat line (its name, state, parent,
// session, controlling terminal and start time), its children, the
// character devices it holds open, its name, and, where its owner may look
// (the files of another user's or a set-id process are hidden), the files
// it has open and mapped and the bytes it read and wrote; /proc/locks tells
// which process holds a lock on which file. The readers of those texts are pure
// functions here; `ProcessTable` is the seam that the Linux table
// (proc_table.h) answers from /proc and the tests fake.
//
// A process number alone may be given to another program at any moment:
// a process is signalled only through a hold taken while it is still the
// process that was seen, by its start time.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quaymark {

// One process as its /proc/PID/stat line tells it.
struct ProcessStat {
  pid_t pid = 0;
  std::string comm;  // as the kernel gives it, at most 15 bytes; may hold ") " and blanks
  char state = '?';  // R, S, D, T, t, Z, X, ...
  pid_t parent = 0;
  pid_t group = 0;
  pid_t session = 0;
  dev_t terminal = 0;              // the controlling terminal; 0 for none
  unsigned long long cpu = 0;      // user and system time, in clock ticks
  unsigned long long started = 0;  // clock ticks after boot; not shared by a later process of the number
  bool operator==(const ProcessStat&) const = default;
};

// The stat line `text`, or nothing when it is not one. The name is what
// lies between the first "(" and the last ")".
std::optional<ProcessStat> ParseProcessStat(std::string_view text);

// Whether the process has ended, though its parent has not yet reaped it.
bool Ended(const ProcessStat& stat);

// One character device a process holds open.
struct HeldDevice {
  dev_t device = 0;
  // Held as the master side of the pseudo-terminal whose slave is `device`.
  bool pty_master = false;
  bool operator==(const HeldDevice&) const = default;
};

// One lock that /proc/locks lists as held (not one that waits for it).
struct FileLock {
  enum class Kind { kFlock, kPosix, kOpenFile, kLease, kOther };
  Kind kind = Kind::kOther;
  pid_t pid = 0;     // -1 for a lock of an open file (OFD), which names no process
  dev_t device = 0;  // the file system of the file, st_dev
  ino_t inode = 0;
  bool operator==(const FileLock&) const = default;
};

// The held locks that the text of /proc/locks lists; lines it cannot read
// are skipped.
std::vector<FileLock> ParseFileLocks(std::string_view text);

// What /proc/PID/fdinfo/N tells of a descriptor.
struct DescriptorInfo {
  std::int64_t position = 0;  // "pos:"
  int flags = 0;              // "flags:", the open(2) flags, written in octal
  bool operator==(const DescriptorInfo&) const = default;
};

// The fdinfo text `text`, or nothing when it lacks a position or flags.
std::optional<DescriptorInfo> ParseDescriptorInfo(std::string_view text);

// One descriptor of a process, by what its /proc/PID/fd link names.
struct OpenFile {
  int fd = -1;
  std::string path;
  bool regular = false;
  // Of a character device: its number (st_rdev).
  dev_t device = 0;
  // Of a regular file only: its size, the descriptor's position, and
  // whether it was opened to read, to write or both.
  std::int64_t size = 0;
  std::int64_t position = 0;
  bool reads = false;
  bool writes = false;
  bool operator==(const OpenFile&) const = default;
};

// One mapping of a file into a process's memory, as /proc/PID/maps and
// /proc/PID/smaps tell it.
struct MappedFile {
  std::string path;
  dev_t device = 0;  // the file's st_dev and st_ino
  ino_t inode = 0;
  std::uint64_t start = 0;  // the addresses it spans, end excluded
  std::uint64_t end = 0;
  std::int64_t offset = 0;  // in the file, of its first byte
  bool shared = false;      // MAP_SHARED
  bool executable = false;
  // Bytes of it in the process's memory (its pages present); 0 where they
  // were not asked for.
  std::int64_t resident = 0;
  // The file's size, where its path still names the file mapped; only of
  // a file mapped as data, not of one the process runs (its program, its
  // libraries).
  std::optional<std::int64_t> size;
  bool operator==(const MappedFile&) const = default;
};

// The file mappings in the text of /proc/PID/smaps, or of /proc/PID/maps
// (which has no "Rss:"); anonymous ones are left out, and lines it cannot
// read are skipped.
std::vector<MappedFile> ParseMappedFiles(std::string_view text);

// What /proc/PID/io counts: the bytes a process passed to read(2) and
// write(2) and their kin, whatever they were on (a line, a pipe, a file).
struct ProcessIo {
  std::int64_t read_chars = 0;     // "rchar:"
  std::int64_t written_chars = 0;  // "wchar:"
  bool operator==(const ProcessIo&) const = default;
};

// The io text `text`, or nothing when it lacks either count.
std::optional<ProcessIo> ParseProcessIo(std::string_view text);

// A process held so that a signal reaches it and no other.
class ProcessHold {
 public:
  virtual ~ProcessHold() = default;
  // Sends `signal_number` to the process held.
  virtual void Signal(int signal_number) = 0;
};

class ProcessTable {
 public:
  virtual ~ProcessTable() = default;
  // This process.
  virtual pid_t Self() = 0;
  // The processes /proc lists.
  virtual std::vector<pid_t> Processes() = 0;
  // Process `pid`'s stat, or nothing when /proc does not show it.
  virtual std::optional<ProcessStat> Stat(pid_t pid) = 0;
  // The children of process `pid` by its children lists; nothing when the
  // kernel keeps none or they cannot be read.
  virtual std::optional<std::vector<pid_t>> Children(pid_t pid) = 0;
  // The name of process `pid` (/proc/PID/comm, without its line feed);
  // empty when it cannot be read.
  virtual std::string Comm(pid_t pid) = 0;
  // The character devices process `pid` has open; none when its
  // descriptors cannot be read (another user's process).
  virtual std::vector<HeldDevice> HeldDevices(pid_t pid) = 0;
  // The descriptors of process `pid`, or nothing when they cannot be read.
  virtual std::optional<std::vector<OpenFile>> OpenFiles(pid_t pid) = 0;
  // The mappings process `pid` has of the files `paths`, or nothing when
  // they cannot be read; with `resident`, the bytes of each in its memory
  // too, which costs a look at each of their pages.
  virtual std::optional<std::vector<MappedFile>> MappedFiles(pid_t pid, const std::set<std::string>& paths,
                                                             bool resident) = 0;
  // The bytes process `pid` read and wrote, or nothing when they cannot be
  // read.
  virtual std::optional<ProcessIo> Io(pid_t pid) = 0;
  // The held locks of the system; none when they cannot be read.
  virtual std::vector<FileLock> Locks() = 0;
  // Whether process `pid` exists, whoever runs it, even where /proc hides
  // it (hidepid); an ended one not yet reaped exists too.
  virtual bool Exists(pid_t pid) = 0;
  // A hold of the process `seen` shows, or none when it is gone or its
  // number now names another process.
  virtual std::unique_ptr<ProcessHold> Hold(const ProcessStat& seen) = 0;
};

// Whether process `pid` runs: it exists and has not ended.
bool Lives(ProcessTable& table, pid_t pid);

// Every process below `root` as the table shows it now, parents before
// their children: by the children lists where the kernel keeps them, else
// by one scan of all processes. Where `hidden` is given, it receives the
// processes a children list names that exist but that /proc does not show
// (hidepid, a set-id child); their children are not looked for.
std::vector<ProcessStat> Descendants(ProcessTable& table, pid_t root, std::vector<pid_t>* hidden = nullptr);

// Sends `signal_number` and then SIGCONT to every process below `root`, so
// that a stopped one acts on it; each is held first, so that none is
// missed or hit by mistake while the others are signalled. How many were.
std::size_t SignalDescendants(ProcessTable& table, pid_t root, int signal_number);

}  // namespace quaymark
