// What F3's repeat of the last transfer costs, measured on the real program
// in a pseudo-terminal, beside opening the Send list: with a table of 12
// records and one of 100,000, the last send's protocol being the 12th. From
// F3 to the quit question: its time, the writes to the terminal (frames)
// and the program's read calls, against those of the Send list's one read
// of the table; from Enter to the command's first output: its time and the
// program's writes (the command line's frame, and the terminal handed over).
// Medians of several runs, with their minimum and maximum, beside their
// goals. Not a test: it prints what it found and ends with status 0
// whatever it found.
//
//   quaymark_repeat_bench [--runs N] [PROGRAM]
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "bench_session.h"
#include "figure_table.h"

namespace quaymark::bench {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::u32string_view kQuestion = U" Automatically quit after transfer? [Y/N]: ";

// A configuration of `records` protocols "Protocol N", the 12th running
// "echo REPEATED %f; sleep 0.3" in the start directory, and a history whose last send
// was fw.img with it; removed at the end.
class Configuration {
 public:
  explicit Configuration(int records) {
    std::string pattern = (fs::temp_directory_path() / "quaymark-repeat-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary directory");
    top_ = pattern;
    fs::create_directories(top_ / "config");
    fs::create_directories(top_ / "work");
    std::ofstream(top_ / "config" / "quaymark.cfg", std::ios::binary) << "M\r\n1\r\n2400\r\nN\r\nN\r\n";
    std::ofstream(top_ / "work" / "fw.img", std::ios::binary) << std::string(250000, 'f');
    const auto field = [](std::string text, std::size_t width) {
      text.resize(width, ' ');
      return text;
    };
    std::ofstream table(top_ / "config" / "proto.cfg", std::ios::binary);
    for (int n = 1; n <= records; ++n) {
      const bool repeated = n == 12;
      table << field("Protocol " + std::to_string(n), 15) << field(repeated ? "." : "", 30)
            << field(repeated ? "echo REPEATED %f; sleep 0.3" : "sz %f", 72) << field("rz", 72) << field("", 3);
    }
    std::ofstream(top_ / "config" / "quaymark.hst", std::ios::binary) << "Send\tProtocol 12\tfw.img\n";
    fs::permissions(top_ / "config" / "quaymark.hst", fs::perms::owner_read | fs::perms::owner_write);
  }
  ~Configuration() {
    std::error_code ignored;
    fs::remove_all(top_, ignored);
  }
  Configuration(const Configuration&) = delete;
  Configuration& operator=(const Configuration&) = delete;

  e2e::SessionOptions Options(const std::string& program) const { return ProgramIn(program, top_.string()); }

 private:
  fs::path top_;
};

// The read and write system calls the process has made so far.
struct Calls {
  double reads = 0, writes = 0;
};
std::optional<Calls> CallsOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/io");
  Calls calls;
  int found = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("syscr:")) calls.reads = std::stod(line.substr(6)), ++found;
    if (line.starts_with("syscw:")) calls.writes = std::stod(line.substr(6)), ++found;
  }
  return found == 2 ? std::optional(calls) : std::nullopt;
}

bool MenuShown(const BenchSession& term) { return term.Text(12, 31, 5) == U" Quit" && term.Text(21, 71, 1) == U"-"; }

// `what` measured from typing `key` until `shown`: its time, and the
// writes and reads the program made meanwhile.
bool Measure(Figures& figures, BenchSession& term, const std::string& what, const std::function<void()>& key,
             const std::function<bool()>& shown) {
  const auto before = CallsOf(term.Pid());
  key();
  const auto burst = term.Settle(shown);
  const auto after = CallsOf(term.Pid());
  if (!burst || !before || !after) {
    figures.missing.push_back(what + ": not shown");
    return false;
  }
  figures.Note(what + ": time", Ms(burst->time));
  figures.Note(what + ": writes", after->writes - before->writes);
  figures.Note(what + ": reads", after->reads - before->reads);
  return true;
}

void RunOnce(Figures& figures, const std::string& program, int records, const std::string& label) {
  Configuration configuration(records);
  BenchSession term(configuration.Options(program));
  if (!term.Settle([&] { return MenuShown(term); }, 200ms)) {
    figures.missing.push_back(label + ": no menu");
    return;
  }
  // The Send list, for its one read of the table; Esc back to the menu.
  if (!Measure(
          figures, term, "list " + label, [&] { term.Type("s"); },
          [&] { return term.Text(8, 3, 1) == U"╔" || term.Text(2, 3, 1) == U"╔"; }))
    return;
  term.Press(VTERM_KEY_ESCAPE);
  if (!term.Settle([&] { return MenuShown(term) && term.Text(8, 3, 1) == U"▓"; })) return;

  if (!Measure(
          figures, term, "F3 " + label, [&] { term.Press(static_cast<VTermKey>(VTERM_KEY_FUNCTION(3))); },
          [&] { return term.Text(19, 20, static_cast<int>(kQuestion.size())) == kQuestion; }))
    return;
  if (!Measure(
          figures, term, "Enter " + label, [&] { term.Press(VTERM_KEY_ENTER); },
          [&] {
            for (int row = 23; row <= 25; ++row)
              if (term.Text(row, 1, 15) == U"REPEATED fw.img") return true;
            return false;
          }))
    return;
  term.Settle([&] { return MenuShown(term) && term.Text(23, 1, 5) == U"Send "; });
  term.Type("q");
  term.TimeToEnd();
}

void RunAll(Figures& figures, const std::string& program) {
  RunOnce(figures, program, 12, "(12)");
  RunOnce(figures, program, 100000, "(100,000)");
}

std::vector<Row> Rows(const Figures& figures) {
  const auto median = [&figures](const std::string& figure, double factor, double plus) {
    return [&figures, figure, factor, plus]() -> std::optional<double> {
      const auto found = figures.MedianOf(figure);
      return found ? std::optional(*found * factor + plus) : std::nullopt;
    };
  };
  const auto at_most = [](double limit) { return [limit]() -> std::optional<double> { return limit; }; };
  std::vector<Row> rows;
  for (const std::string label : {"(12)", "(100,000)"}) {
    const std::string table = label == "(12)" ? "12 records" : "100,000 records";
    rows.push_back({"list " + label + ": time", "Send list: " + table, false, "", nullptr});
    rows.push_back({"list " + label + ": reads", "  read calls", false, "", nullptr, true});
    rows.push_back({"F3 " + label + ": time", "F3 to the question: " + table, false, "<= list + 2 ms",
                    median("list " + label + ": time", 1, 2)});
    rows.push_back({"F3 " + label + ": writes", "  frames (writes)", false, "1", at_most(1), true});
    rows.push_back({"F3 " + label + ": reads", "  read calls", false, "<= list's + 2 (history)",
                    median("list " + label + ": reads", 1, 2), true});
    rows.push_back({"Enter " + label + ": time", "Enter to the command's output: " + table, false, "", nullptr});
    rows.push_back(
        {"Enter " + label + ": writes", "  writes before it: the frame, the hand-over", false, "", nullptr, true});
  }
  return rows;
}

}  // namespace
}  // namespace quaymark::bench

int main(int argc, char** argv) {
  const auto arguments = quaymark::bench::ParseArguments(argc, argv, "quaymark_repeat_bench", QUAYMARK_BINARY);
  if (!arguments) return 2;
  quaymark::bench::Figures warm_up, figures;
  // The first run warms the caches and is not counted.
  quaymark::bench::RunAll(warm_up, arguments->program);
  for (int run = 0; run < arguments->runs; ++run) quaymark::bench::RunAll(figures, arguments->program);
  quaymark::bench::PrintTable(
      figures, quaymark::bench::Rows(figures), "F3's repeat of the last transfer: " + arguments->program,
      "monochrome, xterm-256color 80 x 25; " + std::to_string(arguments->runs) + " runs; median, min, max");
  return 0;
}
