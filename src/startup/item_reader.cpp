#include "startup/item_reader.h"

#include <cerrno>

#include "console/failure.h"
#include "console/text.h"

namespace quaymark {

namespace {

constexpr int kReturn = 13, kLineFeed = 10, kEndOfFileMark = 26;

}  // namespace

int ItemReader::Get() {
  if (ended_) return kEnd;
  const int byte = in_.get();
  if (byte == std::istream::traits_type::eof()) {
    if (in_.bad()) throw Failure(FileErrorText(EIO));
    ended_ = true;
    return kEnd;
  }
  if (byte == kEndOfFileMark) {
    ended_ = true;
    return kEnd;
  }
  return byte;
}

void ItemReader::TakeLineFeedAfterReturn() {
  if (ended_) return;
  if (in_.peek() == kLineFeed) in_.get();
}

void ItemReader::SkipToSeparator() {
  for (;;) {
    const int byte = Get();
    if (byte == kEnd || byte == ',' || byte == kLineFeed) return;
    if (byte == kReturn) {
      TakeLineFeedAfterReturn();
      return;
    }
  }
}

std::string ItemReader::Next() {
  int byte = Get();
  while (byte == ' ') byte = Get();
  if (byte == kEnd) throw Failure("Input past end of file");

  std::string item;
  if (byte == '"') {
    for (byte = Get(); byte != kEnd && byte != '"'; byte = Get()) item.push_back(static_cast<char>(byte));
    if (byte == '"') SkipToSeparator();
    return item;
  }
  for (; byte != kEnd && byte != ','; byte = Get()) {
    if (byte == kLineFeed) break;
    if (byte == kReturn) {
      TakeLineFeedAfterReturn();
      break;
    }
    item.push_back(static_cast<char>(byte));
  }
  return TrimRight(item);
}

}  // namespace quaymark
