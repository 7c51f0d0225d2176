/*
 * Times a ZMODEM send over the throttled line twice over: typed into the whole program on a
 * modelled terminal, and run as a bare shell script for comparison. Both paths make the files,
 * then the line, then the far end's rz, and only then start the sender, since each needs what came
 * before. The program's path steps through the prompts, takes its readings just before the last
 * Enter, and polls two screen rows until the result appears. A send counts only if Arrived finds
 * the received file equal to the one sent; otherwise a message goes to the missing figures
 * instead.
 */
#include "progress_session.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "bench_session.h"
#include "e2e/test_bytes.h"
#include "os/proc_table.h"
#include "progress_line.h"
#include "support/temp_dir.h"

namespace quaymark::bench {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kFile = "fw.img";
// Some 20 s of ZMODEM at 11,520 B/s.
constexpr std::size_t kFileSize = 229376;
constexpr int kEntryRow = 19, kEntryColumn = 20;
constexpr std::u32string_view kQuitPrompt = U" Automatically quit after transfer? [Y/N]: ";
constexpr std::u32string_view kResult = U"Send ZMODEM: ";
constexpr auto kLongest = 90s;

// The line's links: a name of the benchmark's own, since the program's
// check of the port reads the UUCP lock files of its last name.
std::string LineName() { return "qmb" + std::to_string(getpid()) + "-"; }

// The demo's table, its ZMODEM entry first, and the send template of that
// entry filled as the program fills it for `device` and the file.
std::string DemoTable(const std::string& examples) { return testing::ReadBytes(examples + "/proto.cfg").value_or(""); }

// Takes the send command from its fixed-width field in the table's first record, after the name
// and the path. The table must reach at least to that field, as substr throws when it starts past
// the end. Only the first occurrence of each mark is replaced, so "sz %f" becomes "sz fw.img".
std::string ZmodemCommand(const std::string& table, const std::string& device) {
  std::string text = table.substr(e2e::kNameWidth + e2e::kPathWidth, e2e::kCommandWidth);
  // In an all-blank field nothing is found, and npos + 1 wraps to 0, so the whole text is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  for (const auto& [mark, value] :
       {std::pair<std::string, std::string>{"%d", device}, {"%s", "115200"}, {"%f", kFile}}) {
    const std::size_t at = text.find(mark);
    if (at != std::string::npos) text.replace(at, mark.size(), value);
  }
  return text;
}

// The files of a send: the configuration, the start directory with the
// file, and the far end's directory.
struct SendFiles {
  // The order matters: members are initialised as declared, and the three directories are built
  // from top.
  std::string top, config, work, got, bytes;
  explicit SendFiles(const testing::TempDir& scratch, const std::string& examples)
      : top(scratch.Path()), config(top + "/config"), work(top + "/work"), got(top + "/got") {
    for (const std::string& dir : {config, work, got}) fs::create_directories(dir);
    bytes = e2e::RandomBytes(kFileSize);
    // Each of these unnamed streams closes at the end of its statement, so the files are complete
    // before anything reads them.
    std::ofstream(work + "/" + kFile, std::ios::binary) << bytes;
    std::ofstream(config + "/quaymark.cfg", std::ios::binary) << "M\r\n1\r\n115200\r\nN\r\nN\r\n";
    std::ofstream(config + "/proto.cfg", std::ios::binary) << DemoTable(examples);
  }
};

// Waits for the far end to have the file whole, then ends it; whether it had.
bool Arrived(DetachedCommand& far_end, const SendFiles& files) {
  const std::string arrived = files.got + "/" + kFile;
  // Up to 100 waits of 100 ms, about 10 s in all. Once the far end has ended, its waits return at
  // once and the remaining looks pass without delay.
  for (int wait = 0; wait < 100 && testing::ReadBytes(arrived).value_or("") != files.bytes; ++wait) far_end.Wait(100ms);
  far_end.Stop();
  return testing::ReadBytes(arrived).value_or("") == files.bytes;
}

// The count is in clock ticks: at 100 ticks a second, 150 ticks are 1.5 s, and nothing finer than
// 10 ms shows.
std::optional<double> CpuSeconds(pid_t pid) {
  ProcTable table;
  const auto stat = table.Stat(pid);
  if (!stat) return std::nullopt;
  return static_cast<double>(stat->cpu) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

bool MenuShown(const BenchSession& term) { return term.Text(12, 31, 5) == U" Quit" && term.Text(21, 71, 1) == U"-"; }

// Looks within one row at a time, so a text that wraps onto the next row is not found.
bool Shows(const BenchSession& term, std::u32string_view text) {
  for (int row = 1; row <= 25; ++row) {
    if (term.Text(row, 1, 80).find(text) != std::u32string::npos) return true;
  }
  return false;
}

// The cursor must stand right behind the prompt, which shows that the field is still empty and
// waiting. " File # 1 : " has 12 characters, so from column 20 the cursor belongs in column 32.
bool PromptShown(const BenchSession& term, std::u32string_view prompt) {
  return term.Text(kEntryRow, kEntryColumn, static_cast<int>(prompt.size())) == prompt &&
         term.CursorAt(kEntryRow, kEntryColumn + static_cast<int>(prompt.size()));
}

// Changes of the rows read within this of each other are one update, its
// frame read in parts.
constexpr auto kOneFrame = 20ms;
// The screen is read every millisecond, on a busy machine: two updates a
// second apart may be read up to this much closer (4 ms was seen).
constexpr auto kReadEvery = 1ms, kReadSlack = 10ms;

// The updates among the times the rows were seen to change: the first
// change, the progress rows' first paint as the command starts, is no
// update of them.
std::vector<Clock::time_point> Updates(const std::vector<Clock::time_point>& changes) {
  std::vector<Clock::time_point> updates;
  for (std::size_t i = 1; i < changes.size(); ++i) {
    // Measured from the start of the last update, not from the last change: changes at 0, 1000,
    // 1008 and 1030 ms give updates at 1000 and 1030.
    if (updates.empty() || changes[i] - updates.back() >= kOneFrame) updates.push_back(changes[i]);
  }
  return updates;
}

// The most of `times` within any second.
double MostInASecond(const std::vector<Clock::time_point>& times) {
  // The times must ascend, as j only moves forward. For 0, 500 and 995 ms the window from 0 holds
  // two, since 995 is past 990, and so does the one from 500, so the answer is 2. No times give 0.
  std::size_t most = 0;
  for (std::size_t i = 0, j = 0; i < times.size(); ++i) {
    while (j < times.size() && times[j] - times[i] < 1s - kReadSlack) ++j;
    most = std::max(most, j - i);
  }
  return static_cast<double>(most);
}

double Seconds(Clock::duration time) { return std::chrono::duration<double>(time).count(); }

}  // namespace

void SendThroughProgram(Figures& figures, const std::string& program, const std::string& examples,
                        const std::string& relay, int line_rate, int baud, const std::string& label) {
  // Declared first and so destroyed last: the directory outlives the terminal session, the far end
  // and the relay that use it.
  testing::TempDir scratch;
  const SendFiles files(scratch, examples);
  ThrottledLine line(relay, files.top, line_rate, LineName());
  if (!line.Ready()) {
    figures.missing.push_back(label + ": the relay made no line");
    return;
  }
  // The name of the link is known only now, and the program must find it in its configuration when
  // it starts.
  std::ofstream(files.config + "/ports.cfg", std::ios::binary) << "COM1=" << line.A() << "\r\n";
  // With exec the shell becomes timeout, so the process that Arrived waits on is the one that ends
  // with rz, after 90 s at the latest.
  DetachedCommand far_end("cd '" + files.got + "' && exec timeout 90 rz <'" + line.B() + "' >'" + line.B() + "'",
                          files.top + "/far.log");

  e2e::SessionOptions options = ProgramIn(program, files.top);
  options.args = {"1", "115200"};
  TerminalModel terminal;
  terminal.baud = baud;
  BenchSession term(options, terminal);
  // Each key is typed only after the screen it belongs to has settled. On failure the screen is
  // kept in the message and the caller returns, leaving the clean-up to the destructors.
  const auto step = [&](const std::string& what, const std::function<bool()>& shown) {
    if (term.Settle(shown, kQuiet, 20000ms)) return true;
    figures.missing.push_back(label + ": " + what + " not shown:\n" + term.Dump());
    return false;
  };
  if (!step("the menu", [&] { return MenuShown(term); })) return;
  term.Type("s");
  if (!step("the Send list", [&] { return Shows(term, U"[ Send File(s) ]"); })) return;
  term.Press(VTERM_KEY_ENTER);
  if (!step("the file prompt", [&] { return PromptShown(term, U" File # 1 : "); })) return;
  term.Type(kFile);
  term.Press(VTERM_KEY_ENTER);
  if (!step("the second file prompt", [&] { return PromptShown(term, U" File # 2 : "); })) return;
  term.Press(VTERM_KEY_ENTER);
  if (!step("the quit question", [&] { return PromptShown(term, kQuitPrompt); })) return;
  term.Type("n");

  // The answer is typed but not yet entered, so CPU time, output size and clock are read before
  // the transfer can begin.
  const auto cpu_before = CpuSeconds(term.Pid());
  const std::size_t output_before = term.Output().size();
  const auto start = Clock::now();
  term.Press(VTERM_KEY_ENTER);
  // The rows as they were before the transfer, so that the first difference found below is the
  // first paint, which Updates leaves out.
  std::u32string rows = term.Text(23, 1, 80) + term.Text(24, 1, 80);
  std::vector<Clock::time_point> changes;
  std::optional<Clock::time_point> end;
  while (!end && Clock::now() - start < kLongest) {
    term.Drain(kReadEvery);
    // Tested before the rows are compared, so the result's own appearance is not counted as a
    // change.
    if (term.Text(23, 1, static_cast<int>(kResult.size())) == kResult) {
      end = Clock::now();
      break;
    }
    std::u32string now = term.Text(23, 1, 80) + term.Text(24, 1, 80);
    if (now != rows) {
      changes.push_back(Clock::now());
      if (std::getenv("QUAYMARK_BENCH_TRACE")) {
        std::string text;
        for (const char32_t c : now) text += c < 0x80 ? static_cast<char>(c) : '?';
        std::fprintf(stderr, "%s %8.3f %s\n", label.c_str(), Seconds(changes.back() - start), text.c_str());
      }
      rows = std::move(now);
    }
  }
  // Read before waiting for the far end, so that wait adds nothing to the program's CPU time or
  // output.
  const auto cpu_after = CpuSeconds(term.Pid());
  const std::size_t output = term.Output().size() - output_before;
  if (!end) {
    figures.missing.push_back(label + ": no result after " + std::to_string(kLongest.count()) + " s:\n" + term.Dump());
    return;
  }
  const std::string result = [&] {
    std::string text;
    for (const char32_t c : term.Text(23, 1, 80)) text += c < 0x80 ? static_cast<char>(c) : '?';
    return text;
  }();
  // The file is checked first, so the far end is stopped whatever the result row says.
  if (!Arrived(far_end, files) || result.find("exit 0") == std::string::npos) {
    figures.missing.push_back(label + ": the send failed: " + result);
    return;
  }
  const double wall = Seconds(*end - start);
  const std::vector<Clock::time_point> updates = Updates(changes);
  figures.Note("time s (" + label + ")", wall);
  // For example, 0.3 s of CPU time over a send of 20 s is 1.5 %.
  if (cpu_before && cpu_after) figures.Note("cpu % (" + label + ")", (*cpu_after - *cpu_before) / wall * 100);
  if (!changes.empty()) {
    // Divided by the time since the first paint rather than since Enter, as no update could be
    // seen before it.
    figures.Note("updates /s (" + label + ")", static_cast<double>(updates.size()) / Seconds(*end - changes.front()));
  }
  figures.Note("most in 1 s (" + label + ")", MostInASecond(updates));
  figures.Note("output B/s (" + label + ")", static_cast<double>(output) / wall);
  term.Type("q");
  term.TimeToEnd();
}

void SendByScript(Figures& figures, const std::string& examples, const std::string& relay, int line_rate) {
  testing::TempDir scratch;
  const SendFiles files(scratch, examples);
  ThrottledLine line(relay, files.top, line_rate, LineName());
  if (!line.Ready()) {
    figures.missing.push_back("script: the relay made no line");
    return;
  }
  DetachedCommand far_end("cd '" + files.got + "' && exec timeout 90 rz <'" + line.B() + "' >'" + line.B() + "'",
                          files.top + "/far.log");
  std::ofstream(files.work + "/send.sh") << "#!/bin/sh\n" << ZmodemCommand(DemoTable(examples), line.A()) << "\n";
  const auto start = Clock::now();
  WatchedCommand command("cd '" + files.work + "' && exec sh ./send.sh");
  // RunUntil could not see the end of a command without a pidfd and would wait out the full 90 s,
  // so Started is asked first.
  bool ended = command.Started() && command.RunUntil(start + kLongest);
  // Taken before Arrived, whose wait for the far end is not part of the script's time.
  const auto end = Clock::now();
  if (!ended || command.Status() != 0 || !Arrived(far_end, files)) {
    figures.missing.push_back("script: the send failed (exit " + std::to_string(command.Status()) + ")");
    return;
  }
  figures.Note("time s (script)", Seconds(end - start));
}

}  // namespace quaymark::bench
