// How well and how cheaply the progress of a transfer is measured from
// outside the protocol program, on real lrzsz over a line throttled to
// 115200 baud (11,520 B/s): sz, sb and sx sends and an rz receive, watched
// by the program's sampler and estimator (progress_figures.h); then what a
// ZMODEM send watched by the whole program costs, beside the same command
// run by a shell script, on a terminal without a line and on one of 2400
// baud (progress_session.h). Medians of the figures of several runs, with
// their minimum and maximum, beside their goals. Not a test: it prints
// what it found and ends with status 0 whatever it found.
//
//   quaymark_progress_bench [--runs N] [PROGRAM]
//
// N is 2 unless given: a run is some two minutes of transfers. With
// QUAYMARK_BENCH_TRACE set, each sample and estimate, and each change of
// the progress rows, is written on standard error.
#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "bench_session.h"
#include "figure_table.h"
#include "progress_figures.h"
#include "progress_session.h"

namespace quaymark::bench {
namespace {

// 115200 baud, 10 bits a byte.
constexpr int kLineRate = 11520;
// Some 10.5 s of ZMODEM at the line's rate; whole XMODEM blocks.
constexpr std::int64_t kFileSize = 118784;
constexpr int kDefaultRuns = 2;

// Within 5% of the file or 16 KiB, whichever is more: in KiB.
double AllowedKiB() { return std::max(0.05 * static_cast<double>(kFileSize), 16384.0) / 1024; }

std::vector<Row> Rows() {
  const auto at_most = [](double limit) { return [limit]() -> std::optional<double> { return limit; }; };
  const double allowed_percent = AllowedKiB() * 1024 * 100 / static_cast<double>(kFileSize);
  char percent_goal[64], kib_goal[64];
  std::snprintf(percent_goal, sizeof percent_goal, "<= %.3g %% (16 KiB)", allowed_percent);
  std::snprintf(kib_goal, sizeof kib_goal, "<= %.3g KiB (5%% or 16)", AllowedKiB());
  std::vector<Row> rows;
  const auto add = [&rows](std::string figure, std::string label, std::string goal,
                           std::function<std::optional<double>()> limit, std::string unit) {
    rows.push_back(
        {std::move(figure), std::move(label), false, std::move(goal), std::move(limit), false, std::move(unit)});
  };
  for (const ProtocolCase& protocol : ProtocolCases()) {
    const std::string& name = protocol.name;
    if (protocol.direction == Direction::kSend) {
      add(name + ": percent %", name + " send: done off the line, worst after 5 s", percent_goal,
          at_most(allowed_percent), "%");
      add(name + ": percent KiB", "  the same in KiB", kib_goal, at_most(AllowedKiB()), "KiB");
      add(name + ": left s", "  time left off the time taken, median", "<= 3 s", at_most(3), "s");
    } else {
      add(name + ": rate worst %", name + " receive: rate (3 s) off the line's, worst", "<= 1 %", at_most(1), "%");
      add(name + ": rate median %", "  rate (3 s) off the line's, median", "<= 1 %", at_most(1), "%");
    }
    const std::string mapped = name == "sz" ? " (maps, pagemap)" : "";
    add(name + ": cpu median ms", "  CPU per sample, median" + mapped, "<= 0.25 ms", at_most(0.25), "ms");
    add(name + ": cpu worst ms", "  CPU per sample, worst" + mapped, "<= 0.25 ms", at_most(0.25), "ms");
    add(name + ": time s", "  the transfer's time", "", nullptr, "s");
  }
  return rows;
}

std::vector<Row> SessionRows(const Figures& figures) {
  const auto at_most = [](double limit) { return [limit]() -> std::optional<double> { return limit; }; };
  const auto script_and = [&figures](double share) {
    return [&figures, share]() -> std::optional<double> {
      const auto script = figures.MedianOf("time s (script)");
      return script ? std::optional(*script * (1 + share)) : std::nullopt;
    };
  };
  std::vector<Row> rows;
  const auto add = [&rows](std::string figure, std::string label, std::string goal,
                           std::function<std::optional<double>()> limit, std::string unit) {
    rows.push_back(
        {std::move(figure), std::move(label), false, std::move(goal), std::move(limit), unit.empty(), std::move(unit)});
  };
  add("time s (watched)", "ZMODEM send watched: Enter to the result", "<= script + 2 %", script_and(0.02), "s");
  add("time s (script)", "  the same command by a shell script", "", nullptr, "s");
  add("cpu % (watched)", "  the program's CPU, of one core", "<= 1 %", at_most(1), "%");
  add("updates /s (watched)", "  rows 23-24 changed, a second", "<= 4", at_most(4), "/s");
  add("most in 1 s (watched)", "  rows 23-24 changed, most in one second", "<= 4", at_most(4), "");
  add("output B/s (watched)", "  written to the terminal", "", nullptr, "B/s");
  add("time s (2400)", "the same on a terminal of 2400 baud", "", nullptr, "s");
  add("cpu % (2400)", "  the program's CPU, of one core", "<= 1 %", at_most(1), "%");
  add("updates /s (2400)", "  rows 23-24 changed, a second", "<= 1", at_most(1), "/s");
  add("most in 1 s (2400)", "  rows 23-24 changed, most in one second", "<= 1", at_most(1), "");
  add("output B/s (2400)", "  written to the terminal", "", nullptr, "B/s");
  return rows;
}

}  // namespace
}  // namespace quaymark::bench

int main(int argc, char** argv) {
  using namespace quaymark::bench;
  auto arguments = ParseArguments(argc, argv, "quaymark_progress_bench", QUAYMARK_BINARY);
  if (!arguments) return 2;
  // Each run is a minute of transfers: fewer than the other benchmarks'.
  if (std::none_of(argv + 1, argv + argc, [](const char* arg) { return std::strcmp(arg, "--runs") == 0; })) {
    arguments->runs = kDefaultRuns;
  }
  Figures figures, session;
  for (int run = 0; run < arguments->runs; ++run) {
    for (const ProtocolCase& protocol : ProtocolCases()) {
      WatchTransfer(figures, protocol, QUAYMARK_RELAY, kFileSize, kLineRate);
    }
    SendThroughProgram(session, arguments->program, QUAYMARK_EXAMPLES, QUAYMARK_RELAY, kLineRate, 0, "watched");
    SendByScript(session, QUAYMARK_EXAMPLES, QUAYMARK_RELAY, kLineRate);
    SendThroughProgram(session, arguments->program, QUAYMARK_EXAMPLES, QUAYMARK_RELAY, kLineRate, 2400, "2400");
  }
  const std::string runs = std::to_string(arguments->runs) + " runs; median, min, max of each run's figure";
  PrintTable(figures, Rows(), "Progress measured from outside: lrzsz over a line of 11,520 B/s",
             "a file of " + std::to_string(kFileSize) + " random bytes, sampled every 250 ms; " + runs);
  PrintTable(
      session, SessionRows(session), "A transfer watched: " + arguments->program,
      "the demo's ZMODEM entry, a file of 229376 random bytes over the same line; xterm-256color 80 x 25; " + runs);
  return 0;
}
