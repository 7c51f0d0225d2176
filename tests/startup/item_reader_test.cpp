#include "startup/item_reader.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <vector>

#include "console/failure.h"

namespace quaymark {
namespace {

// Stands for the failure "Input past end of file" among the items.
const std::string kPastEnd = "<past end>";

// Reads up to `count` items, stopping at the first failure.
std::vector<std::string> ReadItems(const std::string& bytes, std::size_t count) {
  std::istringstream in(bytes);
  ItemReader reader(in);
  std::vector<std::string> items;
  while (items.size() < count) {
    try {
      items.push_back(reader.Next());
    } catch (const Failure& failure) {
      items.push_back(failure.Text() == "Input past end of file" ? kPastEnd : "failure: " + failure.Text());
      break;
    }
  }
  return items;
}

TEST(ItemReader, ReadsItemsByTheFileRules) {
  struct Case {
    std::string bytes;
    std::vector<std::string> items;
  } cases[] = {
      {"C\r\n2\r\n2400\r\nY\r\nA\r\n", {"C", "2", "2400", "Y", "A", kPastEnd}},
      {"C\r\n2\r\n2400\r\nY\r\nA", {"C", "2", "2400", "Y", "A", kPastEnd}},
      // Lines ended by a line feed alone, as Linux editors write them.
      {"C\n2\n2400\nY\nA\n", {"C", "2", "2400", "Y", "A", kPastEnd}},
      {"C\r2\r2400", {"C", "2", "2400", kPastEnd}},
      {"C\r\n2\r\n2400,9600\r\nY\r\nA\r\n", {"C", "2", "2400", "9600", "Y", "A"}},
      {"a,", {"a", kPastEnd}},
      {"\r\n\r\nx", {"", "", "x"}},
      {"\n\nx", {"", "", "x"}},
      {"a\r\r\nb", {"a", "", "b"}},
      {"a\n\rb", {"a", "", "b"}},
      {"   C  \r\n a b  ,z", {"C", "a b", "z"}},
      {"\tC\r\n", {"\tC"}},
      {"\xB2\xCD\r\n", {"\xB2\xCD"}},
      // Quoted items keep commas, blanks and line ends; the rest of the line
      // after the closing quote is passed over.
      {"\"a, b\"\r\nx", {"a, b", "x"}},
      {"  \"  x  \"\r\ny", {"  x  ", "y"}},
      {"\"ab\" junk, more\r\nnext", {"ab", "more", "next"}},
      {"\"ab\"x\ny", {"ab", "y"}},
      {"\"a\r\nb\"\r\nc", {"a\r\nb", "c"}},
      {"\"abc", {"abc", kPastEnd}},
      {"\"\"\r\nq", {"", "q"}},
      // A byte 26 is the end of the file, wherever it stands.
      {"C\r\n2\r\n2400\r\nY\r\nA\r\n\x1A", {"C", "2", "2400", "Y", "A", kPastEnd}},
      {"C\r\n2\r\n\x1A" "2400\r\nY\r\nA\r\n", {"C", "2", kPastEnd}},
      {"AB\x1A CD", {"AB", kPastEnd}},
      {"\"AB\x1A\"", {"AB", kPastEnd}},
      {"", {kPastEnd}},
      {"x\r\n   ", {"x", kPastEnd}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ReadItems(c.bytes, c.items.size()), c.items) << ::testing::PrintToString(c.bytes);
}

TEST(ItemReader, TakesFromTheStreamOnlyWhatAnItemNeeds) {
  std::istringstream in("C\r\n2\n\"q\" skipped\r\nrest");
  ItemReader reader(in);
  EXPECT_EQ(reader.Next(), "C");
  EXPECT_EQ(in.tellg(), 3);
  EXPECT_EQ(reader.Next(), "2");
  EXPECT_EQ(in.tellg(), 5);
  EXPECT_EQ(reader.Next(), "q");
  EXPECT_EQ(in.tellg(), 18);
}

// Any bytes at all: every item takes at least one byte, so reading always
// reaches the end, and an item that was not quoted never holds a separator.
TEST(ItemReader, ReadsAnyBytesToTheEnd) {
  const char alphabet[] = {' ', '"', ',', '\r', '\n', '\x1A', 'a', '\t', '\xFF'};
  std::mt19937 random(2026);
  for (int round = 0; round < 2000; ++round) {
    std::string bytes(random() % 40, ' ');
    for (char& byte : bytes) byte = alphabet[random() % sizeof alphabet];
    const auto items = ReadItems(bytes, bytes.size() + 2);
    ASSERT_EQ(items.back(), kPastEnd) << ::testing::PrintToString(bytes);
    if (bytes.find('"') != std::string::npos) continue;
    for (const auto& item : items) {
      if (item == kPastEnd) continue;
      EXPECT_EQ(item.find_first_of(",\r\n\x1A"), std::string::npos) << ::testing::PrintToString(bytes);
    }
  }
}

}  // namespace
}  // namespace quaymark
