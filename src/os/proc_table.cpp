#include "os/proc_table.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <set>

#include "os/dir_file.h"
#include "os/fd_io.h"

namespace quaymark {

namespace {

// /proc/locks of a busy system and a children list are the longest texts
// read; beyond this a text is taken as far as it goes.
constexpr std::size_t kLongestProcText = 4 << 20;
// The multiplexer /dev/ptmx, whose descriptors are masters, and the major
// number of the slaves /dev/pts/N, whose minor number is N.
constexpr unsigned kPtmxMajor = 5, kPtmxMinor = 2, kPtySlaveMajor = 136;

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};
using Dir = std::unique_ptr<DIR, DirCloser>;

std::string ProcessPath(pid_t pid) { return "/proc/" + std::to_string(pid); }

// The text of the /proc file `path`, or nothing (with errno) when it
// cannot be opened or read. /proc gives no size beforehand: it is read
// until its end.
std::optional<std::string> ReadProcFile(const std::string& path) {
  const int fd = RetryOnInterrupt([&] { return ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC); });
  if (fd < 0) return std::nullopt;
  std::string text;
  std::size_t got = 0;
  ssize_t part = 0;
  do {
    text.resize(std::min(std::max<std::size_t>(2 * text.size(), 4096), kLongestProcText));
    part = ReadFull(fd, text.data() + got, text.size() - got);
    if (part > 0) got += static_cast<std::size_t>(part);
  } while (part > 0 && got == text.size() && text.size() < kLongestProcText);
  const int error = errno;
  ::close(fd);
  if (part < 0) {
    errno = error;
    return std::nullopt;
  }
  text.resize(got);
  return text;
}

// The names in directory `path` that are numbers: processes in /proc,
// descriptors in /proc/PID/fd, threads in /proc/PID/task; nothing when it
// cannot be read.
std::optional<std::vector<long>> ReadableNumberedNames(const std::string& path) {
  const Dir dir(::opendir(path.c_str()));
  if (!dir) return std::nullopt;
  std::vector<long> numbers;
  while (const dirent* entry = ::readdir(dir.get())) {
    char* end = nullptr;
    const long number = std::strtol(entry->d_name, &end, 10);
    if (end != entry->d_name && *end == '\0' && number >= 0) numbers.push_back(number);
  }
  return numbers;
}

// The same, none when it cannot be read.
std::vector<long> NumberedNames(const std::string& path) {
  return ReadableNumberedNames(path).value_or(std::vector<long>{});
}

// The slave index of the master descriptor `fd` of process `process`, or -1.
long SlaveIndex(const std::string& process, long fd) {
  const auto info = ReadProcFile(process + "/fdinfo/" + std::to_string(fd));
  if (!info) return -1;
  constexpr std::string_view kField = "tty-index:";
  const std::size_t at = info->find(kField);
  if (at == std::string::npos) return -1;
  char* end = nullptr;
  const long index = std::strtol(info->c_str() + at + kField.size(), &end, 10);
  return end == info->c_str() + at + kField.size() ? -1 : index;
}

// Through syscall(): the wrappers of glibc 2.36 lack C linkage for C++.
class PidDescriptorHold : public ProcessHold {
 public:
  explicit PidDescriptorHold(int fd) : fd_(fd) {}
  ~PidDescriptorHold() override { ::close(fd_); }
  PidDescriptorHold(const PidDescriptorHold&) = delete;
  PidDescriptorHold& operator=(const PidDescriptorHold&) = delete;
  void Signal(int signal_number) override { ::syscall(SYS_pidfd_send_signal, fd_, signal_number, nullptr, 0); }

 private:
  int fd_;
};

class NumberHold : public ProcessHold {
 public:
  explicit NumberHold(pid_t pid) : pid_(pid) {}
  void Signal(int signal_number) override { ::kill(pid_, signal_number); }

 private:
  pid_t pid_;
};

}  // namespace

pid_t ProcTable::Self() { return ::getpid(); }

std::vector<pid_t> ProcTable::Processes() {
  std::vector<pid_t> processes;
  for (const long number : NumberedNames("/proc")) processes.push_back(static_cast<pid_t>(number));
  return processes;
}

std::optional<ProcessStat> ProcTable::Stat(pid_t pid) {
  const auto text = ReadProcFile(ProcessPath(pid) + "/stat");
  if (!text) return std::nullopt;
  return ParseProcessStat(*text);
}

std::optional<std::vector<pid_t>> ProcTable::Children(pid_t pid) {
  const std::string tasks = ProcessPath(pid) + "/task";
  const std::vector<long> threads = NumberedNames(tasks);
  if (threads.empty()) return std::nullopt;
  std::vector<pid_t> children;
  for (const long thread : threads) {
    const auto list = ReadProcFile(tasks + "/" + std::to_string(thread) + "/children");
    if (!list) {
      // A kernel without the lists has none for any thread; a thread that
      // ended meanwhile has none either.
      if (thread == threads.front()) return std::nullopt;
      continue;
    }
    const char* at = list->c_str();
    for (char* end = nullptr;; at = end) {
      const long child = std::strtol(at, &end, 10);
      if (end == at) break;
      children.push_back(static_cast<pid_t>(child));
    }
  }
  return children;
}

std::string ProcTable::Comm(pid_t pid) {
  std::string name = ReadProcFile(ProcessPath(pid) + "/comm").value_or("");
  if (name.ends_with('\n')) name.pop_back();
  return name;
}

std::vector<HeldDevice> ProcTable::HeldDevices(pid_t pid) {
  const std::string process = ProcessPath(pid);
  std::vector<HeldDevice> held;
  for (const long fd : NumberedNames(process + "/fd")) {
    // stat(2) follows the descriptor's link to what it holds, without
    // opening it again.
    struct stat status {};
    if (::stat((process + "/fd/" + std::to_string(fd)).c_str(), &status) != 0 || !S_ISCHR(status.st_mode)) continue;
    if (major(status.st_rdev) == kPtmxMajor && minor(status.st_rdev) == kPtmxMinor) {
      const long index = SlaveIndex(process, fd);
      if (index >= 0) held.push_back({makedev(kPtySlaveMajor, static_cast<unsigned>(index)), true});
      continue;
    }
    held.push_back({status.st_rdev, false});
  }
  return held;
}

std::optional<std::vector<OpenFile>> ProcTable::OpenFiles(pid_t pid) {
  const std::string process = ProcessPath(pid);
  const auto descriptors = ReadableNumberedNames(process + "/fd");
  if (!descriptors) return std::nullopt;
  std::vector<OpenFile> files;
  for (const long fd : *descriptors) {
    const std::string link = process + "/fd/" + std::to_string(fd);
    // A descriptor closed meanwhile is left out.
    auto path = LinkText(link);
    struct stat status {};
    if (!path || ::stat(link.c_str(), &status) != 0) continue;
    OpenFile file{.fd = static_cast<int>(fd), .path = std::move(*path), .regular = S_ISREG(status.st_mode)};
    if (S_ISCHR(status.st_mode)) file.device = status.st_rdev;
    if (file.regular) {
      const auto text = ReadProcFile(process + "/fdinfo/" + std::to_string(fd));
      const auto info = text ? ParseDescriptorInfo(*text) : std::nullopt;
      if (!info) continue;
      file.size = status.st_size;
      file.position = info->position;
      const int access = info->flags & O_ACCMODE;
      file.reads = access == O_RDONLY || access == O_RDWR;
      file.writes = access == O_WRONLY || access == O_RDWR;
    }
    files.push_back(std::move(file));
  }
  return files;
}

std::optional<std::vector<MappedFile>> ProcTable::MappedFiles(pid_t pid, const std::set<std::string>& paths,
                                                              bool resident) {
  const std::string process = ProcessPath(pid);
  const auto text = ReadProcFile(process + "/maps");
  if (!text) return std::nullopt;
  std::vector<MappedFile> mapped = ParseMappedFiles(*text);
  std::set<std::string> run;
  for (const MappedFile& file : mapped) {
    if (file.executable) run.insert(file.path);
  }
  std::erase_if(mapped, [&](const MappedFile& file) { return !paths.contains(file.path) || run.contains(file.path); });
  for (MappedFile& file : mapped) {
    struct stat status {};
    if (::stat(file.path.c_str(), &status) == 0 && status.st_dev == file.device && status.st_ino == file.inode &&
        S_ISREG(status.st_mode)) {
      file.size = status.st_size;
    }
  }
  if (!resident || mapped.empty()) return mapped;
  // One entry of 8 bytes a page, bit 63 set where the page is present;
  // the owner of a process may read that bit, if not where the page is.
  const int fd = RetryOnInterrupt([&] { return ::open((process + "/pagemap").c_str(), O_RDONLY | O_CLOEXEC); });
  if (fd < 0) return std::nullopt;
  const auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  std::vector<std::uint64_t> entries;
  bool read_all = true;
  for (MappedFile& file : mapped) {
    entries.resize((file.end - file.start) / page);
    const std::size_t bytes = entries.size() * sizeof entries[0];
    if (ReadFullAt(fd, entries.data(), bytes, static_cast<std::int64_t>(file.start / page * sizeof entries[0])) !=
        static_cast<ssize_t>(bytes)) {
      read_all = false;
      break;
    }
    const auto present = std::count_if(entries.begin(), entries.end(), [](std::uint64_t e) { return e >> 63 != 0; });
    file.resident = static_cast<std::int64_t>(static_cast<std::uint64_t>(present) * page);
  }
  ::close(fd);
  if (!read_all) return std::nullopt;
  return mapped;
}

std::optional<ProcessIo> ProcTable::Io(pid_t pid) {
  const auto text = ReadProcFile(ProcessPath(pid) + "/io");
  if (!text) return std::nullopt;
  return ParseProcessIo(*text);
}

std::vector<FileLock> ProcTable::Locks() { return ParseFileLocks(ReadProcFile("/proc/locks").value_or("")); }

bool ProcTable::Exists(pid_t pid) {
  // Not 0 or below, which kill(2) takes for groups of processes.
  return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

std::unique_ptr<ProcessHold> ProcTable::Hold(const ProcessStat& seen) {
  if (seen.pid <= 0) return nullptr;
  const int fd = static_cast<int>(::syscall(SYS_pidfd_open, seen.pid, 0));
  const bool no_descriptors = fd < 0 && errno == ENOSYS;
  // Looked at once it is held: a number given to another process since it
  // was seen shows another start time.
  const auto now = Stat(seen.pid);
  if ((fd >= 0 || no_descriptors) && now && now->started == seen.started) {
    if (fd >= 0) return std::make_unique<PidDescriptorHold>(fd);
    return std::make_unique<NumberHold>(seen.pid);
  }
  if (fd >= 0) ::close(fd);
  return nullptr;
}

}  // namespace quaymark
