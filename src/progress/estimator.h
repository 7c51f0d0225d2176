// The estimate of a transfer's progress from a series of samples taken from
// outside the protocol program (sample.h). It is a pure function of the
// series, the direction and the files of a batch, so any recorded series
// gives its estimate again.
//
// How far the current file is: the smaller of what the program took of the
// file (its descriptor's position, or the resident pages of its mapping)
// and the bytes through the line since the file opened. A program that
// reads a file whole before it sends any of it (the position at the end in
// the first sample of the file) is read by the line alone. A file still
// open is never done: 99% at most, until it is closed or the next one
// opens; for a whole-file reader, which may close it at once, until the
// next one opens. The rate is that of the line over the last 3 s of a receive (its
// reads match the wire) or 10 s of a send (its writes also carry its
// messages); the time left is what remains of the batch at that rate. A
// receive has no total, so no percentage and no time left.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "progress/sample.h"

namespace quaymark {

// A file of a batch to send, by its absolute path, and its size.
struct BatchFile {
  std::string path;
  std::int64_t size = 0;
};

struct Estimate {
  Direction direction = Direction::kSend;
  // False when /proc could not be read in the last sample: then only `gone`
  // holds.
  bool measured = false;
  // The current file's path and last component; empty before one is seen.
  std::string path;
  std::string name;
  // "(index of count)": the current file's place, from 1; count 0 when the
  // batch is not known (a receive, or names the shell alone can expand).
  int index = 0;
  int count = 0;
  // Bytes of the current file done, and its size (a send only).
  std::int64_t done = 0;
  std::optional<std::int64_t> total;
  // Of the current file, 0 to 100 (a send only).
  std::optional<int> percent;
  // Bytes a second through the line, once two samples span some time and
  // a byte has crossed.
  std::optional<double> rate;
  // Until the batch is through at `rate` (a send only).
  std::optional<std::chrono::seconds> left;
  // Since the command started.
  std::chrono::seconds gone{0};
  // Since the last byte crossed the line (or since the start, when none has).
  std::chrono::seconds idle{0};
};

// The rate's window: the line of a receive over 3 s, of a send over 10 s.
std::chrono::milliseconds RateWindow(Direction direction);

// The estimate after the last of `samples` (oldest first; none gives an
// estimate of nothing measured at 0 s). `batch` is the files a send was
// given, in order, or empty when they are not known.
Estimate EstimateProgress(const std::vector<Sample>& samples, Direction direction, const std::vector<BatchFile>& batch);

}  // namespace quaymark
