#include "progress/estimator.h"

#include <algorithm>
#include <cstddef>

namespace quaymark {

namespace {

using std::chrono::duration_cast;
using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr int kMostBeforeClose = 99;

double Seconds(milliseconds time) { return static_cast<double>(time.count()) / 1000.0; }

// The readable samples, in order; the estimate rests on them alone.
std::vector<const Sample*> Readable(const std::vector<Sample>& samples) {
  std::vector<const Sample*> readable;
  for (const Sample& sample : samples) {
    if (sample.readable) readable.push_back(&sample);
  }
  return readable;
}

// Where the last sample's file was first seen: the earliest of the samples
// that hold its path since a sample held another.
std::size_t OpenedAt(const std::vector<const Sample*>& samples) {
  const std::size_t last = samples.size() - 1;
  std::size_t opened = last;
  while (opened > 0 && samples[opened - 1]->path == samples[last]->path) --opened;
  return opened;
}

// How far the program is into its file by the file alone: the resident
// pages of a mapping, else the descriptor's position; a file no longer open
// holds nothing back.
std::int64_t FileMeasure(const Sample& sample, Direction direction) {
  if (direction == Direction::kReceive || !sample.open) return sample.size;
  if (sample.resident_pages) return std::min(*sample.resident_pages * sample.page_size, sample.size);
  if (sample.position) return std::min(*sample.position, sample.size);
  return sample.size;
}

// Whether sample `i`'s count of the line moved since the sample before.
bool Moved(const std::vector<const Sample*>& samples, std::size_t i) {
  return i == 0 ? samples[0]->line_bytes > 0 : samples[i]->line_bytes > samples[i - 1]->line_bytes;
}

// A sender's bytes a second through the line: between the last sample at
// which its count moved and the one at which it moved last before the
// window (else the first), so that what it writes in bursts (a pseudo-
// terminal takes some 18 KB of sz at once, where a UART takes 4) counts
// whole over the time the line took; none before it has moved twice. A
// count that stood still through the window is a rate of 0, and one that
// stands still longer than twice its last step counts the time since.
std::optional<double> SenderRate(const std::vector<const Sample*>& samples, milliseconds window) {
  const Sample& last = *samples.back();
  std::optional<std::size_t> from, to, before_to;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (!Moved(samples, i)) continue;
    if (!from || samples[i]->time <= last.time - window) from = i;
    before_to = to;
    to = i;
  }
  if (!to) return std::nullopt;
  const Sample& end = *samples[*to];
  if (end.time <= last.time - window) return 0.0;
  if (*to == *from) return std::nullopt;
  milliseconds until = end.time;
  const milliseconds step = before_to ? end.time - samples[*before_to]->time : milliseconds{0};
  if (last.time - end.time > 2 * step) until = last.time;
  const Sample& start = *samples[*from];
  return static_cast<double>(end.line_bytes - start.line_bytes) / Seconds(until - start.time);
}

// Bytes a second through the line over `window` before the last sample, or
// over all the samples when they span less.
std::optional<double> LineRate(const std::vector<const Sample*>& samples, milliseconds window) {
  const Sample& last = *samples.back();
  const Sample* from = samples.front();
  for (const Sample* sample : samples) {
    if (sample->time > last.time - window) break;
    from = sample;
  }
  if (last.time <= from->time) return std::nullopt;
  return static_cast<double>(last.line_bytes - from->line_bytes) / Seconds(last.time - from->time);
}

// When the line last moved: the first of the samples since which its count
// stood still, or the command's start when no byte has crossed at all.
milliseconds LastLineByte(const std::vector<const Sample*>& samples) {
  std::size_t still = samples.size() - 1;
  while (still > 0 && samples[still - 1]->line_bytes == samples.back()->line_bytes) --still;
  if (still == 0 && samples.front()->line_bytes == 0) return milliseconds{0};
  return samples[still]->time;
}

// The current file's place in the batch, from 1, or in the order the files
// were seen when the batch does not hold it; and the batch's index of it.
std::pair<int, std::optional<std::size_t>> PlaceOf(const std::vector<const Sample*>& samples,
                                                   const std::vector<BatchFile>& batch) {
  const std::string& path = samples.back()->path;
  for (std::size_t i = 0; i < batch.size(); ++i) {
    if (batch[i].path == path) return {static_cast<int>(i) + 1, i};
  }
  std::vector<std::string> seen;
  for (const Sample* sample : samples) {
    if (!sample->path.empty() && std::find(seen.begin(), seen.end(), sample->path) == seen.end()) {
      seen.push_back(sample->path);
    }
  }
  return {static_cast<int>(seen.size()), std::nullopt};
}

}  // namespace

std::chrono::milliseconds RateWindow(Direction direction) {
  return direction == Direction::kReceive ? milliseconds{3000} : milliseconds{10000};
}

Estimate EstimateProgress(const std::vector<Sample>& samples, Direction direction,
                          const std::vector<BatchFile>& batch) {
  Estimate estimate;
  estimate.direction = direction;
  if (samples.empty()) return estimate;
  estimate.gone = duration_cast<seconds>(samples.back().time);
  if (!samples.back().readable) return estimate;
  const std::vector<const Sample*> readable = Readable(samples);
  const Sample& last = *readable.back();
  estimate.measured = true;
  // Before the first byte there is no rate to tell, only a wait.
  if (last.line_bytes > 0) {
    estimate.rate = direction == Direction::kSend ? SenderRate(readable, RateWindow(direction))
                                                  : LineRate(readable, RateWindow(direction));
  }
  estimate.idle = duration_cast<seconds>(last.time - LastLineByte(readable));
  if (last.path.empty()) return estimate;

  estimate.path = last.path;
  const std::size_t slash = last.path.rfind('/');
  estimate.name = slash == std::string::npos ? last.path : last.path.substr(slash + 1);
  const auto [index, in_batch] = PlaceOf(readable, batch);
  estimate.index = index;
  estimate.count = batch.empty() ? 0 : std::max(static_cast<int>(batch.size()), index);

  const std::size_t opened = OpenedAt(readable);
  const std::int64_t line_before = opened > 0 ? readable[opened - 1]->line_bytes : 0;
  const std::int64_t line_since_open = std::max<std::int64_t>(0, last.line_bytes - line_before);
  const Sample& first = *readable[opened];
  // A whole-file reader: at the end of the file before the line carried it.
  const bool read_whole = direction == Direction::kSend && first.open && first.size > 0 &&
                          FileMeasure(first, direction) >= first.size && first.line_bytes - line_before < first.size;
  const std::int64_t by_file = read_whole ? last.size : FileMeasure(last, direction);
  estimate.done = std::min(by_file, line_since_open);
  if (direction == Direction::kReceive) return estimate;

  estimate.done = std::min(estimate.done, last.size);
  estimate.total = last.size;
  // A whole-file reader may close the file long before it is through, so
  // only the next file's opening tells that it is.
  const bool finished = !last.open && !read_whole;
  int percent = last.size > 0 ? static_cast<int>(estimate.done * 100 / last.size) : (finished ? 100 : 0);
  if (!finished) percent = std::min(percent, kMostBeforeClose);
  estimate.percent = percent;

  std::int64_t remaining = last.size - estimate.done;
  if (in_batch) {
    for (std::size_t i = *in_batch + 1; i < batch.size(); ++i) remaining += batch[i].size;
  }
  if (remaining == 0 && finished) {
    estimate.left = seconds{0};
  } else if (estimate.rate && *estimate.rate > 0) {
    // Rounded by hand: llround alone would bring libm into the program.
    estimate.left = seconds{static_cast<seconds::rep>(static_cast<double>(remaining) / *estimate.rate + 0.5)};
  }
  return estimate;
}

}  // namespace quaymark
