/*
 * Holds what the benchmark expects of its figures and prints them against it. A row ties the name
 * of a figure's samples to a label, a unit, a printed goal and a test. PrintTable joins the fixed
 * rows to those built for the serial lines, looks each one up in Figures and prints its median,
 * minimum and maximum with a verdict. A figure's name is the only link between a row and its
 * samples, so it must match character for character the name they were added under.
 */
#include "menu_figures.h"

#include <cstdio>
#include <functional>
#include <iterator>

namespace quaymark::bench {
namespace {

enum class Unit { kMilliseconds, kBytes, kMicroseconds, kCount, kMegabytes, kYesNo };

// A printed row: the figure, its goal and how the goal is judged (on the
// samples and, for a goal relative to another figure, on all figures).
struct Row {
  // The row owns none of its texts: they are string literals or point into the static names kept
  // by LineRows, so copying a row is cheap and its pointers last as long as the program.
  const char* figure;  // name of the samples
  const char* label;   // as printed
  Unit unit;
  // For the reader alone: the limit that decides lives in `met`, and the two must be changed
  // together. A goal such as "as 12" is printed beside an empty test and gets no verdict.
  const char* goal;  // as printed; empty for none
  // Gets the row's own samples first, then all figures for a goal relative to another one. Left
  // empty where nothing is to be judged.
  std::function<bool(const Samples&, const Figures&)> met;
};

// Units change only how a value is shown. The tests see the raw sample, so a median of 64.5 bytes
// is printed as 64 and still exceeds a limit of 64.
std::string Format(double value, Unit unit) {
  char text[32];
  switch (unit) {
    case Unit::kMilliseconds:
      std::snprintf(text, sizeof text, "%.2f ms", value);
      break;
    case Unit::kMicroseconds:
      std::snprintf(text, sizeof text, "%.0f us", value);
      break;
    case Unit::kMegabytes:
      // Samples of memory are in bytes and a megabyte is 10^6 of them: 3,500,000 is printed as
      // 3.50 MB, which is why that row's limit is written 3.5e6.
      std::snprintf(text, sizeof text, "%.2f MB", value / 1e6);
      break;
    case Unit::kYesNo:
      // Samples are 0 or 1 here, but the median of an even number of them can lie between: 0 and 1
      // give 0.5, shown as "yes" beside a minimum of "no".
      return value != 0 ? "yes" : "no";
    // Bytes and plain counts share this form, a whole number without a unit; the row's label says
    // what is counted.
    default:
      std::snprintf(text, sizeof text, "%.0f", value);
  }
  return text;
}

// Counts and sizes of one thing (a frame, the memory) are judged by the
// largest sample; the bytes a key, which differ from key to key, and times,
// which the rest of the machine disturbs, by the median.
using Judge = std::function<bool(const Samples&, const Figures&)>;
// A single sample over the limit misses the goal: writes of 1, 1 and 2 fail a limit of 1, though
// their median is 1. The limit is captured by value, so the test outlives this call.
Judge MostAtMost(double limit) {
  return [limit](const Samples& samples, const Figures&) { return samples.Max() <= limit; };
}
// One disturbed sample does not decide: 20, 25 and 90 ms meet a limit of 30 ms through their
// median of 25.
Judge MedianAtMost(double limit) {
  return [limit](const Samples& samples, const Figures&) { return samples.Median() <= limit; };
}

const std::vector<Row>& Rows() {
  // Built on the first call and kept, in the order of printing. Labels such as "its bytes" refer
  // to the row above them, so those rows have to stay together.
  static const std::vector<Row> rows = {
      {"first frame: time", "start to the first frame, 12 records", Unit::kMilliseconds, "<= 0.8 dialog",
       [](const Samples& samples, const Figures& figures) {
         const Samples* dialog = figures.Find("dialog: first frame: time");
         // Without dialog's samples there is nothing to compare with, and the goal counts as
         // missed rather than as unjudged. With a dialog median of 10 ms the limit is 8 ms.
         return dialog != nullptr && samples.Median() <= 0.8 * dialog->Median();
       }},
      {"dialog: first frame: time", "dialog's first frame, same menu", Unit::kMilliseconds, "", nullptr},
      // Time on a processor, which the load of the machine moves less.
      {"first frame: time (CPU)", "CPU time to the first frame, 12 records", Unit::kMilliseconds, "<= 0.8 dialog",
       [](const Samples& samples, const Figures& figures) {
         const Samples* dialog = figures.Find("dialog: first frame: CPU");
         return dialog != nullptr && samples.Median() <= 0.8 * dialog->Median();
       }},
      {"dialog: first frame: CPU", "dialog's CPU time to its first frame", Unit::kMilliseconds, "", nullptr},
      {"first frame: rep", "rep, the terminal forgetting the glyph (xterm)", Unit::kYesNo, "yes",
       [](const Samples& samples, const Figures&) { return samples.Min() == 1; }},
      {"first frame: bytes", "bytes of the question and first frame (rep)", Unit::kBytes, "<= 1,200", MostAtMost(1200)},
      {"first frame: writes", "writes of the first frame", Unit::kCount, "1", MostAtMost(1)},
      {"first frame on xterm-256color-norep: bytes", "bytes of the first frame, no rep", Unit::kBytes, "<= 5,000",
       MostAtMost(5000)},
      {"first frame on xterm-256color-norep: writes", "writes of the first frame, no rep", Unit::kCount, "1",
       MostAtMost(1)},
      // An entry without rep is not asked whether it repeats: the time the
      // question's round trip adds to the start.
      {"first frame on xterm-256color-norep: time", "start to the first frame, no rep (no question)",
       Unit::kMilliseconds, "", nullptr},
      {"first frame on xterm-256color ignoring rep: rep", "rep, a terminal that ignores it (GNU screen)", Unit::kYesNo,
       "no", [](const Samples& samples, const Figures&) { return samples.Max() == 0; }},
      {"first frame on xterm-256color ignoring rep: bytes", "its bytes, question and first frame", Unit::kBytes,
       "<= 5,000", MostAtMost(5000)},
      {"first frame on tmux-256color: bytes", "bytes, tmux-256color (no rep, no bce)", Unit::kBytes, "", nullptr},
      {"first frame, terminal that never answers: time", "first frame, a terminal that never answers",
       Unit::kMilliseconds, "<= 100 ms", MedianAtMost(100)},
      {"first frame, terminal that never answers: bytes", "its bytes (no rep)", Unit::kBytes, "<= 5,000",
       MostAtMost(5000)},
      {"repaint: bytes", "bytes of a repaint after a resize", Unit::kBytes, "<= 2,000", MostAtMost(2000)},
      {"repaint: writes", "writes of a repaint after a resize", Unit::kCount, "1", MostAtMost(1)},
      {"7 on 0 shown as white on black", "7 on 0 shown as white on black", Unit::kYesNo, "yes",
       [](const Samples& samples, const Figures&) { return samples.Min() == 1; }},
      {"menu Down: bytes", "menu Down: bytes a key", Unit::kBytes, "<= 64", MedianAtMost(64)},
      {"menu Down: latency", "menu Down: latency", Unit::kMilliseconds, "", nullptr},
      {"pick list Down: bytes", "pick list Down: bytes a key", Unit::kBytes, "<= menu key",
       [](const Samples& samples, const Figures& figures) {
         const Samples* menu = figures.Find("menu Down: bytes");
         // Compares the two medians, with equality allowed; missing samples of the menu make this
         // a miss.
         return menu != nullptr && samples.Median() <= menu->Median();
       }},
      {"pick list Down: latency", "pick list Down: latency", Unit::kMilliseconds, "", nullptr},
      {"CPU while waiting 2 s in the menu", "CPU while waiting 2 s in the menu", Unit::kMicroseconds, "0",
       MostAtMost(0)},
      {"wake-ups while waiting 2 s", "wake-ups while waiting 2 s", Unit::kCount, "0", MostAtMost(0)},
      {"bytes sent while waiting 2 s", "bytes sent while waiting 2 s", Unit::kBytes, "0", MostAtMost(0)},
      {"peak resident memory", "peak resident memory", Unit::kMegabytes, "<= 3.5 MB", MostAtMost(3.5e6)},
      {"Esc to the end of the program", "Esc to the end of the program", Unit::kMilliseconds, "<= 30 ms",
       MedianAtMost(30)},
      {"the end after Esc: bytes", "the end after Esc: bytes", Unit::kBytes, "<= 150", MostAtMost(150)},
      {"the end after Esc on tmux-256color: bytes", "the end after Esc, tmux-256color: bytes", Unit::kBytes, "<= 300",
       MostAtMost(300)},
      {"a paste of 100 KB into a file prompt: writes", "a paste of 100 KB into a file prompt: writes", Unit::kCount,
       "<= 50", MostAtMost(50)},
      {"a paste of 100 KB into a file prompt: bytes", "its bytes", Unit::kBytes, "", nullptr},
      {"start-up (10,000 records)", "start to the first frame, 10,000 records", Unit::kMilliseconds, "as 12", nullptr},
      {"install (12 records): latency", "install, 12 records", Unit::kMilliseconds, "", nullptr},
      {"install (10,000 records): latency", "install, 10,000 records", Unit::kMilliseconds, "as 12", nullptr},
      {"modify (12 records): latency", "modify, 12 records", Unit::kMilliseconds, "", nullptr},
      {"modify (10,000 records): latency", "modify, 10,000 records", Unit::kMilliseconds, "as 12", nullptr},
      {"delete (12 records): latency", "delete, 12 records", Unit::kMilliseconds, "", nullptr},
      {"delete (10,000 records): latency", "delete, 10,000 records", Unit::kMilliseconds, "one copy", nullptr},
      {"first frame on a line: rep", "serial lines, 10 bits a byte: rep on each", Unit::kYesNo, "yes",
       [](const Samples& samples, const Figures&) { return samples.Min() == 1; }},
  };
  return rows;
}

// The first frame on each serial line beside dialog's on the same line.
const std::vector<Row>& LineRows() {
  // The function literal is called on the spot, so the rows and the names they point into are made
  // together, once.
  static const std::vector<Row> rows = [] {
    static std::vector<std::string> names;  // the rows point into it
    // Four names are added for each speed. Reserving them all beforehand keeps the vector from
    // growing, which would move the strings and could leave the pointers taken from c_str()
    // dangling. A fifth name for each speed needs a larger factor.
    names.reserve(std::size(kLineSpeeds) * 4);
    std::vector<Row> made;
    for (const int baud : kLineSpeeds) {
      const std::string speed = std::to_string(baud) + " baud";
      // This must be the very name the samples are added under, for instance "first frame at 9600
      // baud"; the label differs from it by its indent.
      const char* figure = names.emplace_back("first frame at " + speed).c_str();
      const char* label = names.emplace_back("  first frame at " + speed).c_str();
      const char* dialog = names.emplace_back("dialog at " + speed).c_str();
      const char* dialog_label = names.emplace_back("  dialog's at " + speed).c_str();
      made.push_back(
          {figure, label, Unit::kMilliseconds, "<= dialog", [dialog](const Samples& samples, const Figures& figures) {
             // The pointer `dialog` was captured by value and leads into the static names, so it
             // is still good when the table is printed.
             const Samples* theirs = figures.Find(dialog);
             return theirs != nullptr && samples.Median() <= theirs->Median();
           }});
      made.push_back({dialog, dialog_label, Unit::kMilliseconds, "", nullptr});
    }
    return made;
  }();
  return rows;
}

}  // namespace

void PrintTable(const Figures& figures, const std::string& program, int runs, int keys) {
  std::printf("Quaymark benchmark: %s\n", program.c_str());
  std::printf("xterm-256color, 80 x 25, demo configuration; %d runs, %d keys a run; median, min, max\n", runs, keys);
  std::printf(
      "goals of counts and sizes are judged by the largest sample; of bytes a key and of times, by the median\n\n");
  // The widths repeat those of the rows below and must change with them. The last, unnamed column
  // is the verdict.
  std::printf("%-42s %11s %11s %11s  %-12s %s\n", "figure", "median", "min", "max", "goal", "");
  std::vector<Row> all = Rows();
  // Both calls return the same static vector, so the two iterators belong together; a function
  // returning a fresh vector each time would break this.
  all.insert(all.end(), LineRows().begin(), LineRows().end());
  for (const Row& row : all) {
    const Samples* samples = figures.Find(row.figure);
    // A figure without samples keeps its line in the table. Past this point there is at least one
    // sample, since Figures makes an entry only when adding a value, and Median, Min and Max need
    // one.
    if (samples == nullptr) {
      std::printf("%-42s %11s\n", row.label, "not taken");
      continue;
    }
    // An empty test must be caught before the call, because calling an empty std::function throws.
    const char* verdict = row.met == nullptr ? "" : row.met(*samples, figures) ? "met" : "MISSED";
    // The strings Format returns live until the end of the whole statement, long enough for printf
    // to read them.
    std::printf("%-42s %11s %11s %11s  %-12s %s\n", row.label, Format(samples->Median(), row.unit).c_str(),
                Format(samples->Min(), row.unit).c_str(), Format(samples->Max(), row.unit).c_str(), row.goal, verdict);
  }
  for (const std::string& failure : figures.Failures()) std::printf("not measured: %s\n", failure.c_str());
}

}  // namespace quaymark::bench
