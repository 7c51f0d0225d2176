// The figures a benchmark of files takes, and the table it prints of them:
// each figure's median, minimum and maximum beside its goal, judged met or
// missed by the median.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quaymark::bench {

double Median(std::vector<double> values);
double Ms(std::chrono::steady_clock::duration time);

// The samples of each figure by name, and what could not be measured.
struct Figures {
  std::map<std::string, std::vector<double>> samples;
  std::vector<std::string> missing;

  void Note(const std::string& figure, double value) { samples[figure].push_back(value); }
  std::optional<double> MedianOf(const std::string& figure) const;
};

// One row of the table: the figure's name, its label, whether it is bytes
// of memory (else milliseconds, or a count), the goal as written, and the
// goal's limit from the figures (nothing for no goal).
struct Row {
  std::string figure, label;
  bool megabytes;
  std::string goal;
  std::function<std::optional<double>()> limit;
  bool count = false;  // a number of calls, not a time
  // Else: the unit the value is in ("%", "s", "KiB"), shown with three digits.
  std::string unit = {};
};

// Prints `title`, `about` and the rows, then what was not measured.
void PrintTable(const Figures& figures, const std::vector<Row>& rows, const std::string& title,
                const std::string& about);

}  // namespace quaymark::bench
