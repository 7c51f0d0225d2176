#include "figure_table.h"

#include <algorithm>
#include <cstdio>

namespace quaymark::bench {

namespace {

std::string Shown(double value, const Row& row) {
  char text[32];
  if (!row.unit.empty()) {
    std::snprintf(text, sizeof text, "%.3g %s", value, row.unit.c_str());
  } else if (row.count) {
    std::snprintf(text, sizeof text, "%.0f", value);
  } else {
    std::snprintf(text, sizeof text, row.megabytes ? "%.2f MB" : "%.2f ms", row.megabytes ? value / 1e6 : value);
  }
  return text;
}

}  // namespace

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double Ms(std::chrono::steady_clock::duration time) { return std::chrono::duration<double, std::milli>(time).count(); }

std::optional<double> Figures::MedianOf(const std::string& figure) const {
  const auto found = samples.find(figure);
  if (found == samples.end()) return std::nullopt;
  return Median(found->second);
}

void PrintTable(const Figures& figures, const std::vector<Row>& rows, const std::string& title,
                const std::string& about) {
  std::printf("\n%s\n%s\n\n", title.c_str(), about.c_str());
  std::printf("%-44s %10s %10s %10s  %-20s\n", "figure", "median", "min", "max", "goal");
  for (const Row& row : rows) {
    const auto found = figures.samples.find(row.figure);
    if (found == figures.samples.end()) {
      std::printf("%-44s %10s\n", row.label.c_str(), "not taken");
      continue;
    }
    const std::vector<double>& values = found->second;
    const double median = Median(values);
    const auto limit = row.limit ? row.limit() : std::nullopt;
    const char* verdict = !row.limit ? "" : limit && median <= *limit ? "met" : "MISSED";
    std::printf("%-44s %10s %10s %10s  %-20s %s\n", row.label.c_str(), Shown(median, row).c_str(),
                Shown(*std::min_element(values.begin(), values.end()), row).c_str(),
                Shown(*std::max_element(values.begin(), values.end()), row).c_str(), row.goal.c_str(), verdict);
  }
  for (const std::string& missing : figures.missing) std::printf("not measured: %s\n", missing.c_str());
}

}  // namespace quaymark::bench
