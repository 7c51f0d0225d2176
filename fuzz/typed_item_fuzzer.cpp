// Arbitrary bytes as a typed line for item input (the settings dialogue,
// file names, the quit question). An accepted item is a piece of the line:
// the text between the first pair of quotes, or the run from the first
// character that is not a blank, tab or line feed up to the first comma,
// without trailing blanks. A refused line holds a comma or a quote to
// blame, and an accepted item typed again, quoted if it was, gives itself.
#include <string>

#include "console/line_input.h"
#include "fuzz_target.h"

namespace quaymark::fuzz {
namespace {

constexpr std::string_view kSkipped = " \t\n";

void CheckQuoted(std::string_view line, std::size_t start, const TypedItem& item) {
  QUAYMARK_PROPERTY(line[start] == '"');
  QUAYMARK_PROPERTY(line.substr(start + 1, item.value.size()) == item.value);
  QUAYMARK_PROPERTY(item.value.find('"') == std::string::npos);
  const auto again = ParseTypedItem('"' + item.value + '"');
  QUAYMARK_PROPERTY(again && again->quoted && again->value == item.value);
}

void CheckUnquoted(std::string_view line, std::size_t start, const TypedItem& item) {
  QUAYMARK_PROPERTY(line[start] != '"');
  QUAYMARK_PROPERTY(line.substr(start, item.value.size()) == item.value);
  QUAYMARK_PROPERTY(item.value.find(',') == std::string::npos);
  QUAYMARK_PROPERTY(item.value.empty() || item.value.back() != ' ');
  const std::string_view rest = line.substr(start + item.value.size());
  const std::size_t after = rest.find_first_not_of(' ');
  QUAYMARK_PROPERTY(after == std::string_view::npos || rest[after] == ',');
  const auto again = ParseTypedItem(item.value);
  QUAYMARK_PROPERTY(again && !again->quoted && again->value == item.value);
}

}  // namespace

void TestOneInput(std::string_view line) {
  const std::optional<TypedItem> item = ParseTypedItem(line);
  if (!item) {
    QUAYMARK_PROPERTY(line.find_first_of(",\"") != std::string_view::npos);
    return;
  }
  const std::size_t start = line.find_first_not_of(kSkipped);
  if (start == std::string_view::npos) {
    QUAYMARK_PROPERTY(item->value.empty() && !item->quoted);
  } else if (item->quoted) {
    CheckQuoted(line, start, *item);
  } else {
    CheckUnquoted(line, start, *item);
  }
}

}  // namespace quaymark::fuzz
