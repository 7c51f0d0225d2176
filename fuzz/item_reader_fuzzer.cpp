// Arbitrary bytes as a settings, colour or start-directory file, read item
// by item until "Input past end of file". Each item is checked against the
// bytes the reader took from the stream for it: an unquoted item is the run
// up to the first comma or line end without its trailing blanks, a quoted
// one the text between its quotes, and nothing is read past a byte 26.
#include <sstream>
#include <string>

#include "console/failure.h"
#include "fuzz_target.h"
#include "startup/item_reader.h"

namespace quaymark::fuzz {
namespace {

constexpr char kEndOfFileMark = 26;

// Where the stream stands; once it has met the end of the file, the end.
std::size_t PositionIn(std::istringstream& in, std::size_t size) {
  const auto at = in.tellg();
  return at < 0 ? size : static_cast<std::size_t>(at);
}

// The bytes taken for an unquoted item end at its separator: a comma, a
// line feed, a carriage return with the line feed after it, a byte 26, or
// the end of the file.
void CheckUnquoted(std::string_view taken, std::size_t start, const std::string& item) {
  QUAYMARK_PROPERTY(taken.substr(start, item.size()) == item);
  QUAYMARK_PROPERTY(item.find_first_of("\r\n,") == std::string::npos);
  QUAYMARK_PROPERTY(item.empty() || item.back() != ' ');
  const std::string_view rest = taken.substr(start + item.size());
  const std::size_t separator = rest.find_first_not_of(' ');
  if (separator == std::string_view::npos) return;
  const char byte = rest[separator];
  QUAYMARK_PROPERTY(byte == ',' || byte == '\n' || byte == '\r' || byte == kEndOfFileMark);
  const std::size_t after = rest.size() - separator - 1;
  QUAYMARK_PROPERTY(after == 0 || (after == 1 && byte == '\r' && rest.back() == '\n'));
}

}  // namespace

void TestOneInput(std::string_view bytes) {
  const std::size_t size = bytes.size();
  // The reader never goes past the first byte 26.
  const std::size_t mark = bytes.find(kEndOfFileMark);
  const std::size_t readable = mark == std::string_view::npos ? size : mark + 1;

  std::istringstream in{std::string(bytes)};
  ItemReader reader(in);
  std::size_t from = 0;
  for (std::size_t items = 0;; ++items) {
    // Every item takes at least one byte, so the end comes within size + 1 reads.
    QUAYMARK_PROPERTY(items <= size);
    std::string item;
    try {
      item = reader.Next();
    } catch (const Failure& failure) {
      QUAYMARK_PROPERTY(failure.Text() == "Input past end of file");
      // Only blanks stood between the last item and the end.
      if (from < readable) {
        std::string_view left = bytes.substr(from, readable - from);
        if (left.back() == kEndOfFileMark) left.remove_suffix(1);
        QUAYMARK_PROPERTY(left.find_first_not_of(' ') == std::string_view::npos);
      }
      break;
    }
    const std::size_t to = PositionIn(in, size);
    QUAYMARK_PROPERTY(from < to && to <= readable);
    QUAYMARK_PROPERTY(item.find(kEndOfFileMark) == std::string::npos);
    const std::string_view taken = bytes.substr(from, to - from);
    const std::size_t start = taken.find_first_not_of(' ');
    QUAYMARK_PROPERTY(start != std::string_view::npos);
    if (taken[start] == '"') {
      QUAYMARK_PROPERTY(taken.substr(start + 1, item.size()) == item);
      QUAYMARK_PROPERTY(item.find('"') == std::string::npos);
    } else {
      CheckUnquoted(taken, start, item);
    }
    from = to;
  }
  // The end stays the end.
  try {
    reader.Next();
    QUAYMARK_PROPERTY(!"an item after the end of the file");
  } catch (const Failure& failure) {
    QUAYMARK_PROPERTY(failure.Text() == "Input past end of file");
  }
}

}  // namespace quaymark::fuzz
