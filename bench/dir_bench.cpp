// What a big directory costs a transfer, measured on the real program in a
// pseudo-terminal: a protocol whose directory holds no file, 100,000 files
// or 1,000,000 files. For a receive, how much later its command starts
// than in the empty directory, how long from its end the menu takes to
// come back, how soon it then answers a key, and the peak memory; for Tab at a file name that all the names
// begin with, its time beside the floor of a plain reading of the
// directory's names. Medians of several runs, with their minimum and
// maximum, beside their goals. Not a test: it prints what it found and
// ends with status 0 whatever it found. Making the million files takes a
// while the first time; they are kept in the workspace for every run.
//
//   quaymark_dir_bench [--runs N] [PROGRAM]
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bench_session.h"
#include "figure_table.h"

namespace quaymark::bench {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The directories, the program's files and a start directory, removed at
// the end; HOME is the workspace, so that a protocol's "~/..." names a
// directory in it within the record's 30 characters.
class Workspace {
 public:
  Workspace() {
    std::string pattern = (fs::temp_directory_path() / "quaymark-dir-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary directory");
    top_ = pattern;
    fs::create_directories(top_ / "config");
    fs::create_directories(top_ / "work");
    std::ofstream(top_ / "config" / "quaymark.cfg", std::ios::binary) << "M\r\n1\r\n2400\r\nN\r\nN\r\n";
  }
  ~Workspace() {
    std::error_code ignored;
    fs::remove_all(top_, ignored);
  }
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  // "~/dN", a directory of `count` empty files "file-0000000" and on.
  std::string Directory(int count) {
    const std::string name = "d" + std::to_string(count);
    const fs::path directory = top_ / name;
    if (!fs::exists(directory)) {
      fs::create_directories(directory);
      char file[32];
      for (int n = 0; n < count; ++n) {
        std::snprintf(file, sizeof file, "file-%07d", n);
        const int fd = ::openat(AT_FDCWD, (directory / file).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0) ::close(fd);
      }
    }
    return "~/" + name;
  }
  fs::path Path(const std::string& home_path) const { return top_ / home_path.substr(2); }

  // The table of one protocol "Bench" in `program_dir`: a send of the
  // names, and a receive that says it started and waits a little, so that
  // its start is seen apart from the repaint after it.
  void WriteTable(const std::string& program_dir) const {
    const auto field = [](std::string text, std::size_t width) {
      text.resize(width, ' ');
      return text;
    };
    std::ofstream(top_ / "config" / "proto.cfg", std::ios::binary)
        << field("Bench", 15) << field(program_dir, 30) << field("true %f", 72)
        << field("echo receiving; sleep 0.3", 72) << field("", 3);
  }

  e2e::SessionOptions Options(const std::string& program) const {
    e2e::SessionOptions options = ProgramIn(program, top_.string());
    options.env["HOME"] = top_.string();
    return options;
  }

 private:
  fs::path top_;
};

// The floor: the names of `directory` read as a C program reads them,
// nothing looked up.
double PlainRead(const fs::path& directory) {
  const auto start = Clock::now();
  std::size_t names = 0;
  if (DIR* dir = ::opendir(directory.c_str())) {
    while (::readdir(dir) != nullptr) ++names;
    ::closedir(dir);
  }
  return names > 0 ? Ms(Clock::now() - start) : 0;
}

// The menu is shown: its last item and the date (the hidden cursor stays
// where the drawing left it; a wait for the screen ends once output stops).
bool MenuShown(const BenchSession& term) { return term.Text(12, 31, 5) == U" Quit" && term.Text(21, 71, 1) == U"-"; }

// Item `item`'s label in the monochrome highlight, black on light grey.
bool Highlighted(const BenchSession& term, int item) { return term.Colours(5 + item, 31) == CellColours{0, 7}; }

double PeakMemory(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmHWM:")) return std::stod(line.substr(6)) * 1024;
  return 0;
}

// One receive and one Tab in the directory of `count` files, noted under
// `label`.
void RunOnce(Figures& figures, Workspace& workspace, const std::string& program, int count, const std::string& label) {
  const std::string directory = workspace.Directory(count);
  workspace.WriteTable(directory);
  const auto missing = [&](const std::string& what) { figures.missing.push_back(label + ": " + what); };
  BenchSession term(workspace.Options(program));
  if (!term.Settle([&] { return MenuShown(term); }, 100ms)) return missing("no menu");

  term.Type("r");
  if (!term.Settle([&] { return term.Text(8, 6, 19) == U"[ Receive File(s) ]"; })) return missing("no list");
  term.Type("\r");
  if (!term.Settle([&] { return term.Text(19, 21, 10) == U"Automatica" && term.CursorAt(19, 63); }))
    return missing("no quit question");
  term.Type("n");
  term.Settle([] { return true; });
  term.Type("\r");
  // Its line scrolls up by one when it ends.
  const auto started = term.Settle([&] { return term.Text(23, 1, 9) == U"receiving"; }, 100ms);
  if (!started) return missing("the command did not start");
  figures.Note(label + ": command starts", Ms(started->time));
  const auto back = term.Settle([&] { return MenuShown(term) && Highlighted(term, 2); }, 30ms, 120s);
  if (!back) return missing("no menu after it");
  // What the command's end costs: the files that arrived found, the menu
  // painted; the command's own 0.3 s aside.
  figures.Note(label + ": menu back", Ms(back->time - started->time) - 300);
  term.Type("\x1b[B");
  const auto moved = term.Settle([&] { return Highlighted(term, 3); });
  if (!moved) return missing("the menu did not answer Down");
  figures.Note(label + ": menu answers", Ms(moved->time));
  figures.Note(label + ": memory", PeakMemory(term.Pid()));

  if (count > 0) {
    term.Type("s");
    if (!term.Settle([&] { return term.Text(8, 6, 16) == U"[ Send File(s) ]"; })) return missing("no send list");
    term.Type("\r");
    if (!term.Settle([&] { return term.Text(19, 21, 11) == U"File # 1 : " && term.CursorAt(19, 32); }))
      return missing("no file name prompt");
    term.Type("file-");
    term.Settle([&] { return term.CursorAt(19, 37); });
    figures.Note(label + ": plain read", PlainRead(workspace.Path(directory)));
    term.Type("\t");
    const auto completed = term.Settle(
        [&] { return term.Text(19, 32, 7) == U"file-00" || term.Text(19, 32, 7) == U"file-0▓"; }, 30ms, 60s);
    if (!completed) return missing("Tab completed nothing");
    figures.Note(label + ": Tab", Ms(completed->time));
    term.Type("\x1b");
    term.Settle([&] { return MenuShown(term); }, 100ms);
  }
  term.Type("q");
  term.TimeToEnd(30s);
}

std::vector<Row> Rows(const Figures& figures) {
  const auto plus = [&figures](const std::string& figure, double more) {
    return [&figures, figure, more]() -> std::optional<double> {
      const auto median = figures.MedianOf(figure);
      return median ? std::optional(*median + more) : std::nullopt;
    };
  };
  const auto times = [&figures](const std::string& figure, double factor) {
    return [&figures, figure, factor]() -> std::optional<double> {
      const auto median = figures.MedianOf(figure);
      return median ? std::optional(*median * factor) : std::nullopt;
    };
  };
  std::vector<Row> rows = {
      {"empty: command starts", "receive, empty directory: command starts", false, "", nullptr},
      {"empty: menu back", "  from the command's end to the menu", false, "", nullptr},
      {"empty: menu answers", "  then the menu answers Down", false, "", nullptr},
      {"empty: memory", "  peak memory", true, "", nullptr},
  };
  for (const std::string size : {"100,000", "1,000,000"}) {
    rows.push_back({size + ": command starts", "receive, " + size + " files: command starts", false, "<= empty + 50 ms",
                    plus("empty: command starts", 50)});
    rows.push_back({size + ": menu back", "  from the command's end to the menu", false, "", nullptr});
    rows.push_back({size + ": menu answers", "  then the menu answers Down", false, "<= 2 x empty + 1 ms", [&figures] {
                      const auto empty = figures.MedianOf("empty: menu answers");
                      return empty ? std::optional(2 * *empty + 1) : std::nullopt;
                    }});
    rows.push_back({size + ": memory", "  peak memory", true, "<= empty + 10 MB", plus("empty: memory", 10e6)});
    rows.push_back({size + ": plain read", "plain read of the names, " + size, false, "", nullptr});
    rows.push_back(
        {size + ": Tab", "Tab at \"file-\", " + size, false, "<= 2 x plain read", times(size + ": plain read", 2)});
  }
  return rows;
}

void Print(const Figures& figures, const std::string& program, int runs) {
  PrintTable(figures, Rows(figures), "Quaymark in big directories: " + program,
             "a receive and Tab in directories of 0, 100,000 and 1,000,000 files; " + std::to_string(runs) +
                 " runs; median, min, max");
}

void RunAll(Figures& figures, Workspace& workspace, const std::string& program) {
  RunOnce(figures, workspace, program, 0, "empty");
  RunOnce(figures, workspace, program, 100000, "100,000");
  RunOnce(figures, workspace, program, 1000000, "1,000,000");
}

}  // namespace
}  // namespace quaymark::bench

int main(int argc, char** argv) {
  const auto arguments = quaymark::bench::ParseArguments(argc, argv, "quaymark_dir_bench", QUAYMARK_BINARY);
  if (!arguments) return 2;
  quaymark::bench::Workspace workspace;
  quaymark::bench::Figures warm_up, figures;
  // The first run makes the files and warms the caches; it is not counted.
  quaymark::bench::RunAll(warm_up, workspace, arguments->program);
  for (int run = 0; run < arguments->runs; ++run) quaymark::bench::RunAll(figures, workspace, arguments->program);
  quaymark::bench::Print(figures, arguments->program, arguments->runs);
  return 0;
}
