// A transfer watched by the whole program: the installed program started in
// a pseudo-terminal (bench_session.h) with the demo's protocol table and
// COM1 pointed by ports.cfg at the throttled line (progress_line.h), a
// ZMODEM send of a file of some 20 s typed as a user types it, with rz on
// the far end; and the same command, as the program expanded it, run by a
// shell script on the same line.
//
// The figures of a run, noted under "FIGURE (LABEL)":
//   time s             from Enter at the last question to the result on
//                      row 23 (through the program), or from the script's
//                      start to its end;
//   cpu %              the program's own user and system time meanwhile
//                      (/proc/PID/stat, its children not counted), of one
//                      core;
//   updates /s, most in 1 s  how often rows 23-24 changed while the command
//                      ran, on average and in the busiest second, from
//                      their first paint as it starts (no update of them)
//                      to the result; the screen is read each millisecond,
//                      so a second is taken as 990 ms; changes read within
//                      20 ms are one frame read in parts;
//   output B/s         what the program wrote to its terminal meanwhile.
#pragma once

#include <string>

#include "figure_table.h"

namespace quaymark::bench {

// One send through `program` on a line of `line_rate` bytes a second,
// its terminal a line of `baud` (0: none), its figures noted under
// `label`.
void SendThroughProgram(Figures& figures, const std::string& program, const std::string& examples,
                        const std::string& relay, int line_rate, int baud, const std::string& label);

// The same send by a shell script; its time noted as "time s (script)".
void SendByScript(Figures& figures, const std::string& examples, const std::string& relay, int line_rate);

}  // namespace quaymark::bench
