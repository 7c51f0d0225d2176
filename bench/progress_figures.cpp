/*
 * Runs a real transfer over a throttled line, estimates its progress from outside the protocol
 * program and measures how far those estimates were from what crossed the line. WatchTransfer sets
 * up the files, the line and the far end, starts the near end, and takes a sample and an estimate
 * at each tick until the command ends. Only after the file has arrived whole does NoteFigures
 * compare the estimates with the recorded crossings, since the true time left and the total on the
 * line are known only then. A transfer that cannot be judged leaves a message in
 * `figures.missing`.
 */
#include "progress_figures.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "e2e/test_bytes.h"
#include "os/proc_table.h"
#include "progress/estimator.h"
#include "progress/sampler.h"
#include "progress/typed_names.h"
#include "progress_line.h"
#include "support/temp_dir.h"

namespace quaymark::bench {

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// The time between two ticks, and so the earliest moment of a first sample: a transfer that ends
// sooner has none.
constexpr milliseconds kEvery{250};
// The percentage is judged only after the first 5 s.
constexpr milliseconds kSettled{5000};
// Checked at each tick; a command still running after it is given up and reported as missing.
constexpr milliseconds kLongest{90000};
// One name for the file sent, the {file} of the commands, the entry of the sender's batch and the
// file looked for on arrival.
constexpr const char* kFile = "fw.img";

// `text` with each "{key}" made its value.
std::string Filled(std::string text, const std::vector<std::pair<std::string, std::string>>& values) {
  for (const auto& [key, value] : values) {
    const std::string mark = "{" + key + "}";
    // The search goes on behind the value just put in, so a value that contains its own mark is
    // not filled again without end.
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size())) {
      text.replace(at, mark.size(), value);
    }
  }
  return text;
}

// The CPU time of the calling thread alone, so waiting for the next tick costs nothing here. Only
// differences between two calls are used.
double CpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double Seconds(SteadyClock::duration time) { return std::chrono::duration<double>(time).count(); }

// The bytes of the file `path`; none when it cannot be read.
std::string Read(const fs::path& path) { return testing::ReadBytes(path.string()).value_or(""); }

// What one watched transfer gave.
struct Watched {
  // `start` is taken just before the command is launched and `end` once the loop has left. The
  // vectors below run in step: index i in each belongs to the same tick.
  SteadyClock::time_point start, end;
  std::vector<Sample> samples;
  std::vector<Estimate> estimates;
  std::vector<SteadyClock::time_point> at;
  // The sample and the estimate made from it, together.
  std::vector<double> cpu_ms;
  std::vector<double> take_ms;  // of the sample alone
};

// The index of the sample the estimate after sample `last` measured its
// rate from, when the window is full.
std::optional<std::size_t> WindowStart(const std::vector<Sample>& samples, std::size_t last, milliseconds window) {
  // Samples are in order of time, so the last one at or before the start of the window wins. With
  // samples at 250, 500, 750 ms and so on and a window of 3 s, the sample at 4000 ms gets the one
  // at 1000 ms; the sample at 3000 ms gets none, as the window would begin at 0.
  std::optional<std::size_t> from;
  for (std::size_t i = 0; i < last; ++i) {
    if (samples[i].time > samples[last].time - window) break;
    from = i;
  }
  return from;
}

// Expects at least one sample and a transfer that succeeded; WatchTransfer checks both before
// calling. The names noted here are those the rows of the table look up.
void NoteFigures(Figures& figures, const std::string& name, Direction direction, std::int64_t size,
                 const Watched& watched, const std::vector<Crossing>& crossings) {
  const WireCount wire(crossings, direction == Direction::kSend);
  if (wire.Empty()) {
    figures.missing.push_back(name + ": nothing crossed the line");
    return;
  }
  // The line carries the protocol's own bytes besides the file's, so its count is scaled until its
  // total equals the file's size. With 125,000 bytes on the line for a file of 118,784, a count of
  // 62,500 stands for 59,392 bytes of the file.
  const double scale = static_cast<double>(size) / static_cast<double>(wire.Total());
  const bool trace = std::getenv("QUAYMARK_BENCH_TRACE") != nullptr;
  double worst_bytes = 0;
  std::vector<double> left_errors, rate_errors;
  for (std::size_t i = 0; i < watched.samples.size(); ++i) {
    const Estimate& estimate = watched.estimates[i];
    const auto at = watched.at[i];
    if (direction == Direction::kSend && at - watched.start >= kSettled) {
      const double crossed = std::min(static_cast<double>(size), static_cast<double>(wire.By(at)) * scale);
      worst_bytes = std::max(worst_bytes, std::abs(static_cast<double>(estimate.done) - crossed));
    }
    // A value the sample or the estimate does not have is written as -1.
    if (trace) {
      const Sample& sample = watched.samples[i];
      std::fprintf(stderr,
                   "%s %7.3f open=%d size=%lld pos=%lld res=%lld line=%lld | done=%lld wire=%lld pct=%d left=%lld "
                   "rate=%.0f | take=%.3f all=%.3f\n",
                   name.c_str(), Seconds(at - watched.start), sample.open, static_cast<long long>(sample.size),
                   static_cast<long long>(sample.position.value_or(-1)),
                   static_cast<long long>(sample.resident_pages.value_or(-1)),
                   static_cast<long long>(sample.line_bytes), static_cast<long long>(estimate.done),
                   static_cast<long long>(wire.By(at)), estimate.percent.value_or(-1),
                   static_cast<long long>(estimate.left ? estimate.left->count() : -1), estimate.rate.value_or(-1),
                   watched.take_ms[i], watched.cpu_ms[i]);
    }
    if (estimate.left) {
      // The true time left is known afterwards, from the end of the transfer: an estimate of 8 s
      // made 7.5 s before the end is off by 0.5 s.
      left_errors.push_back(std::abs(static_cast<double>(estimate.left->count()) - Seconds(watched.end - at)));
    }
    // A sender's rate is judged by the time left it gives: its window of
    // 10 s is hardly ever full in a transfer of 10 to 15 s.
    const auto from = WindowStart(watched.samples, i, RateWindow(direction));
    // Both ends of the window must lie between the first and the last crossing; otherwise the idle
    // time before or after the data would lower the line's rate and be counted as an error.
    if (direction == Direction::kReceive && estimate.rate && from && watched.at[*from] >= wire.First() &&
        at <= wire.Last()) {
      // The line's mean rate over the same window the estimate used: 34,560 bytes in 3 s are
      // 11,520 B/s, and an estimate of 11,232 is then 2.5% off.
      const double line =
          static_cast<double>(wire.By(at) - wire.By(watched.at[*from])) / Seconds(at - watched.at[*from]);
      // A window in which nothing crossed has no rate to divide by and is left out.
      if (line > 0) rate_errors.push_back(std::abs(*estimate.rate - line) / line * 100);
    }
  }
  if (direction == Direction::kSend) {
    // The same worst error is noted in two units: 5,939.2 bytes of a file of 118,784 are 5%, or
    // 5.8 KiB.
    figures.Note(name + ": percent %", worst_bytes * 100 / static_cast<double>(size));
    figures.Note(name + ": percent KiB", worst_bytes / 1024);
    if (left_errors.empty()) {
      figures.missing.push_back(name + ": no time left estimated");
    } else {
      figures.Note(name + ": left s", Median(left_errors));
    }
  } else if (rate_errors.empty()) {
    figures.missing.push_back(name + ": no rate over a full window");
  } else {
    figures.Note(name + ": rate worst %", *std::max_element(rate_errors.begin(), rate_errors.end()));
    figures.Note(name + ": rate median %", Median(rate_errors));
  }
  figures.Note(name + ": time s", Seconds(watched.end - watched.start));
  figures.Note(name + ": cpu median ms", Median(watched.cpu_ms));
  // The iterator is good only because WatchTransfer has turned away a transfer without samples.
  figures.Note(name + ": cpu worst ms", *std::max_element(watched.cpu_ms.begin(), watched.cpu_ms.end()));
}

}  // namespace

// The commands are templates: WatchTransfer fills {dir}, {line} and {file} for each end. The near
// end's steps are joined by &&, so a failing cd or stty ends the command with a status other than
// 0 and the transfer counts as failed.
const std::vector<ProtocolCase>& ProtocolCases() {
  // The near end as the demo's table runs it: the line set up by stty, the
  // program's messages (-vv) on its terminal.
  const std::string form = "cd '{dir}' && t='{line}' && stty -F \"$t\" 115200 raw -echo && ";
  // Only input and output go to the line; standard error stays where the command's shell has it.
  const std::string io = " <\"$t\" >\"$t\"";
  // Far ends that need nothing afterwards replace their shell by exec; those with a closing printf
  // must keep the shell to run it.
  static const std::vector<ProtocolCase> cases = {
      {"sz", Direction::kSend, form + "sz -vv {file}" + io, "cd '{dir}' && exec timeout 90 rz <'{line}' >'{line}'"},
      {"sb", Direction::kSend, form + "sb -vv {file}" + io,
       // rb leaves the end of the batch unanswered, and sb would wait a
       // minute for it: the far end answers it once rb is done.
       "cd '{dir}' && timeout 90 rb <'{line}' >'{line}'; printf '\\006' >'{line}'"},
      {"sx", Direction::kSend, form + "sx -vv {file}" + io,
       "cd '{dir}' && exec timeout 90 rx {file} <'{line}' >'{line}'"},
      // sz's "over and out" said once more: it can be lost on a pair of
      // pseudo-terminals, and rz would wait for it.
      {"rz", Direction::kReceive, form + "rz -vv" + io,
       "cd '{dir}' && timeout 90 sz {file} <'{line}' >'{line}'; printf OO >'{line}'"},
  };
  return cases;
}

void WatchTransfer(Figures& figures, const ProtocolCase& protocol, const std::string& relay, std::int64_t size,
                   int rate) {
  const std::string& name = protocol.name;
  // Declared before the line and the commands, so it is destroyed after them: they work with paths
  // below it.
  testing::TempDir scratch;
  const fs::path top = scratch.Path(), out = top / "out", got = top / "got";
  fs::create_directories(out);
  fs::create_directories(got);
  const std::string bytes = e2e::RandomBytes(static_cast<std::size_t>(size));
  // The stream is a temporary, closed at the end of this statement, so the file is written out
  // before either end opens it.
  std::ofstream(out / kFile, std::ios::binary) << bytes;
  const bool send = protocol.direction == Direction::kSend;
  // The file starts in `out` and arrives in `got` whichever way it goes; only the end working in
  // each directory changes. Keeping them apart means the source cannot be taken for the arrival.
  const fs::path here = send ? out : got, there = send ? got : out;

  ThrottledLine line(relay, top.string(), rate);
  if (!line.Ready()) {
    figures.missing.push_back(name + ": the relay made no line: " + Read(top / "relay.out"));
    return;
  }
  // Started before the near end, and its output kept in a log that is quoted when the transfer
  // fails.
  DetachedCommand far_end(Filled(protocol.far_end, {{"dir", there.string()}, {"line", line.B()}, {"file", kFile}}),
                          (top / "far.log").string());

  SampledTransfer transfer;
  transfer.root = getpid();
  transfer.port = DeviceOf(line.A());
  transfer.direction = protocol.direction;
  // Only a sender's files are known beforehand; for a receive the batch stays as it was made.
  if (send) transfer.batch = BatchOfWords({DirEntry{kFile, true, false, static_cast<std::uint64_t>(size)}}, out);
  ProcTable table;
  ProgressSampler sampler(table, transfer);

  Watched watched;
  watched.start = SteadyClock::now();
  WatchedCommand command(Filled(protocol.command, {{"dir", here.string()}, {"line", line.A()}, {"file", kFile}}));
  if (!command.Started()) {
    figures.missing.push_back(name + ": the command did not start");
    return;
  }
  bool ended = false;
  // Ticks are counted from the start and not from the last sample, so a late one does not push
  // back those after it: they stay due at 250, 500, 750 ms.
  for (auto tick = watched.start + kEvery; !ended; tick += kEvery) {
    ended = command.RunUntil(tick);
    if (ended) break;
    const auto now = SteadyClock::now();
    if (now - watched.start > kLongest) break;
    const double before = CpuMs();
    watched.samples.push_back(
        sampler.Take(std::chrono::duration_cast<milliseconds>(now - watched.start), command.Written()));
    watched.take_ms.push_back(CpuMs() - before);
    // Each estimate sees all samples so far, as it would in a transfer still going on, and none of
    // the later ones.
    watched.estimates.push_back(EstimateProgress(watched.samples, protocol.direction, transfer.batch));
    watched.cpu_ms.push_back(CpuMs() - before);
    // The moment before the sample was taken, the same one its own time was computed from.
    watched.at.push_back(now);
  }
  watched.end = SteadyClock::now();
  if (!ended) {
    figures.missing.push_back(name + ": still running after " + std::to_string(kLongest.count() / 1000) + " s");
    return;
  }
  // The far end is through once the file is whole there.
  const fs::path arrived = got / kFile;
  // The near end can finish before the far end has written everything, so this waits up to 100
  // times 100 ms, some 10 s. Whole contents are compared, so a file cut short does not pass.
  for (int wait = 0; wait < 100 && Read(arrived) != bytes; ++wait) far_end.Wait(milliseconds(100));
  far_end.Stop();
  const std::vector<Crossing> crossings = line.Finish();
  // Both are needed: a command can end with status 0 although the file did not arrive, or the
  // other way round.
  if (command.Status() != 0 || Read(arrived) != bytes) {
    figures.missing.push_back(name + ": the transfer failed (exit " + std::to_string(command.Status()) +
                              ", far end: " + Read(top / "far.log") + ")");
    return;
  }
  if (watched.samples.empty()) {
    figures.missing.push_back(name + ": no sample taken");
    return;
  }
  NoteFigures(figures, name, protocol.direction, size, watched, crossings);
}

}  // namespace quaymark::bench
