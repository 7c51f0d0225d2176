// The rows that show an estimate, compared whole: a send in a batch, a
// receive, an idle line, nothing measured, a name too long for the row,
// and the sizes and durations they are written with.
#include "progress/progress_rows.h"

#include <gtest/gtest.h>

#include <string>

namespace quaymark {
namespace {

using std::chrono::seconds;

// Names in the estimates are read as UTF-8, so the expected rows don't depend on the locale the
// tests run in.
const SystemEncoding kUtf8("UTF-8");

// The percent is rounded down: 1,259,000 of 2,625,000 is 47.96%, given as 47.
Estimate SendInBatch() {
  Estimate estimate;
  estimate.direction = Direction::kSend;
  estimate.measured = true;
  estimate.path = "/home/u/fw.img";
  estimate.name = "fw.img";
  estimate.index = 2;
  estimate.count = 3;
  estimate.done = 1'259'000;
  estimate.total = 2'625'000;
  estimate.percent = 47;
  estimate.rate = 11'300.0;
  estimate.left = seconds{112};
  estimate.gone = seconds{101};
  return estimate;
}

// Total, percent and time left stay unset, which is what keeps the bar, the "of" and the "left"
// out of a receive's rows. The index of 1 shows nowhere either, as count is left unset.
Estimate Receive() {
  Estimate estimate;
  estimate.direction = Direction::kReceive;
  estimate.measured = true;
  estimate.name = "logs.tar";
  estimate.index = 1;
  estimate.done = 98'304;
  estimate.rate = 11'520.0;
  estimate.gone = seconds{9};
  return estimate;
}

TEST(ProgressRowsTest, SendShowsNamePlaceBarPercentBytesRateAndTimes) {
  const Estimate estimate = SendInBatch();
  // The bar has 18 cells; 1,259,000 of 2,625,000 bytes is 8.6 of them, shown as 9.
  EXPECT_EQ(ProgressNameRow(estimate, kUtf8), "Sending fw.img (2 of 3) [#########.........] 47%");
  // Sizes are in binary units and rates in decimal ones: 1,259,000 / 1,048,576 gives 1.20 MiB,
  // while 11,300 / 1000 gives 11.3 KB/s.
  EXPECT_EQ(ProgressFigureRow(estimate), "1.20 of 2.50 MiB  11.3 KB/s  1:52 left  1:41 gone");

  // One file alone has no place; the bar is never full before 100%.
  Estimate single = estimate;
  single.count = 0;
  single.done = *single.total;
  // All bytes are counted here, yet 99% keeps the bar at 17 of its 18 cells.
  single.percent = 99;
  EXPECT_EQ(ProgressNameRow(single, kUtf8), "Sending fw.img [#################.] 99%");
  single.percent = 100;
  EXPECT_EQ(ProgressNameRow(single, kUtf8), "Sending fw.img [##################] 100%");
  single.percent = 0;
  single.done = 0;
  EXPECT_EQ(ProgressNameRow(single, kUtf8), "Sending fw.img [..................] 0%");
}

TEST(ProgressRowsTest, ReceiveShowsNameBytesRateAndTimeGone) {
  EXPECT_EQ(ProgressNameRow(Receive(), kUtf8), "Receiving logs.tar");
  EXPECT_EQ(ProgressFigureRow(Receive()), "96 KiB  11.5 KB/s  0:09 gone");
  // Before the first file opens: the direction, the rate and the time.
  Estimate waiting = Receive();
  waiting.name.clear();
  waiting.done = 0;
  EXPECT_EQ(ProgressNameRow(waiting, kUtf8), "Receiving");
  // The byte figure is left out altogether, not written as "0 B".
  EXPECT_EQ(ProgressFigureRow(waiting), "11.5 KB/s  0:09 gone");
}

TEST(ProgressRowsTest, IdleLineEndsTheFiguresAfterThirtySeconds) {
  Estimate estimate = SendInBatch();
  // A rate of zero is still written, unlike an unset one, which leaves no figure.
  estimate.rate = 0.0;
  estimate.left.reset();
  estimate.idle = seconds{45};
  EXPECT_EQ(ProgressFigureRow(estimate), "1.20 of 2.50 MiB  0.0 KB/s  1:41 gone  no data for 45 s");
  estimate.idle = seconds{29};
  EXPECT_EQ(ProgressFigureRow(estimate), "1.20 of 2.50 MiB  0.0 KB/s  1:41 gone");
  Estimate receive = Receive();
  // The limit is inclusive: 29 s adds nothing, 30 s adds the note.
  receive.idle = seconds{30};
  EXPECT_EQ(ProgressFigureRow(receive), "96 KiB  11.5 KB/s  0:09 gone  no data for 30 s");
}

TEST(ProgressRowsTest, NothingMeasuredShowsTheTimeGoneAlone) {
  Estimate estimate;
  estimate.direction = Direction::kSend;
  estimate.gone = seconds{101};
  // Well past the 30 s limit, but an unmeasured estimate shows no idle note.
  estimate.idle = seconds{101};
  EXPECT_EQ(ProgressNameRow(estimate, kUtf8), "");
  EXPECT_EQ(ProgressFigureRow(estimate), "1:41 gone");
}

TEST(ProgressRowsTest, NameIsShownInTheCodePageAndCutToEightyColumns) {
  Estimate estimate = SendInBatch();
  estimate.name = std::string(100, 'n') + ".img";
  const std::string row = ProgressNameRow(estimate, kUtf8);
  // Only the name gives way: "Sending ", the place, the bar and the percent take 42 columns,
  // leaving 38 for 35 letters and the dots.
  EXPECT_EQ(row, "Sending " + std::string(35, 'n') + "... (2 of 3) [#########.........] 47%");
  EXPECT_EQ(row.size(), 80u);

  Estimate receive = Receive();
  receive.name = std::string(90, 'r');
  // With no place or bar, "Receiving " takes 10 columns and leaves 70: 67 letters and the dots.
  EXPECT_EQ(ProgressNameRow(receive, kUtf8), "Receiving " + std::string(67, 'r') + "...");

  // "é" is the code page's byte 130; "€" it lacks.
  receive.name = "caf\xC3\xA9-\xE2\x82\xAC.txt";
  // The three UTF-8 bytes of "€" become a single "?", so one character stays one column.
  EXPECT_EQ(ProgressNameRow(receive, kUtf8), "Receiving caf\x82-?.txt");
}

TEST(ProgressRowsTest, SizesTakeTheUnitOfTheWholeAndDurationsHours) {
  const struct {
    std::int64_t bytes, whole;
    const char* text;
  } sizes[] = {
      {512, 900, "512 of 900 B"},
      {98'304, 399'360, "96 of 390 KiB"},
      {0, 1'048'576, "0.00 of 1.00 MiB"},
      {1'610'612'736, 3'221'225'472, "1.50 of 3.00 GiB"},
  };
  for (const auto& size : sizes) EXPECT_EQ(BytesOfText(size.bytes, size.whole), size.text);
  // Rounded to nearest: the quotient is just under 1.2, and cutting it off would give 1.19.
  EXPECT_EQ(BytesText(1'258'291), "1.20 MiB");
  EXPECT_EQ(BytesText(0), "0 B");

  const struct {
    long seconds;
    const char* text;
  } durations[] = {{0, "0:00"}, {59, "0:59"}, {112, "1:52"}, {3600, "1:00:00"}, {3723, "1:02:03"}, {-5, "0:00"}};
  // Hours appear from 3600 s on, and only then are minutes padded to two digits; a negative
  // duration is shown as zero.
  for (const auto& duration : durations) EXPECT_EQ(DurationText(seconds{duration.seconds}), duration.text);

  Estimate fast = Receive();
  fast.rate = 2'500'000.0;
  EXPECT_EQ(ProgressFigureRow(fast), "96 KiB  2.5 MB/s  0:09 gone");
}

}  // namespace
}  // namespace quaymark
