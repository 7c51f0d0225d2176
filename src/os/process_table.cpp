/*
 * Turns the texts of /proc into plain structs, and finds and signals process trees through the
 * ProcessTable interface. The parsers keep no state between calls; a line or text that lacks a
 * required number is dropped and not filled with defaults. The tree functions ask the table anew
 * at each step, so a process may end between two answers and a missing stat is an ordinary case.
 * SignalDescendants turns the stats that Descendants found into holds and signals through those
 * alone.
 */
#include "os/process_table.h"

#include <signal.h>
#include <sys/sysmacros.h>

#include <map>
#include <set>

#include "os/text_fields.h"

namespace quaymark {

namespace {

// The kernel's encoding of a device number in a stat line: minor bits 0-7
// and 20-31, major bits 8-19.
dev_t TerminalDevice(unsigned long long number) {
  // The high minor bits move down by 12 to sit above the low eight: 0x10882c gives major 0x88
  // (136) and minor 0x100 | 0x2c, which is 300.
  return makedev(static_cast<unsigned>((number >> 8) & 0xfff),
                 static_cast<unsigned>((number & 0xff) | ((number >> 12) & 0xfff00)));
}

FileLock::Kind LockKind(std::string_view word) {
  if (word == "FLOCK") return FileLock::Kind::kFlock;
  if (word == "POSIX") return FileLock::Kind::kPosix;
  if (word == "OFDLCK") return FileLock::Kind::kOpenFile;
  if (word == "LEASE") return FileLock::Kind::kLease;
  // A lock of an unknown kind is still listed, with its process and file.
  return FileLock::Kind::kOther;
}

// "MAJOR:MINOR:INODE", the numbers of the device in hexadecimal.
bool ParseLockedFile(std::string_view text, FileLock& lock) {
  const std::size_t first = text.find(':');
  // A missing first colon is passed on as npos, so the one check below covers both.
  const std::size_t second = first == std::string_view::npos ? first : text.find(':', first + 1);
  if (second == std::string_view::npos) return false;
  const auto major_number = WholeNumber<unsigned>(text.substr(0, first), 16);
  const auto minor_number = WholeNumber<unsigned>(text.substr(first + 1, second - first - 1), 16);
  // Unlike the device numbers, the inode is not read as hexadecimal: "00:1e:5" is major 0, minor
  // 30, inode 5.
  const auto inode = WholeNumber<ino_t>(text.substr(second + 1));
  if (!major_number || !minor_number || !inode) return false;
  lock.device = makedev(*major_number, *minor_number);
  lock.inode = *inode;
  return true;
}

}  // namespace

std::optional<DescriptorInfo> ParseDescriptorInfo(std::string_view text) {
  std::optional<std::int64_t> position;
  std::optional<int> flags;
  for (const std::string_view line : Lines(text)) {
    const std::vector<std::string_view> words = Words(line);
    // Other lines of fdinfo may have any shape; only a name with one value is of use here.
    if (words.size() != 2) continue;
    if (words[0] == "pos:") position = WholeNumber<std::int64_t>(words[1]);
    if (words[0] == "flags:") flags = WholeNumber<int>(words[1], 8);
  }
  if (!position || !flags) return std::nullopt;
  return DescriptorInfo{*position, *flags};
}

std::vector<MappedFile> ParseMappedFiles(std::string_view text) {
  std::vector<MappedFile> mapped;
  // Whether the last heading line was of a file, so that its "Rss:" counts.
  bool in_file = false;
  for (const std::string_view line : Lines(text)) {
    const std::vector<std::string_view> words = Words(line);
    if (words.empty()) continue;
    // In smaps the lines below a heading begin with a name and a colon, while a heading begins
    // with an address range, so this tells them apart.
    if (words[0].ends_with(':')) {
      if (in_file && words[0] == "Rss:" && words.size() >= 2) {
        const auto kilobytes = WholeNumber<std::int64_t>(words[1]);
        // in_file is set only after a push, so back() exists and is the mapping this line belongs
        // to. "Rss: 8 kB" gives 8192 bytes.
        if (kilobytes) mapped.back().resident = *kilobytes * 1024;
      }
      continue;
    }
    // "START-END PERMS OFFSET MAJOR:MINOR INODE PATH", the path after
    // blanks and possibly holding blanks of its own.
    in_file = false;
    constexpr std::size_t kInode = 4;
    // Anonymous mappings have no path, and names such as [heap] do not begin with a slash. As
    // in_file is already cleared, the "Rss:" of a heading skipped here or below is not credited to
    // the file before it.
    if (words.size() <= kInode + 1 || !words[kInode + 1].starts_with('/')) continue;
    const std::size_t dash = words[0].find('-');
    const std::size_t colon = words[3].find(':');
    // The permissions are indexed at 2 and 3 further down, so their length must be certain first.
    if (dash == std::string_view::npos || colon == std::string_view::npos || words[1].size() != 4) continue;
    const auto start = WholeNumber<std::uint64_t>(words[0].substr(0, dash), 16);
    const auto end = WholeNumber<std::uint64_t>(words[0].substr(dash + 1), 16);
    const auto offset = WholeNumber<std::int64_t>(words[2], 16);
    const auto major_number = WholeNumber<unsigned>(words[3].substr(0, colon), 16);
    const auto minor_number = WholeNumber<unsigned>(words[3].substr(colon + 1), 16);
    const auto inode = WholeNumber<ino_t>(words[kInode]);
    if (!start || !end || !offset || !major_number || !minor_number || !inode) continue;
    MappedFile file;
    // Words has split a path with blanks into pieces. Its views point into `line`, so the distance
    // to the first piece gives where the path starts, and the rest of the line is taken whole.
    file.path = std::string(line.substr(static_cast<std::size_t>(words[kInode + 1].data() - line.data())));
    file.device = makedev(*major_number, *minor_number);
    file.inode = *inode;
    file.start = *start;
    file.end = *end;
    file.offset = *offset;
    file.executable = words[1][2] == 'x';
    file.shared = words[1][3] == 's';
    mapped.push_back(std::move(file));
    in_file = true;
  }
  return mapped;
}

std::optional<ProcessIo> ParseProcessIo(std::string_view text) {
  std::optional<std::int64_t> read_chars, written_chars;
  for (const std::string_view line : Lines(text)) {
    const std::vector<std::string_view> words = Words(line);
    if (words.size() != 2) continue;
    if (words[0] == "rchar:") read_chars = WholeNumber<std::int64_t>(words[1]);
    if (words[0] == "wchar:") written_chars = WholeNumber<std::int64_t>(words[1]);
  }
  if (!read_chars || !written_chars) return std::nullopt;
  return ProcessIo{*read_chars, *written_chars};
}

std::optional<ProcessStat> ParseProcessStat(std::string_view text) {
  const std::size_t open = text.find('(');
  const std::size_t close = text.rfind(')');
  // With ")" before "(" the length computed for the name would wrap around to a huge number.
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;
  ProcessStat stat;
  const std::vector<std::string_view> head = Words(text.substr(0, open));
  const auto pid = head.size() == 1 ? WholeNumber<pid_t>(head[0]) : std::nullopt;
  if (!pid) return std::nullopt;
  stat.pid = *pid;
  // Searching for the last ")" keeps a name that holds one: in "7 (a) b) S 1" the brackets are at
  // 2 and 7, and the 4 characters between them are "a) b".
  stat.comm = std::string(text.substr(open + 1, close - open - 1));
  // After the name, from the third field of the line on: the state, the
  // parent, the group, the session, the terminal, ..., user and system
  // time (14, 15), ..., the start time (22).
  const std::vector<std::string_view> fields = Words(text.substr(close + 1));
  // Each index is the field's number in the line less 3, as the number and the name are already
  // cut off: the start time, field 22, is at 19.
  constexpr std::size_t kState = 0, kParent = 1, kGroup = 2, kSession = 3, kTerminal = 4, kUserTime = 11,
                        kSystemTime = 12, kStarted = 19;
  if (fields.size() <= kStarted || fields[kState].size() != 1) return std::nullopt;
  const auto parent = WholeNumber<pid_t>(fields[kParent]);
  const auto group = WholeNumber<pid_t>(fields[kGroup]);
  const auto session = WholeNumber<pid_t>(fields[kSession]);
  // A terminal number is written signed; a negative one is none.
  const auto terminal = WholeNumber<long long>(fields[kTerminal]);
  const auto user = WholeNumber<unsigned long long>(fields[kUserTime]);
  const auto system = WholeNumber<unsigned long long>(fields[kSystemTime]);
  const auto started = WholeNumber<unsigned long long>(fields[kStarted]);
  // One unreadable number rejects the whole line; a start time left at 0, for one, could not tell
  // two processes of the same number apart.
  if (!parent || !group || !session || !terminal || !user || !system || !started) return std::nullopt;
  stat.state = fields[kState][0];
  stat.parent = *parent;
  stat.group = *group;
  stat.session = *session;
  stat.terminal = *terminal > 0 ? TerminalDevice(static_cast<unsigned long long>(*terminal)) : 0;
  stat.cpu = *user + *system;
  stat.started = *started;
  return stat;
}

// Z is a zombie that waits for its parent; X and x both mark a dead process.
bool Ended(const ProcessStat& stat) { return stat.state == 'Z' || stat.state == 'X' || stat.state == 'x'; }

std::vector<FileLock> ParseFileLocks(std::string_view text) {
  std::vector<FileLock> locks;
  for (const std::string_view line : Lines(text)) {
    // "1: FLOCK  ADVISORY  WRITE 27776 00:1e:5 0 EOF"; one that waits for
    // the lock above it reads "1: -> FLOCK ..." and holds nothing.
    const std::vector<std::string_view> words = Words(line);
    constexpr std::size_t kPid = 4, kFile = 5;
    // The size check comes first, so that the words up to the file can be indexed. A waiting line
    // has its arrow where the kind would be.
    if (words.size() <= kFile || !words[0].ends_with(':') || words[1] == "->") continue;
    FileLock lock;
    lock.kind = LockKind(words[1]);
    const auto pid = WholeNumber<pid_t>(words[kPid]);
    if (!pid || !ParseLockedFile(words[kFile], lock)) continue;
    lock.pid = *pid;
    locks.push_back(lock);
  }
  return locks;
}

bool Lives(ProcessTable& table, pid_t pid) {
  if (pid <= 0 || !table.Exists(pid)) return false;
  const auto stat = table.Stat(pid);
  // A process that exists but shows no stat counts as running, since nothing says that it ended.
  return !stat || !Ended(*stat);
}

// Walks breadth first, with `parents` as a queue that grows while it is read; hence the index, as
// a push may invalidate iterators. If root has children 2 and 3, and 2 has child 4, the result is
// 2, 3, 4. `seen` starts with the root, so neither it nor a process met twice is added again.
std::vector<ProcessStat> Descendants(ProcessTable& table, pid_t root, std::vector<pid_t>* hidden) {
  std::vector<ProcessStat> tree;
  std::set<pid_t> seen = {root};
  std::vector<pid_t> parents = {root};
  // The root's list decides the way for the whole walk. Once it is there, a later process without
  // a list simply counts as having no children.
  if (auto children = table.Children(root)) {
    for (std::size_t i = 0; i < parents.size(); ++i) {
      // The root's children were already fetched by the condition above.
      if (i > 0) children = table.Children(parents[i]);
      for (const pid_t child : children.value_or(std::vector<pid_t>{})) {
        const auto stat = table.Stat(child);
        // Existence is asked before the insert, so a child that is merely gone is not marked as
        // seen. The insert keeps one named twice from being reported twice.
        if (!stat && hidden && table.Exists(child) && seen.insert(child).second) hidden->push_back(child);
        if (!stat || !seen.insert(child).second) continue;
        tree.push_back(*stat);
        parents.push_back(child);
      }
    }
    return tree;
  }
  // Without children lists, every stat is read once and filed under its parent; the walk then
  // needs no more calls to the table. `hidden` receives nothing this way.
  std::multimap<pid_t, ProcessStat> children;
  for (const pid_t pid : table.Processes()) {
    if (const auto stat = table.Stat(pid)) children.emplace(stat->parent, *stat);
  }
  for (std::size_t i = 0; i < parents.size(); ++i) {
    const auto [first, last] = children.equal_range(parents[i]);
    for (auto it = first; it != last; ++it) {
      if (!seen.insert(it->second.pid).second) continue;
      tree.push_back(it->second);
      parents.push_back(it->second.pid);
    }
  }
  return tree;
}

std::size_t SignalDescendants(ProcessTable& table, pid_t root, int signal_number) {
  std::vector<std::unique_ptr<ProcessHold>> held;
  for (const ProcessStat& stat : Descendants(table, root)) {
    // A null hold means that the process ended or its number was reused since the walk; it is
    // neither signalled nor counted.
    if (auto hold = table.Hold(stat)) held.push_back(std::move(hold));
  }
  // No signal goes out before all holds are taken: a process that dies leaves its children to
  // another parent, and a walk still under way would lose them.
  for (const auto& hold : held) hold->Signal(signal_number);
  // Sent after the signal proper, which is then already pending when a stopped process wakes.
  for (const auto& hold : held) hold->Signal(SIGCONT);
  // Counts the holds taken; Signal reports no result, so a process that ended after it was held is
  // included.
  return held.size();
}

}  // namespace quaymark
