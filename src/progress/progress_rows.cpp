/*
 * Turns an Estimate into two rows of text, each built from the parts the estimate holds. The name
 * row fixes its tail (batch place, bar, percentage) first and gives the name whatever columns
 * remain; the figure row appends amounts, rate and times, then is cut as a whole. Both rest on
 * small formatters that keep no state, so a row depends on its arguments alone.
 */
#include "progress/progress_rows.h"

#include <cinttypes>
#include <cstdio>
#include <string_view>

namespace quaymark {

namespace {

constexpr std::size_t kWidth = 80;
constexpr std::size_t kBarWidth = 18;
constexpr std::string_view kCut = "...";
constexpr std::string_view kGap = "  ";

// The units of a size, the largest first: its name, its bytes and how many
// decimals it is shown with.
struct SizeUnit {
  std::string_view name;
  double bytes;
  int decimals;
};
// UnitFor takes the first entry that fits, so the order must stay largest first, with bytes last
// as the fallback.
constexpr SizeUnit kSizeUnits[] = {
    {"GiB", 1024.0 * 1024.0 * 1024.0, 2},
    {"MiB", 1024.0 * 1024.0, 2},
    {"KiB", 1024.0, 0},
    {"B", 1.0, 0},
};

const SizeUnit& UnitFor(std::int64_t bytes) {
  for (const SizeUnit& unit : kSizeUnits) {
    if (static_cast<double>(bytes) >= unit.bytes) return unit;
  }
  // Reached by 0 and negative counts, which are below even the 1-byte unit; an empty file thus
  // shows as "0 B".
  return kSizeUnits[std::size(kSizeUnits) - 1];
}

std::string Amount(std::int64_t bytes, const SizeUnit& unit) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", unit.decimals, static_cast<double>(bytes) / unit.bytes);
  return text;
}

// `text` cut to `width` columns, ending in "..." when it was longer.
std::string CutTo(std::string text, std::size_t width) {
  if (text.size() <= width) return text;
  if (width <= kCut.size()) return std::string(kCut.substr(0, width));
  return text.substr(0, width - kCut.size()) + std::string(kCut);
}

// The bar of a part done, never full before the percentage is 100.
std::string Bar(std::int64_t done, std::int64_t total, int percent) {
  std::size_t filled = kBarWidth;
  if (percent < 100) {
    const double part = total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 0.0;
    // Rounds to the nearest cell, then holds one back: at 99 of 100, 17.82 + 0.5 gives 18, capped
    // to 17.
    filled = std::min(static_cast<std::size_t>(part * kBarWidth + 0.5), kBarWidth - 1);
  }
  return "[" + std::string(filled, '#') + std::string(kBarWidth - filled, '.') + "]";
}

}  // namespace

std::string BytesOfText(std::int64_t bytes, std::int64_t whole) {
  // The whole picks the unit for both numbers, so a small part of a large file can read as 0.00.
  const SizeUnit& unit = UnitFor(whole);
  return Amount(bytes, unit) + " of " + Amount(whole, unit) + " " + std::string(unit.name);
}

std::string RateText(double rate) {
  char text[32];
  if (rate >= 1e6) {
    std::snprintf(text, sizeof text, "%.1f MB/s", rate / 1e6);
  } else {
    std::snprintf(text, sizeof text, "%.1f KB/s", rate / 1e3);
  }
  return text;
}

std::string BytesText(std::int64_t bytes) {
  const SizeUnit& unit = UnitFor(bytes);
  return Amount(bytes, unit) + " " + std::string(unit.name);
}

std::string DurationText(std::chrono::seconds duration) {
  // A negative duration shows as 0:00. For 3723 s the hour form gives 1, 62 % 60 = 2 and 3:
  // "1:02:03".
  const std::int64_t total = std::max<std::int64_t>(0, duration.count());
  char text[32];
  if (total >= 3600) {
    std::snprintf(text, sizeof text, "%" PRId64 ":%02" PRId64 ":%02" PRId64, total / 3600, total / 60 % 60, total % 60);
  } else {
    std::snprintf(text, sizeof text, "%" PRId64 ":%02" PRId64, total / 60, total % 60);
  }
  return text;
}

std::string ProgressNameRow(const Estimate& estimate, const SystemEncoding& encoding) {
  if (!estimate.measured) return "";
  const bool send = estimate.direction == Direction::kSend;
  const std::string_view verb = send ? "Sending" : "Receiving";
  if (estimate.name.empty()) return std::string(verb);
  std::string tail;
  if (estimate.count > 1) {
    tail += " (" + std::to_string(estimate.index) + " of " + std::to_string(estimate.count) + ")";
  }
  if (send && estimate.percent && estimate.total) {
    tail +=
        " " + Bar(estimate.done, *estimate.total, *estimate.percent) + " " + std::to_string(*estimate.percent) + "%";
  }
  // The sizes are unsigned, so the min keeps a long tail from wrapping the subtraction; room is
  // then 0. With "Sending", 72 columns are free; a 34-column tail leaves the name 38.
  const std::size_t room = kWidth - verb.size() - 1 - std::min(tail.size(), kWidth - verb.size() - 1);
  // The name is converted before it is cut, because CutTo counts bytes as columns.
  return std::string(verb) + " " + CutTo(encoding.Shown(estimate.name), room) + tail;
}

std::string ProgressFigureRow(const Estimate& estimate) {
  std::string row;
  // The gap goes only between parts, so a missing figure leaves no hole.
  const auto add = [&row](const std::string& part) { row += (row.empty() ? "" : std::string(kGap)) + part; };
  if (estimate.measured) {
    if (estimate.total) {
      add(BytesOfText(estimate.done, *estimate.total));
    } else if (!estimate.name.empty()) {
      add(BytesText(estimate.done));
    }
    if (estimate.rate) add(RateText(*estimate.rate));
    if (estimate.left) add(DurationText(*estimate.left) + " left");
  }
  // Added even when nothing was measured, so the row is never empty.
  add(DurationText(estimate.gone) + " gone");
  if (estimate.measured && estimate.idle >= kNoDataAfter) {
    add("no data for " + std::to_string(estimate.idle.count()) + " s");
  }
  return CutTo(row, kWidth);
}

}  // namespace quaymark
