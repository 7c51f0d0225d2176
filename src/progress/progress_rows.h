// The two rows that show an estimate (estimator.h), as code page 437 text of
// at most 80 columns, one byte a column. A send:
//
//   Sending fw.img (2 of 3) [#########.........] 47%
//   1.20 of 2.50 MiB  11.3 KB/s  1:52 left  1:41 gone
//
// A receive gives the name, the bytes, the rate and the time gone; after
// 30 s without a byte on the line the second row ends in "no data for 45 s";
// where nothing could be measured, the first row is empty and the second
// holds the time gone alone. Sizes are in binary units (KiB, MiB, GiB),
// rates in decimal ones (KB/s, MB/s), as a line's speed is counted.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "console/system_text.h"
#include "progress/estimator.h"

namespace quaymark {

// Seconds without a line byte from which the second row says so.
inline constexpr std::chrono::seconds kNoDataAfter{30};

// Row 23: the direction, the name (shown through `encoding`, cut with "..."
// to fit), and for a send its place in a batch, the bar and the percentage.
std::string ProgressNameRow(const Estimate& estimate, const SystemEncoding& encoding);

// Row 24: the bytes, the rate, the time left of a send and the time gone,
// and how long the line has been idle after kNoDataAfter.
std::string ProgressFigureRow(const Estimate& estimate);

// `bytes` of `whole` in the unit `whole` calls for: "96 of 390 KiB".
std::string BytesOfText(std::int64_t bytes, std::int64_t whole);

// `bytes` alone in the unit it calls for: "1.20 MiB".
std::string BytesText(std::int64_t bytes);

// Bytes a second in decimal units: "11.3 KB/s", "1.2 MB/s".
std::string RateText(double rate);

// A duration as minutes and seconds, "1:52", or with hours, "1:02:03".
std::string DurationText(std::chrono::seconds duration);

}  // namespace quaymark
