// How well the progress of a transfer is measured from outside, and what
// the measuring costs, on real protocol programs over the throttled line
// (progress_line.h): this process starts the program as the program under
// test starts it (sh -c, in a pseudo-terminal of its own, the line by the
// command's redirections, as the demo's table has it: stty, then the
// program with -vv), samples it 4 times a second through /proc with
// the program's own sampler and estimator, and holds each estimate against
// what the relay's log says crossed the line by then.
//
// The figures of one transfer, each noted under "NAME: FIGURE":
//   percent %, percent KiB  the worst distance, after the first 5 s, between
//                           the bytes the estimate says are done and the
//                           file's bytes that had crossed (the line's bytes
//                           by then, scaled by the file's share of all the
//                           line carried that way), of the file and in KiB;
//   left s                  the median distance between the time left
//                           estimated and the time the command still took;
//   rate worst %, rate median %  of a receive, the rate estimated against
//                           the line's over the same window, once the
//                           window is full;
//   cpu median ms, cpu worst ms  the thread's CPU time of each sample and
//                           its estimate;
//   time s                  the command's, from its start to its end.
#pragma once

#include <cstdint>
#include <string>

#include "figure_table.h"
#include "progress/sample.h"

namespace quaymark::bench {

// A protocol program to watch: its name in the figures, the way its files
// go, its command and that of its far end, each run through /bin/sh with
// LINE the line's end it is on, FILE the file's name, and DIR the
// directory of the files it sends or receives.
struct ProtocolCase {
  std::string name;
  Direction direction = Direction::kSend;
  std::string command;
  std::string far_end;
};

// The sends of sz, sb and sx and a receive of rz, each with its own far end.
const std::vector<ProtocolCase>& ProtocolCases();

// Watches one transfer of `size` random bytes by `protocol` over a line
// of `rate` bytes a second made by the relay at `relay`, and notes its
// figures; what went wrong goes to the missing.
void WatchTransfer(Figures& figures, const ProtocolCase& protocol, const std::string& relay, std::int64_t size,
                   int rate);

}  // namespace quaymark::bench
