#include "startup/item_reader.h"

#include <algorithm>
#include <cerrno>

#include "console/failure.h"
#include "console/text.h"

namespace quaymark {

namespace {

constexpr unsigned char kReturn = 13, kLineFeed = 10, kEndOfFileMark = 26, kQuote = '"', kBlank = ' ';

// Runs are searched a chunk at a time: a chunk without the bytes looked
// for is passed over whole, which the compiler tests many bytes at once.
constexpr std::size_t kChunk = 64;

// The position of the first byte of `bytes` for which `found` holds, or
// npos.
template <typename Found>
std::size_t FindFirst(std::string_view bytes, Found found) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t at = 0;
  for (; at + kChunk <= bytes.size(); at += kChunk) {
    bool any = false;
    for (std::size_t i = 0; i < kChunk; ++i) any |= found(data[at + i]);
    if (any) break;
  }
  for (; at < bytes.size(); ++at)
    if (found(data[at])) return at;
  return std::string_view::npos;
}

}  // namespace

std::string_view StreamBytes::Peek() {
  const int byte = in_.peek();
  if (byte == std::istream::traits_type::eof()) {
    if (in_.bad()) throw Failure(FileErrorText(EIO));
    return {};
  }
  next_ = static_cast<char>(byte);
  return {&next_, 1};
}

void StreamBytes::Take(std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) in_.get();
}

std::string_view ItemReader::Ahead() {
  if (ended_) return {};
  const std::string_view ahead = source_->Peek();
  if (ahead.empty() || ahead.front() != static_cast<char>(kEndOfFileMark)) return ahead;
  source_->Take(1);
  ended_ = true;
  return {};
}

void ItemReader::SkipBlanks() {
  for (std::string_view ahead = Ahead(); !ahead.empty(); ahead = Ahead()) {
    const std::size_t other = FindFirst(ahead, [](unsigned char byte) { return byte != kBlank; });
    source_->Take(std::min(other, ahead.size()));
    if (other != std::string_view::npos) return;
  }
}

int ItemReader::TakeRun(const Stops& stops, std::string* kept) {
  const auto is_stop = [&stops](unsigned char byte) {
    return (byte == stops.a) | (byte == stops.b) | (byte == stops.c) | (byte == kEndOfFileMark);
  };
  for (std::string_view ahead = Ahead(); !ahead.empty(); ahead = Ahead()) {
    const std::size_t stop = FindFirst(ahead, is_stop);
    const std::string_view run = ahead.substr(0, stop);
    if (kept != nullptr) kept->append(run.substr(0, kMaxItemLength - std::min(kept->size(), kMaxItemLength)));
    const auto byte = stop == std::string_view::npos ? kEndOfFileMark : static_cast<unsigned char>(ahead[stop]);
    source_->Take(run.size());
    // A byte 26 is taken by Ahead as the end of the file.
    if (byte != kEndOfFileMark) return byte;
  }
  return kEnd;
}

void ItemReader::TakeSeparator(int stop) {
  if (stop == kEnd) return;
  source_->Take(1);
  if (stop != kReturn || ended_) return;
  // Only a line feed is taken here; a byte 26 after the return waits.
  const std::string_view ahead = source_->Peek();
  if (!ahead.empty() && ahead.front() == static_cast<char>(kLineFeed)) source_->Take(1);
}

std::string ItemReader::Next() {
  static constexpr Stops kItemStops{',', kReturn, kLineFeed};
  static constexpr Stops kQuoteStops{kQuote, kQuote, kQuote};

  SkipBlanks();
  const std::string_view ahead = Ahead();
  if (ahead.empty()) throw Failure("Input past end of file");

  std::string item;
  if (ahead.front() == static_cast<char>(kQuote)) {
    source_->Take(1);
    if (TakeRun(kQuoteStops, &item) == kQuote) {
      source_->Take(1);
      // The rest of the line up to a comma or the line end is passed over.
      TakeSeparator(TakeRun(kItemStops, nullptr));
    }
    return item;
  }
  TakeSeparator(TakeRun(kItemStops, &item));
  return TrimRight(item);
}

}  // namespace quaymark
