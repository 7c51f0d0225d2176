// What a user of Quaymark feels, measured on the real program in a
// pseudo-terminal of 80 x 25 with TERM=xterm-256color and the demo
// configuration, shown on a terminal that forgets the glyph to repeat
// after any control sequence, as xterm and VTE do: the first frame (its
// time and CPU time beside dialog's drawing a menu of the same items, its
// bytes and writes, also without rep, on a terminal that ignores rep as
// GNU screen does, on tmux-256color, which has neither rep nor bce, on a
// terminal that never answers the question whether it repeats, and on
// serial lines of 2400 to 115200 baud beside dialog's), a repaint after a
// resize, the bytes and latency of a key in the menu and in a pick list of
// 12 entries, the CPU used while waiting, the peak resident memory, the
// time and the bytes from Esc to the end (on tmux-256color too), a paste of
// 100 KB into a file name's prompt, and the table operations on a table of
// 12 and of 10,000 records. Each figure is taken in several runs and
// printed as the median with its minimum and maximum, beside its goal.
// This is not a test: it prints what it found and ends with status 0
// whatever the figures are.
//
//   quaymark_bench [--runs N] [PROGRAM]
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench_session.h"
#include "menu_figures.h"

namespace quaymark::bench {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kListEntries = 12;
constexpr int kBigTable = 10000;
constexpr std::size_t kPasteBytes = 100 * 1024;
constexpr std::size_t kRecordSize = 192;

// The demo colours as xterm numbers them: text 15 on 1 is bright white on
// blue, the highlight 1 on 3 is blue on cyan.
constexpr CellColours kText{15, 4};
constexpr CellColours kHighlight{4, 6};
constexpr CellColours kGreyOnBlack{7, 0};

// The menu's seven items stand on rows 6 to 12 from column 31. The pick
// list of 12 entries has its top edge on row 2 and its entries on rows 3 to
// 14 from column 54. The cursor is hidden in both, and stays where the
// drawing left it: a wait for the screen ends once the output stops.
constexpr int kMenuItems = 7;
constexpr int kListTop = 2;

// Terminal descriptions whose first frame is measured too: one without rep.
constexpr const char* kOtherTerminals[] = {"xterm-256color-norep", "tmux-256color"};
constexpr const char* kDialog = "/usr/bin/dialog";

// ---- The program's files ---------------------------------------------------

std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Padded(const std::string& text, std::size_t width) {
  return (text + std::string(width, ' ')).substr(0, width);
}

// A table of `count` records named "Protocol 1" and so on.
std::string ProtocolTable(int count) {
  std::string table;
  table.reserve(count * kRecordSize);
  for (int n = 1; n <= count; ++n) {
    const std::string number = std::to_string(n);
    table += Padded("Protocol " + number, 15) + Padded("", 30) + Padded("sz -vv %f # " + number, 72) +
             Padded("rz -vv # " + number, 72) + Padded("", 3);
  }
  return table;
}

void WriteWhole(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// A fresh directory with the demo settings and colours and a protocol
// table, and a working directory beside it; removed afterwards.
class Setup {
 public:
  Setup(const std::string& program, const std::string& table) : program_(program) {
    std::string pattern = (fs::temp_directory_path() / "quaymark-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary directory");
    dir_ = pattern;
    fs::create_directories(dir_ / "config");
    fs::create_directories(dir_ / "work");
    for (const char* name : {"quaymark.cfg", "quayclr.cfg"})
      WriteWhole(dir_ / "config" / name, ReadWhole(fs::path(QUAYMARK_EXAMPLES) / name));
    WriteWhole(dir_ / "config" / "proto.cfg", table);
    // Start-up is timed on a quiet machine: the files of this run and the
    // last are on the disk, and the last program has gone.
    ::sync();
    std::this_thread::sleep_for(50ms);
  }
  ~Setup() {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  Setup(const Setup&) = delete;
  Setup& operator=(const Setup&) = delete;

  e2e::SessionOptions Options() const {
    e2e::SessionOptions options;
    options.program = program_;
    options.env["QUAYMARK"] = (dir_ / "config").string() + "/";
    options.working_dir = (dir_ / "work").string();
    return options;
  }

  std::uintmax_t TableSize() const { return fs::file_size(dir_ / "config" / "proto.cfg"); }

 private:
  std::string program_;
  fs::path dir_;
};

// ---- What the screen shows -------------------------------------------------

bool MenuShows(const BenchSession& term, int item) {
  for (int k = 1; k <= kMenuItems; ++k)
    if (term.Colours(5 + k, 31) != (k == item ? kHighlight : kText)) return false;
  return true;
}

bool FirstFrameShown(const BenchSession& term) {
  return term.Text(22, 80, 1) == U"╛" && term.Text(12, 31, 5) == U" Quit" && term.Text(21, 71, 1) == U"-" &&
         MenuShows(term, 1);
}

bool ListShows(const BenchSession& term, const std::u32string& title, int entry) {
  if (term.Text(kListTop, 56, static_cast<int>(title.size())) != title) return false;
  for (int e = 1; e <= kListEntries; ++e)
    if (term.Colours(kListTop + e, 54) != (e == entry ? kHighlight : kText)) return false;
  return true;
}

// Back in the menu with the list and the form gone.
bool BackInMenu(const BenchSession& term) {
  return term.Text(kListTop + 1, 54, 1) == U"▓" && term.Text(15, 5, 1) == U"▓" && term.Text(12, 31, 5) == U" Quit";
}

bool PromptShown(const BenchSession& term, int row, const std::u32string& text, int cursor_column) {
  return term.Text(row, 5, static_cast<int>(text.size())) == text && term.CursorAt(17, cursor_column);
}

// ---- Process figures from /proc --------------------------------------------

struct SchedStat {
  double cpu_us = 0;   // time on a processor
  double wakeups = 0;  // times it was given one
};

std::optional<SchedStat> ReadSchedStat(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  long long run_ns = 0, wait_ns = 0, slices = 0;
  if (!(in >> run_ns >> wait_ns >> slices)) return std::nullopt;
  return SchedStat{static_cast<double>(run_ns) / 1000.0, static_cast<double>(slices)};
}

// The write system calls the process has made so far.
std::optional<double> WriteCalls(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/io");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("syscw:", 0) == 0) return std::stod(line.substr(6));
  return std::nullopt;
}

std::optional<double> PeakResidentBytes(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) * 1024;
  return std::nullopt;
}

// The question whether the terminal repeats, sent before the first frame
// in a write of its own: the cursor position report asked for (u7) before
// the screen is cleared.
bool Probed(const std::string& output) {
  const std::size_t question = output.find("\033[6n");
  return question != std::string::npos && question < output.find("\033[2J");
}
double ProbeWrites(const std::string& output) { return Probed(output) ? 1 : 0; }

// Whether the frames use rep: one after the question's own.
bool Repeats(const std::string& output) {
  const std::size_t clear = output.find("\033[2J");
  if (clear == std::string::npos) return false;
  for (std::size_t at = output.find("\033[", clear); at != std::string::npos; at = output.find("\033[", at + 1)) {
    std::size_t end = at + 2;
    while (end < output.size() && output[end] >= '0' && output[end] <= '9') ++end;
    if (end > at + 2 && end < output.size() && output[end] == 'b') return true;
  }
  return false;
}

// A terminfo directory holding xterm-256color-norep; empty when tic fails.
std::string CompileWithoutRep() {
  const fs::path dir = fs::temp_directory_path() / "quaymark-bench-terminfo";
  fs::create_directories(dir);
  WriteWhole(dir / "norep.src", "xterm-256color-norep|xterm-256color without rep,\n\trep@, use=xterm-256color,\n");
  const std::string command =
      "TERMINFO='" + dir.string() + "' tic -x '" + (dir / "norep.src").string() + "' 2>/dev/null";
  return std::system(command.c_str()) == 0 ? dir.string() : std::string();
}

// ---- Runs ------------------------------------------------------------------

// Every start on a table of 12 records counts as a first frame.
std::string StartUpFigure(const std::string& label) {
  return label == "12" ? "first frame: time" : "start-up (" + label + " records)";
}

class Bench {
 public:
  explicit Bench(std::string program) : program_(std::move(program)) {}

  void Run() {
    static const std::string list_table = ProtocolTable(kListEntries);
    static const std::string big_table = ProtocolTable(kBigTable);
    // dialog starts right after each start of the program on 12 records,
    // as often, so that both medians see the machine as it was.
    RunMenuAndList(list_table);
    RunDialog();
    for (const char* terminal : kOtherTerminals) RunFirstFrameOn(list_table, terminal);
    RunFirstFrameOn(list_table, "xterm-256color", {testing::RepKind::kIgnores, 0});
    RunSilentTerminal(list_table);
    for (const int baud : kLineSpeeds) {
      RunLine(list_table, baud);
      RunDialog(baud);
    }
    RunPaste(list_table);
    for (const auto& [table, label] : {std::pair{&list_table, "12"}, std::pair{&big_table, "10,000"}}) {
      const bool beside_dialog = table == &list_table;
      RunInstall(*table, label);
      if (beside_dialog) RunDialog();
      RunModify(*table, label);
      if (beside_dialog) RunDialog();
      RunDelete(*table, label);
      if (beside_dialog) RunDialog();
    }
  }

  const Figures& Results() const { return figures_; }

 private:
  // Waits for `ready`; false, with a note of what was awaited, if it never came.
  bool Await(BenchSession& term, const std::function<bool()>& ready, const std::string& what,
             std::optional<Burst>* burst = nullptr, milliseconds quiet = kQuiet) {
    std::optional<Burst> settled = term.Settle(ready, quiet);
    if (!settled) figures_.Fail("no " + what, term.Dump());
    if (burst != nullptr) *burst = settled;
    return settled.has_value();
  }

  // Times one key or text and records its bytes and latency as `name`.
  bool Measure(BenchSession& term, const std::string& name, const std::function<void()>& type,
               const std::function<bool()>& ready, bool count_bytes = true) {
    type();
    std::optional<Burst> burst;
    if (!Await(term, ready, name, &burst)) return false;
    if (count_bytes) figures_.Add(name + ": bytes", static_cast<double>(burst->bytes));
    figures_.Add(name + ": latency", Milliseconds(burst->time));
    return true;
  }

  // Waits for the first frame and records its time as `name`.
  std::optional<Burst> FirstFrame(BenchSession& term, const std::string& name) {
    std::optional<Burst> burst;
    if (!Await(
            term, [&] { return FirstFrameShown(term); }, "first frame", &burst, 200ms))
      return std::nullopt;
    figures_.Add(name, Milliseconds(burst->time));
    // The program waits for a key once its first frame is out: what it
    // used of a processor so far is what the first frame cost.
    if (const auto cpu = ReadSchedStat(term.Pid())) figures_.Add(name + " (CPU)", cpu->cpu_us / 1000);
    return burst;
  }

  void RunMenuAndList(const std::string& table) {
    Setup setup(program_, table);
    BenchSession term(setup.Options());
    const std::optional<Burst> first = FirstFrame(term, "first frame: time");
    if (!first) return;
    figures_.Add("first frame: bytes", static_cast<double>(first->bytes));
    figures_.Add("first frame: rep", Repeats(term.Output()) ? 1 : 0);
    if (const auto writes = WriteCalls(term.Pid()))
      figures_.Add("first frame: writes", *writes - ProbeWrites(term.Output()));
    // Rows 23 to 25 are blank in 7 on 0, which must reach the terminal as
    // white on black, not as its default colours.
    figures_.Add("7 on 0 shown as white on black", term.Colours(24, 1) == kGreyOnBlack ? 1 : 0);

    const auto before = ReadSchedStat(term.Pid());
    const std::size_t idle_bytes = term.Drain(2s);
    const auto after = ReadSchedStat(term.Pid());
    if (before && after) {
      figures_.Add("CPU while waiting 2 s in the menu", after->cpu_us - before->cpu_us);
      figures_.Add("wake-ups while waiting 2 s", after->wakeups - before->wakeups);
    }
    figures_.Add("bytes sent while waiting 2 s", static_cast<double>(idle_bytes));

    for (int key = 1; key <= kKeys; ++key) {
      const int item = key % kMenuItems + 1;
      if (!Measure(
              term, "menu Down", [&] { term.Press(VTERM_KEY_DOWN); }, [&] { return MenuShows(term, item); }))
        return;
    }
    // The hot key M moves the highlight to item 4 and opens the list.
    term.Type("m");
    if (!Await(
            term, [&] { return ListShows(term, U"[ Modify Protocols ]", 1); }, "pick list"))
      return;
    for (int key = 1; key <= kKeys; ++key) {
      const int entry = key % kListEntries + 1;
      if (!Measure(
              term, "pick list Down", [&] { term.Press(VTERM_KEY_DOWN); },
              [&] { return ListShows(term, U"[ Modify Protocols ]", entry); }))
        return;
    }
    term.Press(VTERM_KEY_ESCAPE);
    if (!Await(
            term, [&] { return BackInMenu(term) && MenuShows(term, 4); }, "menu after the list"))
      return;

    // A full repaint: the terminal made 80 x 24 and back.
    for (const int rows : {24, 25}) {
      const auto writes_before = WriteCalls(term.Pid());
      term.Resize(rows, 80);
      std::optional<Burst> repaint;
      const auto repainted = [&] { return term.Text(22, 80, 1) == U"╛" && MenuShows(term, 4); };
      if (!Await(term, repainted, "repaint", &repaint, 200ms)) return;
      figures_.Add("repaint: bytes", static_cast<double>(repaint->bytes));
      // Less the byte SIGWINCH's handler writes to the program's signal pipe.
      if (const auto writes = WriteCalls(term.Pid()); writes && writes_before)
        figures_.Add("repaint: writes", *writes - *writes_before - 1);
    }

    if (const auto peak = PeakResidentBytes(term.Pid())) figures_.Add("peak resident memory", *peak);
    term.Press(VTERM_KEY_ESCAPE);
    if (const auto ended = term.TimeToEnd()) {
      figures_.Add("Esc to the end of the program", Milliseconds(*ended));
      figures_.Add("the end after Esc: bytes", static_cast<double>(term.BurstBytes()));
    } else {
      figures_.Fail("no end after Esc", term.Dump());
    }
  }

  // A paste of 100 KB into the first file name's prompt of a send, which
  // takes 255 characters: the rest is refused, with one bell a frame.
  void RunPaste(const std::string& table) {
    Setup setup(program_, table);
    BenchSession term(setup.Options());
    if (!FirstFrame(term, "start-up (paste)")) return;
    const auto shows = [&](const std::string& text) { return term.Dump().find(text) != std::string::npos; };
    term.Type("s");
    if (!Await(
            term, [&] { return shows("[ Send File(s) ]"); }, "send list"))
      return;
    term.Type("\r");
    if (!Await(
            term, [&] { return shows(" File # 1 : "); }, "file prompt"))
      return;
    const auto writes_before = WriteCalls(term.Pid());
    term.Type(std::string(kPasteBytes, 'a'));
    std::optional<Burst> burst;
    // The field holds 255 characters, and the screen all of them.
    const auto pasted = [&] {
      const std::string screen = term.Dump();
      return std::count(screen.begin(), screen.end(), 'a') >= 255;
    };
    if (!Await(term, pasted, "pasted name", &burst, 200ms)) return;
    if (const auto writes = WriteCalls(term.Pid()); writes && writes_before)
      figures_.Add("a paste of 100 KB into a file prompt: writes", *writes - *writes_before);
    figures_.Add("a paste of 100 KB into a file prompt: bytes", static_cast<double>(burst->bytes));
    term.Press(VTERM_KEY_ESCAPE);
    if (!Await(
            term, [&] { return BackInMenu(term) && MenuShows(term, 1); }, "menu after the paste"))
      return;
    term.Type("q");
    term.TimeToEnd();
  }

  // The first frame on a terminal that never answers the question whether
  // it repeats: no rep, and no wait a user would see.
  void RunSilentTerminal(const std::string& table) {
    Setup setup(program_, table);
    BenchSession term(setup.Options());
    term.AnswerQuestions(false);
    const std::optional<Burst> first = FirstFrame(term, "first frame, terminal that never answers: time");
    if (!first) return;
    figures_.Add("first frame, terminal that never answers: bytes", static_cast<double>(first->bytes));
    term.Type("q");
    term.TimeToEnd();
  }

  // The first frame on another terminal description, in a UTF-8 locale;
  // xterm-256color-norep is xterm-256color without rep, compiled with tic.
  // A terminal that ignores rep is named "xterm-256color ignoring rep".
  void RunFirstFrameOn(const std::string& table, const std::string& terminal, TerminalModel model = {}) {
    Setup setup(program_, table);
    e2e::SessionOptions options = setup.Options();
    options.env["TERM"] = terminal;
    if (terminal == "xterm-256color-norep") {
      static const std::string dir = CompileWithoutRep();
      if (dir.empty()) return;
      options.env["TERMINFO"] = dir;
    }
    const std::string name = terminal + (model.rep == testing::RepKind::kIgnores ? " ignoring rep" : "");
    BenchSession term(options, model);
    std::optional<Burst> first;
    if (!Await(
            term, [&] { return FirstFrameShown(term); }, "first frame on " + name, &first, 200ms))
      return;
    figures_.Add("first frame on " + name + ": bytes", static_cast<double>(first->bytes));
    figures_.Add("first frame on " + name + ": time", Milliseconds(first->time));
    figures_.Add("first frame on " + name + ": rep", Repeats(term.Output()) ? 1 : 0);
    if (const auto writes = WriteCalls(term.Pid()))
      figures_.Add("first frame on " + name + ": writes", *writes - ProbeWrites(term.Output()));
    term.Press(VTERM_KEY_ESCAPE);
    if (term.TimeToEnd())
      figures_.Add("the end after Esc on " + name + ": bytes", static_cast<double>(term.BurstBytes()));
  }

  // The first frame on a serial line of `baud`, the question and its
  // answers crossing it too: the time until its last byte has crossed.
  void RunLine(const std::string& table, int baud) {
    Setup setup(program_, table);
    BenchSession term(setup.Options(), {testing::RepKind::kForgetsAfterControls, baud});
    const std::string name = "first frame at " + std::to_string(baud) + " baud";
    if (!FirstFrame(term, name)) return;
    figures_.Add("first frame on a line: rep", Repeats(term.Output()) ? 1 : 0);
    term.Type("q");
    term.TimeToEnd();
  }

  // Debian's dialog drawing a menu of the same seven items, timed the same
  // way, on a serial line of `baud` where it is not 0.
  void RunDialog(int baud = 0) {
    if (access(kDialog, X_OK) != 0) return;
    e2e::SessionOptions options;
    options.program = kDialog;
    options.args = {"--title", "Choose Action", "--menu", "Quaymark", "15", "40", "7"};
    for (const char* item : {"S", "Send File(s)", "R", "Receive File(s)", "I", "Install Protocols", "M",
                             "Modify Protocols", "D", "Delete Protocols", "E", "Exit to DOS", "Q", "Quit"})
      options.args.push_back(item);
    ::sync();
    std::this_thread::sleep_for(50ms);
    BenchSession term(options, {testing::RepKind::kForgetsAfterControls, baud});
    std::optional<Burst> first;
    const auto shown = [&] {
      return term.Dump().find("Exit to DOS") != std::string::npos && term.Dump().find("Cancel") != std::string::npos;
    };
    if (!Await(term, shown, "dialog's menu", &first, 200ms)) return;
    if (baud > 0) {
      figures_.Add("dialog at " + std::to_string(baud) + " baud", Milliseconds(first->time));
    } else {
      figures_.Add("dialog: first frame: time", Milliseconds(first->time));
      if (const auto cpu = ReadSchedStat(term.Pid())) figures_.Add("dialog: first frame: CPU", cpu->cpu_us / 1000);
    }
    term.Press(VTERM_KEY_ESCAPE);
    term.TimeToEnd();
  }

  // Types each step's keys and waits for the screen it leads to.
  bool Answer(BenchSession& term, const std::vector<std::pair<std::string, std::function<bool()>>>& steps) {
    for (const auto& [keys, ready] : steps) {
      term.Type(keys);
      if (!Await(term, ready, "question after \"" + keys + "\"")) return false;
    }
    return true;
  }

  void CheckTable(const Setup& setup, std::uintmax_t records, const std::string& what) {
    if (setup.TableSize() != records * kRecordSize)
      figures_.Fail(what + " left a table of " + std::to_string(setup.TableSize()) + " bytes", "");
  }

  void RunInstall(const std::string& table, const std::string& label) {
    Setup setup(program_, table);
    BenchSession term(setup.Options());
    if (!FirstFrame(term, StartUpFigure(label))) return;
    const bool asked = Answer(
        term, {
                  {"i", [&] { return PromptShown(term, 17, U"Protocol Name: ", 20); }},
                  {"Bench\r", [&] { return PromptShown(term, 17, U"Path of executable file for protocol: ", 43); }},
                  {"\r", [&] { return PromptShown(term, 16, U"  Command line for upload", 6); }},
                  {"sz %f\r", [&] { return PromptShown(term, 16, U" Command line for download", 6); }},
                  {"rz", [&] { return term.CursorAt(17, 8); }},
              });
    if (!asked) return;
    // Stored past the twelfth entry the lists offer, the record is told of
    // on row 24 until a key: the install is done when that shows.
    const auto told = [&] { return term.Text(24, 1, 16) == U"Stored as entry "; };
    if (!Measure(
            term, "install (" + label + " records)", [&] { term.Type("\r"); },
            [&] { return BackInMenu(term) || told(); }, false))
      return;
    if (told()) {
      term.Type("x");
      if (!Await(
              term, [&] { return BackInMenu(term); }, "the menu after the notice"))
        return;
    }
    CheckTable(setup, table.size() / kRecordSize + 1, "install");
  }

  void RunModify(const std::string& table, const std::string& label) {
    Setup setup(program_, table);
    BenchSession term(setup.Options());
    if (!FirstFrame(term, StartUpFigure(label))) return;
    const bool asked =
        Answer(term, {
                         {"m", [&] { return ListShows(term, U"[ Modify Protocols ]", 1); }},
                         {"\r", [&] { return PromptShown(term, 17, U"Protocol Name: ", 20); }},
                         {"\r", [&] { return PromptShown(term, 17, U"Path of executable file for protocol: ", 43); }},
                         {"\r", [&] { return PromptShown(term, 18, U"[ Enter Upload Command ]", 6); }},
                         {"\r", [&] { return PromptShown(term, 18, U"[ Enter Download Command ]", 6); }},
                     });
    if (!asked) return;
    if (!Measure(
            term, "modify (" + label + " records)", [&] { term.Type("\r"); }, [&] { return BackInMenu(term); }, false))
      return;
    CheckTable(setup, table.size() / kRecordSize, "modify");
  }

  void RunDelete(const std::string& table, const std::string& label) {
    Setup setup(program_, table);
    BenchSession term(setup.Options());
    if (!FirstFrame(term, StartUpFigure(label))) return;
    if (!Answer(term, {{"d", [&] { return ListShows(term, U"[ Delete Protocols ]", 1); }}})) return;
    if (!Measure(
            term, "delete (" + label + " records)", [&] { term.Type("\r"); }, [&] { return BackInMenu(term); }, false))
      return;
    CheckTable(setup, table.size() / kRecordSize - 1, "delete");
  }

  std::string program_;
  Figures figures_;
};

}  // namespace
}  // namespace quaymark::bench

int main(int argc, char** argv) {
  const auto arguments = quaymark::bench::ParseArguments(argc, argv, "quaymark_bench", QUAYMARK_BINARY);
  if (!arguments) return 2;
  const int runs = arguments->runs;
  const std::string& program = arguments->program;
  quaymark::bench::Bench bench(program);
  // The first run warms the caches and is not counted.
  quaymark::bench::Bench(program).Run();
  for (int run = 0; run < runs; ++run) bench.Run();
  quaymark::bench::PrintTable(bench.Results(), program, runs, quaymark::bench::kKeys);
  return 0;
}
