// The estimator on series of samples in the shapes that protocol programs
// show from outside: sz mapping its file (resident pages in 64 KiB steps,
// ahead of the line), sb or kermit reading it (the position ahead of the
// line by what they buffer), sz reading a file whole, rz writing in 32 KiB
// steps behind the line, a line gone quiet, a batch of three, and /proc
// that cannot be read. Each table row is one sample and the estimate after
// it, of the series up to that row.
#include "progress/estimator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quaymark {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr std::int64_t kPage = 4096;
constexpr std::int64_t kLineRate = 11520;  // 115200 baud

Sample NoFileYet(int ms, std::int64_t line) {
  Sample sample;
  sample.time = milliseconds{ms};
  sample.line_bytes = line;
  return sample;
}

Sample FileAt(int ms, const std::string& path, std::int64_t size, std::int64_t line) {
  Sample sample = NoFileYet(ms, line);
  sample.path = path;
  sample.open = true;
  sample.size = size;
  return sample;
}

// One sample of a send's file, and the estimate due after it. `measure` is
// the resident pages or the position, by the test; -1 is the file closed.
struct SendStep {
  int ms;
  std::int64_t measure;
  std::int64_t line;
  std::int64_t done;
  int percent;
};

enum class Measure { kResidentPages, kPosition };

// Plays `steps` after `before`, each as a sample of `path` (of `size`
// bytes), and checks the estimate after each.
void PlaySend(std::vector<Sample> series, const std::string& path, std::int64_t size, Measure measure,
              const std::vector<SendStep>& steps) {
  for (const SendStep& step : steps) {
    Sample sample = FileAt(step.ms, path, size, step.line);
    if (step.measure < 0) {
      sample.open = false;
    } else if (measure == Measure::kResidentPages) {
      sample.resident_pages = step.measure;
      sample.page_size = kPage;
    } else {
      sample.position = step.measure;
    }
    series.push_back(sample);
    const Estimate estimate = EstimateProgress(series, Direction::kSend, {});
    SCOPED_TRACE("at " + std::to_string(step.ms) + " ms");
    EXPECT_TRUE(estimate.measured);
    EXPECT_EQ(estimate.done, step.done);
    EXPECT_EQ(estimate.total, size);
    EXPECT_EQ(estimate.percent, step.percent);
  }
}

// 300 bytes of the handshake cross before the file opens.
std::vector<Sample> Handshake() { return {NoFileYet(0, 0), NoFileYet(500, 300)}; }

TEST(EstimatorTest, MappingSenderIsReadByTheLineBelowItsPagesAndNeverDoneWhileOpen) {
  // 320 KiB, resident in 64 KiB steps (16 pages) some 40 KB ahead of the line.
  PlaySend(Handshake(), "/home/u/fw.img", 327680, Measure::kResidentPages,
           {
               {1000, 0, 300, 0, 0},              // mapped, nothing resident yet
               {1500, 16, 6060, 5760, 1},         // the line, below the pages
               {6000, 32, 57900, 57600, 17},      //
               {9000, 48, 92460, 92160, 28},      //
               {9250, 16, 95340, 65536, 20},      // pages given back: the smaller counts
               {29000, 80, 322860, 322560, 98},   //
               {30000, 80, 334140, 327680, 99},   // all through the line, still mapped
               {30250, -1, 334500, 327680, 100},  // closed
           });
}

TEST(EstimatorTest, ReadingSenderIsTheSmallerOfItsPositionAndTheLine) {
  PlaySend(Handshake(), "/home/u/fw.img", 200000, Measure::kPosition,
           {
               {1000, 25600, 300, 0, 0},             // 25 KB buffered before anything crossed
               {5000, 71680, 46380, 46080, 23},      // ahead of the line by its buffer
               {15000, 181000, 184620, 181000, 90},  // protocol overhead puts the line ahead
               {17000, 200000, 208000, 200000, 99},  // at the end, not yet closed
               {17250, -1, 208100, 200000, 100},     //
           });
}

TEST(EstimatorTest, WholeFileReaderIsReadByTheLine) {
  // The position is at the end in the first sample of the file, 17 s early.
  PlaySend(Handshake(), "/home/u/fw.img", 200000, Measure::kPosition,
           {
               {1000, 200000, 1000, 700, 0},
               {5000, 200000, 46380, 46080, 23},
               {17000, 200000, 184620, 184320, 92},
               {18000, 200000, 201000, 200000, 99},
           });
  // One that closes the file once it holds all of it: that close says
  // nothing of the line.
  PlaySend(Handshake(), "/home/u/fw.img", 200000, Measure::kPosition,
           {
               {1000, 200000, 1000, 700, 0},
               {1250, -1, 3880, 3580, 1},
               {5000, -1, 46380, 46080, 23},
               {18000, -1, 201000, 200000, 99},
           });
  // A file read whole but never carried by the line is not done.
  std::vector<Sample> stopped = Handshake();
  Sample whole = FileAt(1000, "/home/u/fw.img", 200000, 300);
  whole.position = 200000;
  stopped.push_back(whole);
  whole.time = milliseconds{60000};
  stopped.push_back(whole);
  const Estimate estimate = EstimateProgress(stopped, Direction::kSend, {});
  EXPECT_EQ(estimate.done, 0);
  EXPECT_EQ(estimate.percent, 0);
  EXPECT_FALSE(estimate.left);
}

TEST(EstimatorTest, ReceiverCountsWhatItWroteAndHasNoTotal) {
  // rz writes in 32 KiB steps some 15 KB behind the line; samples 4 a second.
  std::vector<Sample> series = {NoFileYet(0, 0), NoFileYet(250, 200)};
  for (int ms = 500; ms <= 20000; ms += 250) {
    const std::int64_t line = 200 + kLineRate * (ms - 250) / 1000;
    const std::int64_t written = std::max<std::int64_t>(0, (line - 200 - 15000) / 32768 * 32768);
    series.push_back(FileAt(ms, "/home/u/in/logs.tar", written, line));
    const Estimate estimate = EstimateProgress(series, Direction::kReceive, {});
    SCOPED_TRACE("at " + std::to_string(ms) + " ms");
    EXPECT_EQ(estimate.name, "logs.tar");
    EXPECT_EQ(estimate.done, written);
    EXPECT_FALSE(estimate.total);
    EXPECT_FALSE(estimate.percent);
    EXPECT_FALSE(estimate.left);
    // Once the window is past the handshake, the rate is the line's.
    ASSERT_TRUE(estimate.rate);
    if (ms >= 3500) {
      EXPECT_NEAR(*estimate.rate, kLineRate, 1.0);
    }
    EXPECT_EQ(estimate.gone, seconds{ms / 1000});
  }
}

// The line at 11,520 B/s for 20 s, then at half that, sampled each 250 ms.
std::vector<Sample> SlowingLine(int until_ms) {
  std::vector<Sample> series;
  for (int ms = 0; ms <= until_ms; ms += 250) {
    const std::int64_t line =
        ms <= 20000 ? kLineRate * ms / 1000 : kLineRate * 20 + kLineRate / 2 * (ms - 20000) / 1000;
    series.push_back(FileAt(ms, "/home/u/big.img", 10'000'000, line));
    series.back().position = line + 2048;
  }
  return series;
}

TEST(EstimatorTest, RateIsTheLineOverThreeSecondsOfAReceiveAndTenOfASend) {
  const struct {
    Direction direction;
    int at_ms;
    double rate;
  } cases[] = {
      {Direction::kReceive, 23000, 5760.0},
      {Direction::kSend, 23000, (7 * 11520.0 + 3 * 5760.0) / 10},
      {Direction::kSend, 30000, 5760.0},
      {Direction::kSend, 2000, 11520.0},  // less than a window yet: all of it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.at_ms);
    const Estimate estimate = EstimateProgress(SlowingLine(c.at_ms), c.direction, {});
    ASSERT_TRUE(estimate.rate);
    EXPECT_DOUBLE_EQ(*estimate.rate, c.rate);
  }
  // The time left of the send follows its rate.
  const Estimate estimate = EstimateProgress(SlowingLine(30000), Direction::kSend, {});
  EXPECT_EQ(estimate.left, seconds{std::llround((10'000'000.0 - static_cast<double>(estimate.done)) / 5760.0)});
  // A single sample spans no time: no rate, so no time left.
  const Estimate first = EstimateProgress(SlowingLine(0), Direction::kSend, {});
  EXPECT_FALSE(first.rate);
  EXPECT_FALSE(first.left);
}

TEST(EstimatorTest, SenderWritingInBurstsHasTheRateOfItsBurstsOverTheirTime) {
  // sz into a pseudo-terminal: 17,280 B at once every 1.5 s, 11,520 B/s.
  std::vector<Sample> series = {NoFileYet(0, 0)};
  std::vector<std::optional<double>> rates;
  for (int ms = 250; ms <= 10000; ms += 250) {
    // At 0.25 s, 1.75 s ... the fifth and last at 6.25 s; then it stalls.
    const std::int64_t bursts = std::min(5, (ms + 1250) / 1500);
    series.push_back(FileAt(ms, "/home/u/fw.img", 200000, 17280 * bursts));
    rates.push_back(EstimateProgress(series, Direction::kSend, {}).rate);
  }
  EXPECT_FALSE(rates[0]) << "one burst is no rate yet";
  EXPECT_FALSE(rates[4]) << "nor at 1.25 s, before the second";
  for (std::size_t at : {6u, 9u, 12u, 19u}) {  // 1.75 s, 2.5 s, 3.25 s, 5 s
    ASSERT_TRUE(rates[at]) << at;
    EXPECT_DOUBLE_EQ(*rates[at], 11520.0) << at;
  }
  // Still since 6.25 s, longer than twice a step at 10 s: the time counts.
  ASSERT_TRUE(rates.back());
  EXPECT_LT(*rates.back(), 11520.0 * 0.75);
}

TEST(EstimatorTest, IdleLineCountsTheSecondsSinceItsLastByte) {
  std::vector<Sample> series = Handshake();
  for (int ms = 1000; ms <= 10000; ms += 250) {
    series.push_back(FileAt(ms, "/home/u/fw.img", 500000, 300 + kLineRate * (ms - 1000) / 1000));
  }
  const std::int64_t stalled = series.back().line_bytes;
  for (int ms = 10250; ms <= 55000; ms += 250) series.push_back(FileAt(ms, "/home/u/fw.img", 500000, stalled));
  Estimate estimate = EstimateProgress(series, Direction::kSend, {});
  EXPECT_EQ(estimate.idle, seconds{45});
  EXPECT_EQ(estimate.rate, 0.0);
  EXPECT_FALSE(estimate.left);
  EXPECT_EQ(estimate.done, stalled - 300);

  // One byte more, and the line is not idle.
  series.push_back(FileAt(55250, "/home/u/fw.img", 500000, stalled + 1));
  estimate = EstimateProgress(series, Direction::kSend, {});
  EXPECT_EQ(estimate.idle, seconds{0});

  // A line where nothing ever crossed is idle since the command started,
  // and has no rate yet: "0.0 KB/s" would tell of a line that stalled.
  const std::vector<Sample> silent = {NoFileYet(0, 0), NoFileYet(31000, 0), NoFileYet(31250, 0)};
  EXPECT_EQ(EstimateProgress(silent, Direction::kReceive, {}).idle, seconds{31});
  EXPECT_FALSE(EstimateProgress(silent, Direction::kReceive, {}).rate);
}

TEST(EstimatorTest, BatchOfThreeGivesEachFileItsPlaceAndTheTimeLeftOfAll) {
  const std::vector<BatchFile> batch = {{"/home/u/a.bin", 20000}, {"/home/u/b.bin", 40000}, {"/home/u/c.bin", 60000}};
  std::vector<Sample> series = Handshake();
  for (int ms = 1000; ms <= 3000; ms += 250) {
    series.push_back(FileAt(ms, "/home/u/a.bin", 20000, 300 + kLineRate * (ms - 1000) / 1000));
    series.back().position = 20000;
  }
  Estimate estimate = EstimateProgress(series, Direction::kSend, batch);
  EXPECT_EQ(estimate.index, 1);
  EXPECT_EQ(estimate.count, 3);
  EXPECT_EQ(estimate.done, 20000);
  EXPECT_EQ(estimate.percent, 99);  // through the line, but not closed yet

  // b opens: a is done, and b counts its line from the sample before it.
  series.push_back(FileAt(3250, "/home/u/b.bin", 40000, 26220));
  series.back().position = 8192;
  series.push_back(FileAt(4000, "/home/u/b.bin", 40000, 34860));
  series.back().position = 16384;
  estimate = EstimateProgress(series, Direction::kSend, batch);
  EXPECT_EQ(estimate.name, "b.bin");
  EXPECT_EQ(estimate.index, 2);
  EXPECT_EQ(estimate.count, 3);
  EXPECT_EQ(estimate.done, 34860 - 23340);
  EXPECT_EQ(estimate.percent, (34860 - 23340) * 100 / 40000);
  ASSERT_TRUE(estimate.rate);
  const double remaining = 40000.0 - static_cast<double>(estimate.done) + 60000.0;
  EXPECT_EQ(estimate.left, seconds{std::llround(remaining / *estimate.rate)});

  // A file the batch does not hold takes its place by the order files came.
  series.push_back(FileAt(4250, "/home/u/extra.bin", 1000, 37000));
  estimate = EstimateProgress(series, Direction::kSend, batch);
  EXPECT_EQ(estimate.index, 3);
  EXPECT_EQ(estimate.count, 3);
  // Without a batch, no count.
  EXPECT_EQ(EstimateProgress(series, Direction::kSend, {}).count, 0);
}

TEST(EstimatorTest, UnreadableProcGivesTheTimeGoneOnly) {
  Sample hidden;
  hidden.readable = false;
  hidden.time = milliseconds{101500};
  Estimate estimate = EstimateProgress({hidden}, Direction::kSend, {});
  EXPECT_FALSE(estimate.measured);
  EXPECT_EQ(estimate.gone, seconds{101});
  EXPECT_TRUE(estimate.name.empty());
  EXPECT_FALSE(estimate.rate);
  EXPECT_FALSE(estimate.percent);

  // Readable, then no longer (the program became set-id): the time gone only.
  std::vector<Sample> series = {FileAt(1000, "/home/u/fw.img", 5000, 100), hidden};
  estimate = EstimateProgress(series, Direction::kSend, {});
  EXPECT_FALSE(estimate.measured);
  EXPECT_FALSE(estimate.rate);
  EXPECT_EQ(estimate.gone, seconds{101});

  // A look that failed in between is passed over.
  series.push_back(FileAt(102000, "/home/u/fw.img", 5000, 2100));
  estimate = EstimateProgress(series, Direction::kSend, {});
  EXPECT_TRUE(estimate.measured);
  EXPECT_EQ(estimate.done, 2100);
  ASSERT_TRUE(estimate.rate);
  EXPECT_DOUBLE_EQ(*estimate.rate, 2000.0 / 101.0);

  EXPECT_FALSE(EstimateProgress({}, Direction::kSend, {}).measured);
}

}  // namespace
}  // namespace quaymark
