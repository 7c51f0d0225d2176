// A process table made of a map: each process with its stat, name, the
// devices it holds, its open and mapped files and its counts of bytes, and
// the locks of the system; a process's files and counts can be made
// unreadable, as another user's are. It lists children by the
// kernel's children lists or, with `children_lists` false, only by a scan,
// and records every signal sent through its holds.
#pragma once

#include <signal.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "os/process_table.h"

namespace quaymark::testing {

class FakeProcessTable : public ProcessTable {
 public:
  // A process with its parent, name, state and controlling terminal, the
  // character devices it holds; it started at 10 times its number.
  void Add(pid_t pid, pid_t parent, const std::string& name, char state = 'S', dev_t terminal = 0,
           std::vector<HeldDevice> devices = {}) {
    ProcessStat stat;
    stat.pid = pid;
    stat.comm = name;
    stat.state = state;
    stat.parent = parent;
    stat.group = pid;
    stat.session = pid;
    stat.terminal = terminal;
    stat.started = 10ull * static_cast<unsigned long long>(pid);
    stats[pid] = stat;
    held[pid] = std::move(devices);
  }

  pid_t Self() override { return self; }
  std::vector<pid_t> Processes() override {
    std::vector<pid_t> pids;
    for (const auto& entry : stats) pids.push_back(entry.first);
    return pids;
  }
  std::optional<ProcessStat> Stat(pid_t pid) override {
    const auto found = stats.find(pid);
    if (found == stats.end() || hidden.contains(pid)) return std::nullopt;
    return found->second;
  }
  std::optional<std::vector<pid_t>> Children(pid_t pid) override {
    if (!children_lists || hidden.contains(pid) || !stats.contains(pid)) return std::nullopt;
    std::vector<pid_t> children;
    for (const auto& [child, stat] : stats)
      if (stat.parent == pid) children.push_back(child);
    return children;
  }
  std::string Comm(pid_t pid) override { return stats.contains(pid) ? stats[pid].comm : ""; }
  std::vector<HeldDevice> HeldDevices(pid_t pid) override {
    return unreadable.contains(pid) ? std::vector<HeldDevice>{} : held[pid];
  }
  std::optional<std::vector<OpenFile>> OpenFiles(pid_t pid) override {
    if (unreadable.contains(pid) || !stats.contains(pid)) return std::nullopt;
    return files[pid];
  }
  // The resident bytes only when asked for, as the dearer look.
  std::optional<std::vector<MappedFile>> MappedFiles(pid_t pid, const std::set<std::string>& paths,
                                                     bool resident) override {
    if (unreadable.contains(pid) || !stats.contains(pid)) return std::nullopt;
    // As /proc is read: not of a file the process runs, its program or a library.
    std::set<std::string> run;
    for (const MappedFile& file : mapped[pid])
      if (file.executable) run.insert(file.path);
    std::vector<MappedFile> files;
    for (MappedFile file : mapped[pid]) {
      if (!paths.contains(file.path) || run.contains(file.path)) continue;
      if (!resident) file.resident = 0;
      files.push_back(std::move(file));
    }
    if (resident) ++resident_looks;
    return files;
  }
  std::optional<ProcessIo> Io(pid_t pid) override {
    if (unreadable.contains(pid) || !stats.contains(pid)) return std::nullopt;
    return io[pid];
  }
  std::vector<FileLock> Locks() override { return locks; }
  bool Exists(pid_t pid) override { return pid > 0 && (stats.contains(pid) || hidden.contains(pid)); }
  std::unique_ptr<ProcessHold> Hold(const ProcessStat& seen) override {
    if (replaced.contains(seen.pid) || !stats.contains(seen.pid) || stats[seen.pid].started != seen.started)
      return nullptr;
    return std::make_unique<Recorded>(*this, seen.pid);
  }

  pid_t self = 0;
  std::map<pid_t, ProcessStat> stats;
  std::map<pid_t, std::vector<HeldDevice>> held;
  std::map<pid_t, std::vector<OpenFile>> files;
  std::map<pid_t, std::vector<MappedFile>> mapped;
  std::map<pid_t, ProcessIo> io;
  std::vector<FileLock> locks;
  // How many times resident bytes were asked for.
  int resident_looks = 0;
  // Processes whose descriptors, mappings and counts cannot be read.
  std::set<pid_t> unreadable;
  // Processes that exist but that /proc does not show (hidepid).
  std::set<pid_t> hidden;
  // Numbers given to another process between the listing and the hold.
  std::set<pid_t> replaced;
  bool children_lists = true;
  // Each signal sent, in order: the process and the signal.
  std::vector<std::pair<pid_t, int>> signals;

 private:
  class Recorded : public ProcessHold {
   public:
    Recorded(FakeProcessTable& table, pid_t pid) : table_(table), pid_(pid) {}
    void Signal(int signal_number) override { table_.signals.emplace_back(pid_, signal_number); }

   private:
    FakeProcessTable& table_;
    pid_t pid_;
  };
};

}  // namespace quaymark::testing
