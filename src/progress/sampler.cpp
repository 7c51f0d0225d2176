#include "progress/sampler.h"

#include <algorithm>
#include <set>
#include <utility>

namespace quaymark {

namespace {

// The descriptors of a process's standard streams.
constexpr int kFirstOwnDescriptor = 3;

// One file the protocol process may be moving, and what it shows of it.
struct Candidate {
  std::string path;
  std::int64_t size = 0;
  std::optional<std::int64_t> position;
  bool mapped = false;
  // Its place among the candidates: its descriptors by number (the kernel
  // gives the lowest free one, so a higher one is as a rule the newer),
  // then its mappings by address.
  std::size_t order = 0;
};

Candidate& CandidateFor(std::vector<Candidate>& candidates, const std::string& path) {
  const auto found =
      std::find_if(candidates.begin(), candidates.end(), [&](const Candidate& c) { return c.path == path; });
  if (found != candidates.end()) return *found;
  Candidate& added = candidates.emplace_back();
  added.path = path;
  added.order = candidates.size() - 1;
  return added;
}

bool InBatch(const std::vector<BatchFile>& batch, const std::string& path) {
  return std::any_of(batch.begin(), batch.end(), [&](const BatchFile& file) { return file.path == path; });
}

// The files of a send or a receive among what the process has open and
// mapped, in the order of its descriptors, then of its mappings.
std::vector<Candidate> Candidates(const std::vector<OpenFile>& files, const std::vector<MappedFile>& mapped,
                                  const SampledTransfer& transfer, const std::set<std::string>& inherited) {
  const bool send = transfer.direction == Direction::kSend;
  const auto counts = [&](const std::string& path) { return transfer.batch.empty() || InBatch(transfer.batch, path); };
  std::vector<Candidate> candidates;
  for (const OpenFile& file : files) {
    if (file.fd < kFirstOwnDescriptor || !file.regular || (send ? !file.reads || file.writes : !file.writes) ||
        !counts(file.path) || inherited.contains(file.path)) {
      continue;
    }
    Candidate& candidate = CandidateFor(candidates, file.path);
    candidate.size = file.size;
    candidate.position = file.position;
  }
  if (!send || transfer.batch.empty()) return candidates;
  for (const MappedFile& file : mapped) {
    if (!file.size || !InBatch(transfer.batch, file.path)) continue;
    Candidate& candidate = CandidateFor(candidates, file.path);
    candidate.size = *file.size;
    candidate.mapped = true;
  }
  return candidates;
}

// The candidate the transfer is at: the file of the last sample before
// another, else the last in order.
const Candidate* Chosen(const std::vector<Candidate>& candidates, const std::string& last_path) {
  const Candidate* chosen = nullptr;
  const auto rank = [&](const Candidate& c) { return std::make_pair(c.path == last_path, c.order); };
  for (const Candidate& candidate : candidates) {
    if (!chosen || rank(candidate) > rank(*chosen)) chosen = &candidate;
  }
  return chosen;
}

// Whether `files` hold `port` open.
bool HoldsPort(const std::vector<OpenFile>& files, dev_t port) {
  return std::any_of(files.begin(), files.end(),
                     [&](const OpenFile& file) { return !file.regular && file.device == port; });
}

}  // namespace

ProtocolSearch FindProtocolProcess(ProcessTable& table, pid_t root, dev_t port) {
  ProtocolSearch search;
  std::vector<pid_t> hidden;
  const std::vector<ProcessStat> below = Descendants(table, root, &hidden);
  for (const ProcessStat& process : below) {
    const std::vector<HeldDevice> held = table.HeldDevices(process.pid);
    if (std::find(held.begin(), held.end(), HeldDevice{port, false}) != held.end()) search.process = process;
  }
  // One with nothing below it is the program itself; else the program may
  // be below, among processes whose descriptors show as none (another
  // user's, a set-id one) or that /proc does not show.
  if (search.process && table.Children(search.process->pid).value_or(std::vector<pid_t>{}).empty()) return search;
  search.hidden = !hidden.empty() || std::any_of(below.begin(), below.end(), [&](const ProcessStat& process) {
    return !Ended(process) && !table.OpenFiles(process.pid);
  });
  if (search.hidden) search.process.reset();
  return search;
}

ProgressSampler::ProgressSampler(ProcessTable& table, SampledTransfer transfer)
    : table_(table), transfer_(std::move(transfer)) {
  for (const OpenFile& file : table_.OpenFiles(transfer_.root).value_or(std::vector<OpenFile>{}))
    if (file.regular) inherited_.insert(file.path);
  for (const BatchFile& file : transfer_.batch) batch_paths_.insert(file.path);
}

Sample ProgressSampler::Take(std::chrono::milliseconds time, std::int64_t terminal_bytes) {
  terminal_bytes_ = terminal_bytes;
  std::optional<Sample> sample;
  // The program of the last sample, while it lives, holds the port and has
  // nothing below it, is the program still: no search.
  const auto now = process_ ? table_.Stat(process_->pid) : std::nullopt;
  if (now && now->started == process_->started && !Ended(*now) &&
      table_.Children(now->pid).value_or(std::vector<pid_t>{1}).empty()) {
    const auto files = table_.OpenFiles(now->pid);
    if (files && HoldsPort(*files, transfer_.port)) sample = Look(*now, *files, time);
  }
  if (!sample) {
    const ProtocolSearch search = FindProtocolProcess(table_, transfer_.root, transfer_.port);
    if (search.process) {
      if (const auto files = table_.OpenFiles(search.process->pid)) sample = Look(*search.process, *files, time);
    } else if (!search.hidden) {
      // None holds the port now (not yet, or no more): what was seen last,
      // its file closed.
      sample = last_;
      sample->time = time;
      sample->open = false;
      sample->position.reset();
      sample->resident_pages.reset();
    }
  }
  if (!sample) {
    Sample unreadable;
    unreadable.time = time;
    unreadable.readable = false;
    return unreadable;
  }
  last_ = *sample;
  return *sample;
}

std::optional<Sample> ProgressSampler::Look(const ProcessStat& process, const std::vector<OpenFile>& files,
                                            std::chrono::milliseconds time) {
  // Mappings count only of a send's batch, and are looked at only while no
  // file of it is being read by a descriptor: a reader's position tells.
  const bool reading = std::any_of(files.begin(), files.end(), [&](const OpenFile& file) {
    return file.regular && file.reads && file.position > 0 && batch_paths_.contains(file.path);
  });
  // One look at the maps, with the pages in memory of each mapping.
  std::optional<std::vector<MappedFile>> mapped = std::vector<MappedFile>{};
  if (transfer_.direction == Direction::kSend && !batch_paths_.empty() && !reading)
    mapped = table_.MappedFiles(process.pid, batch_paths_, true);
  const auto io = table_.Io(process.pid);
  if (!mapped || !io) return std::nullopt;
  const std::vector<Candidate> candidates = Candidates(files, *mapped, transfer_, inherited_);
  const Candidate* chosen = Chosen(candidates, last_.path);
  std::optional<std::int64_t> resident;
  if (chosen && chosen->mapped) {
    resident = 0;
    for (const MappedFile& file : *mapped) {
      if (file.path == chosen->path) *resident += file.resident;
    }
  }

  // A shell that opened the port and then became the protocol program by
  // exec keeps its number and start, not its name.
  if (!process_ || process_->pid != process.pid || process_->started != process.started ||
      process_->comm != process.comm) {
    line_before_ += line_now_;
    line_now_ = 0;
    process_ = process;
    terminal_at_start_ = terminal_bytes_;
    // A receiver's count of what it read holds its start too (the loader's
    // reads, the locale's), which came before the line's first byte.
    read_at_start_ = io->read_chars;
  }
  if (transfer_.direction == Direction::kSend) {
    line_now_ = std::max<std::int64_t>(0, io->written_chars - (terminal_bytes_ - terminal_at_start_));
  } else {
    line_now_ = std::max<std::int64_t>(0, io->read_chars - read_at_start_);
  }

  Sample sample = last_;
  sample.time = time;
  sample.readable = true;
  sample.line_bytes = line_before_ + line_now_;
  sample.open = false;
  sample.position.reset();
  sample.resident_pages.reset();
  if (chosen) {
    sample.path = chosen->path;
    sample.open = true;
    sample.size = chosen->size;
    sample.position = chosen->position;
    // Resident bytes are whole pages of the sample's size.
    if (resident) sample.resident_pages = *resident / sample.page_size;
  }
  return sample;
}

}  // namespace quaymark
