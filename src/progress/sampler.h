// The sampler: one look from outside at the protocol program, a few times
// a second while a transfer runs, made into a Sample (sample.h) through the
// process table (os/process_table.h).
//
// The protocol process is the one below Quaymark that holds the port's
// device open, found down the children lists (a shell that opened the
// device for its child gives way to the child). Of it the sampler takes the
// file it sends, by a descriptor open to read or a mapping, or the file it
// receives, by a descriptor open to write (its standard streams are the
// line, the terminal or a log, never the file), and none the root itself
// holds open, which the program inherited; the one of the last sample
// before a newer one. Where the batch is known only its files count, and a
// mapping counts only then: a program maps its libraries and the system's
// data (the locale's, iconv's) too, some shared like a file it sends, so
// that outside the batch a mapping tells nothing sure. The line is what
// the process read (a receive) or wrote (a send), counted on across the
// processes that hold the port in turn, each from the first look at it, so
// that a receiver's reads as it starts do not count.
//
// Between samples it keeps the last file, so that a file closed is told as
// closed, and the protocol process, so that its count goes on and, while it
// holds the port with nothing below it, no search is made. The maps are
// read once a sample, of the batch's files only, with the pages of each
// mapping that are in memory.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "os/process_table.h"
#include "progress/estimator.h"
#include "progress/sample.h"

namespace quaymark {

// The transfer a sampler watches.
struct SampledTransfer {
  // The process the command descends from: Quaymark.
  pid_t root = 0;
  // The port's device number (st_rdev), which the protocol process holds.
  dev_t port = 0;
  Direction direction = Direction::kSend;
  // The files of a send, when the typed names told them.
  std::vector<BatchFile> batch;
};

// What a search for the protocol process found.
struct ProtocolSearch {
  std::optional<ProcessStat> process;
  // Whether a process below the root could not be read, so that the one
  // holding the port may be among them: then `process` is none.
  bool hidden = false;
};

// The process below `root` that holds `port` open, not as a pseudo-
// terminal's master: of several, the last one parents first (a shell's
// child after the shell).
ProtocolSearch FindProtocolProcess(ProcessTable& table, pid_t root, dev_t port);

class ProgressSampler {
 public:
  ProgressSampler(ProcessTable& table, SampledTransfer transfer);

  // The look at `time` since the command started. `terminal_bytes` is what
  // the command has written to its terminal so far: a sender's count of
  // what it wrote holds its messages there too (a line of progress for
  // each block, on standard error), which are no bytes of the line.
  Sample Take(std::chrono::milliseconds time, std::int64_t terminal_bytes = 0);

 private:
  // The sample of the protocol process `process`, which has `files` open,
  // or nothing when its mappings or counts cannot be read.
  std::optional<Sample> Look(const ProcessStat& process, const std::vector<OpenFile>& files,
                             std::chrono::milliseconds time);

  ProcessTable& table_;
  SampledTransfer transfer_;
  // The regular files the root held open as the transfer began: what a
  // command inherits of them (a log the program was started with) is no
  // file the protocol program moves.
  std::set<std::string> inherited_;
  // The paths of the batch, whose mappings alone are looked at.
  std::set<std::string> batch_paths_;
  // The last readable sample.
  Sample last_;
  // The protocol process of the last sample, by its number and start, and
  // the line's bytes of those before it.
  std::optional<ProcessStat> process_;
  std::int64_t line_before_ = 0;
  std::int64_t line_now_ = 0;
  // What the command had written to its terminal by this look, and by the
  // first look at the protocol process of the last sample.
  std::int64_t terminal_bytes_ = 0;
  std::int64_t terminal_at_start_ = 0;
  // What the protocol process had read by the first look at it.
  std::int64_t read_at_start_ = 0;
};

}  // namespace quaymark
