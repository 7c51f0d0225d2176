#include "progress/sampler.h"

#include <algorithm>
#include <set>
#include <tuple>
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
  std::optional<std::int64_t> resident;
  // Its place among the candidates: later ones were opened later.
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
                                  const SampledTransfer& transfer) {
  const bool send = transfer.direction == Direction::kSend;
  std::vector<Candidate> candidates;
  for (const OpenFile& file : files) {
    if (file.fd < kFirstOwnDescriptor || !file.regular || (send ? !file.reads || file.writes : !file.writes)) continue;
    Candidate& candidate = CandidateFor(candidates, file.path);
    candidate.size = file.size;
    candidate.position = file.position;
  }
  if (!send) return candidates;
  // A file mapped to be run (the program, its libraries) is none.
  std::set<std::string> run;
  for (const MappedFile& file : mapped) {
    if (file.executable) run.insert(file.path);
  }
  for (const MappedFile& file : mapped) {
    if (!file.size || run.contains(file.path) || !(file.shared || InBatch(transfer.batch, file.path))) continue;
    Candidate& candidate = CandidateFor(candidates, file.path);
    candidate.size = *file.size;
    candidate.resident = candidate.resident.value_or(0) + file.resident;
  }
  return candidates;
}

// The candidate the transfer is at: one of the batch before any other,
// the file of the last sample before a newer one.
const Candidate* Chosen(const std::vector<Candidate>& candidates, const SampledTransfer& transfer,
                        const std::string& last_path) {
  const Candidate* chosen = nullptr;
  const auto rank = [&](const Candidate& c) {
    return std::make_tuple(InBatch(transfer.batch, c.path), c.path == last_path, c.order);
  };
  for (const Candidate& candidate : candidates) {
    if (!chosen || rank(candidate) > rank(*chosen)) chosen = &candidate;
  }
  return chosen;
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
    : table_(table), transfer_(std::move(transfer)) {}

Sample ProgressSampler::Take(std::chrono::milliseconds time) {
  const ProtocolSearch search = FindProtocolProcess(table_, transfer_.root, transfer_.port);
  std::optional<Sample> sample;
  if (search.process) {
    sample = Look(*search.process, time);
  } else if (!search.hidden) {
    // None holds the port now (not yet, or no more): what was seen last,
    // its file closed.
    sample = last_;
    sample->time = time;
    sample->open = false;
    sample->position.reset();
    sample->resident_pages.reset();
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

std::optional<Sample> ProgressSampler::Look(const ProcessStat& process, std::chrono::milliseconds time) {
  const auto files = table_.OpenFiles(process.pid);
  const auto mapped = table_.MappedFiles(process.pid);
  const auto io = table_.Io(process.pid);
  if (!files || !mapped || !io) return std::nullopt;

  if (!process_ || process_->pid != process.pid || process_->started != process.started) {
    line_before_ += line_now_;
    line_now_ = 0;
    process_ = process;
  }
  line_now_ = transfer_.direction == Direction::kSend ? io->written_chars : io->read_chars;

  Sample sample = last_;
  sample.time = time;
  sample.readable = true;
  sample.line_bytes = line_before_ + line_now_;
  sample.open = false;
  sample.position.reset();
  sample.resident_pages.reset();
  const std::vector<Candidate> candidates = Candidates(*files, *mapped, transfer_);
  if (const Candidate* chosen = Chosen(candidates, transfer_, last_.path)) {
    sample.path = chosen->path;
    sample.open = true;
    sample.size = chosen->size;
    sample.position = chosen->position;
    // Resident bytes are whole pages of the sample's size.
    if (chosen->resident) sample.resident_pages = *chosen->resident / sample.page_size;
  }
  return sample;
}

}  // namespace quaymark
