// What Quaymark's files cost, measured on the real program in a
// pseudo-terminal with the demo settings and colours: a deletion from
// tables of 10,000 and 100,000 records beside the floor of copying the
// table, flushing the copy and renaming it over the table; and the start
// with a first line of 10 MB in the settings file, the colour file or
// ports.cfg beside a normal start, in time to the first frame and in peak
// memory. Medians of several runs, with their minimum and maximum, beside
// their goals. Not a test: it prints what it found and ends with status 0
// whatever it found.
//
//   quaymark_file_bench [--runs N] [PROGRAM]
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench_session.h"
#include "figure_table.h"

namespace quaymark::bench {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// ---- The configuration ---------------------------------------------------------------

std::string FileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The files are written a piece at a time: the bench itself stays small,
// since every start forks it, and a fork takes longer the more memory
// there is to map.
void PutFile(const fs::path& path, const std::string& head, std::size_t blanks, const std::string& tail) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << head;
  const std::string block(64 * 1024, ' ');
  for (std::size_t left = blanks; left > 0; left -= std::min(left, block.size()))
    out.write(block.data(), static_cast<std::streamsize>(std::min(left, block.size())));
  out << tail;
}

// A table of `count` records "Protocol N" with templates for sz and rz.
void PutTable(const fs::path& path, int count) {
  const auto field = [](std::string text, std::size_t width) {
    text.resize(width, ' ');
    return text;
  };
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (int n = 1; n <= count; ++n)
    out << field("Protocol " + std::to_string(n), 15) << field("", 30) << field("sz %f", 72) << field("rz", 72)
        << field("", 3);
}

// A directory for all the configurations of a bench, removed at its end:
// removing files of 10 and 20 MB between the runs would slow the next
// ones on a file system that discards freed blocks.
class Workspace {
 public:
  Workspace() {
    std::string pattern = (fs::temp_directory_path() / "quaymark-file-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary directory");
    top_ = pattern;
  }
  ~Workspace() {
    std::error_code ignored;
    fs::remove_all(top_, ignored);
  }
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  // A new directory in the workspace.
  fs::path NewDirectory() {
    const fs::path directory = top_ / std::to_string(++made_);
    fs::create_directories(directory);
    return directory;
  }

 private:
  fs::path top_;
  int made_ = 0;
};

// A configuration directory of the demo's files, changed by the caller,
// and a working directory.
class Configuration {
 public:
  explicit Configuration(Workspace& workspace) : top_(workspace.NewDirectory()) {
    fs::create_directories(top_ / "config");
    fs::create_directories(top_ / "work");
    for (const char* name : {"quaymark.cfg", "quayclr.cfg", "proto.cfg"})
      fs::copy_file(fs::path(QUAYMARK_EXAMPLES) / name, File(name));
  }

  fs::path File(const char* name) const { return top_ / "config" / name; }

  e2e::SessionOptions Options(const std::string& program) const { return ProgramIn(program, top_.string()); }

 private:
  fs::path top_;
};

// ---- The program at work ---------------------------------------------------------------

// The menu is shown: its last item and the date (the hidden cursor stays
// where the drawing left it; a wait for the screen ends once output stops).
bool MenuShown(const BenchSession& term) { return term.Text(12, 31, 5) == U" Quit" && term.Text(21, 71, 1) == U"-"; }

// Starts the program on `configuration`; the session once the menu is
// shown, its time to the first frame and its peak memory noted as `figure`.
std::unique_ptr<BenchSession> StartAtTheMenu(Figures& figures, const Configuration& configuration,
                                             const std::string& program, const std::string& figure) {
  auto term = std::make_unique<BenchSession>(configuration.Options(program));
  const std::optional<Burst> first = term->Settle([&] { return MenuShown(*term); }, 200ms);
  if (!first) {
    figures.missing.push_back(figure + ": no menu");
    return nullptr;
  }
  figures.Note(figure + ": start", Ms(first->time));
  std::ifstream status("/proc/" + std::to_string(term->Pid()) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmHWM:")) figures.Note(figure + ": memory", std::stod(line.substr(6)) * 1024);
  return term;
}

// Measurements start on a quiet machine: the files are on the disk, and the
// last program has gone.
void Settle() {
  ::sync();
  std::this_thread::sleep_for(50ms);
}

void RunStart(Figures& figures, Workspace& workspace, const std::string& program, const std::string& figure,
              const std::function<void(Configuration&)>& change) {
  Configuration configuration(workspace);
  change(configuration);
  Settle();
  if (auto term = StartAtTheMenu(figures, configuration, program, figure)) {
    term->Type("q");
    term->TimeToEnd();
  }
}

// The floor of a deletion: the table copied in blocks into a new file in
// its directory, flushed and renamed over it.
double CopyFlushRename(const fs::path& table) {
  const auto start = Clock::now();
  const fs::path copy = table.parent_path() / "floor-copy";
  const int in = ::open(table.c_str(), O_RDONLY | O_CLOEXEC);
  const int out = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  std::vector<char> block(1 << 20);
  for (ssize_t got; (got = ::read(in, block.data(), block.size())) > 0;)
    if (::write(out, block.data(), static_cast<std::size_t>(got)) != got) break;
  ::fsync(out);
  ::close(out);
  ::close(in);
  fs::rename(copy, table);
  return Ms(Clock::now() - start);
}

void RunDelete(Figures& figures, Workspace& workspace, const std::string& program, int records,
               const std::string& label) {
  Configuration configuration(workspace);
  PutTable(configuration.File("proto.cfg"), records);
  Settle();
  figures.Note("floor (" + label + ")", CopyFlushRename(configuration.File("proto.cfg")));
  Settle();
  auto term = StartAtTheMenu(figures, configuration, program, "delete (" + label + ")");
  if (!term) return;
  term->Type("d");
  if (!term->Settle([&] { return term->Text(2, 56, 20) == U"[ Delete Protocols ]"; })) {
    figures.missing.push_back("delete (" + label + "): no list");
    return;
  }
  term->Type("\r");
  const std::optional<Burst> done = term->Settle([&] { return term->Text(3, 54, 1) == U"▓" && MenuShown(*term); });
  if (!done) {
    figures.missing.push_back("delete (" + label + "): no menu after it");
    return;
  }
  figures.Note("delete (" + label + ")", Ms(done->time));
  if (fs::file_size(configuration.File("proto.cfg")) != static_cast<std::uintmax_t>(records - 1) * 192)
    figures.missing.push_back("delete (" + label + "): the table is not one record shorter");
  term->Type("q");
  term->TimeToEnd();
}

constexpr std::size_t kTenMegabytes = 10 << 20;

void RunAll(Figures& figures, Workspace& workspace, const std::string& program) {
  RunStart(figures, workspace, program, "normal", [](Configuration&) {});
  // The first value followed by 10 MB of blanks, which it loses as trailing blanks.
  RunStart(figures, workspace, program, "settings", [](Configuration& c) {
    const std::string settings = FileText(c.File("quaymark.cfg"));
    PutFile(c.File("quaymark.cfg"), settings.substr(0, 1), kTenMegabytes, settings.substr(1));
  });
  RunStart(figures, workspace, program, "colours", [](Configuration& c) {
    const std::string colours = FileText(c.File("quayclr.cfg"));
    const std::size_t line_end = colours.find('\r');
    PutFile(c.File("quayclr.cfg"), colours.substr(0, line_end), kTenMegabytes, colours.substr(line_end));
  });
  // A first line of 10 MB, which is bad and read past, and a good one.
  RunStart(figures, workspace, program, "ports",
           [](Configuration& c) { PutFile(c.File("ports.cfg"), "COM1=/", kTenMegabytes, "\nCOM2=/dev/ttyUSB0\n"); });
  RunDelete(figures, workspace, program, 10000, "10,000");
  RunDelete(figures, workspace, program, 100000, "100,000");
}

// ---- The table -------------------------------------------------------------------------

std::optional<double> AtMost(std::optional<double> a, double b) { return a ? std::optional(std::min(*a, b)) : b; }
std::optional<double> Plus(std::optional<double> a, double b) { return a ? std::optional(*a + b) : std::nullopt; }

std::vector<Row> Rows(const Figures& figures) {
  const auto scaled = [&figures](const std::string& figure, double factor) {
    return [&figures, figure, factor]() -> std::optional<double> {
      const auto median = figures.MedianOf(figure);
      return median ? std::optional(*median * factor) : std::nullopt;
    };
  };
  return {
      {"normal: start", "start to the first frame, normal files", false, "", nullptr},
      {"settings: start", "  with a 10 MB first line in quaymark.cfg", false, "<= 1.5 x normal",
       scaled("normal: start", 1.5)},
      {"colours: start", "  with a 10 MB first line in quayclr.cfg", false, "<= 1.5 x normal",
       scaled("normal: start", 1.5)},
      {"ports: start", "  with a 10 MB first line in ports.cfg", false, "<= 1.5 x normal",
       scaled("normal: start", 1.5)},
      {"normal: memory", "peak memory, normal files", true, "", nullptr},
      {"settings: memory", "  with a 10 MB first line in quaymark.cfg", true, "<= normal + 0.25 MB",
       [&figures] { return Plus(figures.MedianOf("normal: memory"), 0.25e6); }},
      {"colours: memory", "  with a 10 MB first line in quayclr.cfg", true, "<= normal + 0.25 MB",
       [&figures] { return Plus(figures.MedianOf("normal: memory"), 0.25e6); }},
      {"ports: memory", "  with a 10 MB first line in ports.cfg", true, "<= normal + 0.25 MB",
       [&figures] { return Plus(figures.MedianOf("normal: memory"), 0.25e6); }},
      {"floor (10,000)", "copy, flush, rename: 10,000 records", false, "", nullptr},
      {"delete (10,000)", "delete: 10,000 records", false, "<= 2 x floor, 8 ms",
       [scaled] { return AtMost(scaled("floor (10,000)", 2)(), 8); }},
      {"floor (100,000)", "copy, flush, rename: 100,000 records", false, "", nullptr},
      {"delete (100,000)", "delete: 100,000 records", false, "<= 2 x floor, 50 ms",
       [scaled] { return AtMost(scaled("floor (100,000)", 2)(), 50); }},
  };
}

void Print(const Figures& figures, const std::string& program, int runs) {
  PrintTable(figures, Rows(figures), "Quaymark's files: " + program,
             "demo settings and colours, xterm-256color 80 x 25; " + std::to_string(runs) + " runs; median, min, max");
}

}  // namespace
}  // namespace quaymark::bench

int main(int argc, char** argv) {
  const auto arguments = quaymark::bench::ParseArguments(argc, argv, "quaymark_file_bench", QUAYMARK_BINARY);
  if (!arguments) return 2;
  const int runs = arguments->runs;
  const std::string& program = arguments->program;
  // The first run warms the caches and is not counted.
  quaymark::bench::Workspace workspace;
  quaymark::bench::Figures warm_up, figures;
  quaymark::bench::RunAll(warm_up, workspace, program);
  for (int run = 0; run < runs; ++run) quaymark::bench::RunAll(figures, workspace, program);
  quaymark::bench::Print(figures, program, runs);
  return 0;
}
