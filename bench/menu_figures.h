// The figures of the benchmark of what a user feels, and the table it
// prints of them: each figure's samples by name, printed as the median with
// its minimum and maximum beside its goal, judged met or missed.
#pragma once

#include <algorithm>
#include <chrono>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace quaymark::bench {

// Keys pressed in each list of a run.
inline constexpr int kKeys = 20;
// The serial lines the first frame is measured on.
inline constexpr int kLineSpeeds[] = {2400, 4800, 9600, 19200, 38400, 57600, 115200};

inline double Milliseconds(std::chrono::steady_clock::duration time) {
  return std::chrono::duration<double, std::milli>(time).count();
}

struct Samples {
  std::vector<double> values;
  void Add(double value) { values.push_back(value); }
  double Median() const {
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t n = sorted.size();
    return n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
  }
  double Min() const { return *std::min_element(values.begin(), values.end()); }
  double Max() const { return *std::max_element(values.begin(), values.end()); }
};

// The samples of each figure by name, and what could not be measured.
class Figures {
 public:
  void Add(const std::string& name, double value) { samples_[name].Add(value); }
  void Fail(const std::string& what, const std::string& screen) {
    failures_.push_back(what);
    if (failures_.size() == 1) std::cerr << "quaymark_bench: " << what << "; the screen was:\n" << screen;
  }
  const Samples* Find(const std::string& name) const {
    const auto found = samples_.find(name);
    return found == samples_.end() ? nullptr : &found->second;
  }
  const std::vector<std::string>& Failures() const { return failures_; }

 private:
  std::map<std::string, Samples> samples_;
  std::vector<std::string> failures_;
};

// Prints the table of `figures` of `runs` runs of `program`, `keys` keys a run.
void PrintTable(const Figures& figures, const std::string& program, int runs, int keys);

}  // namespace quaymark::bench
