#include "protocols/table_fixture.h"

#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "screen/main_screen.h"
#include "screen/menu.h"

namespace quaymark::testing {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quaymark-protocols-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::optional<std::string> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

ProtocolRecord SampleRecord(int n) {
  const std::string number = std::to_string(n);
  return ProtocolRecord::From("Proto " + number, "/opt/p" + number, "send " + number + " %f", "recv " + number);
}

std::string SampleTable(int count, const std::vector<int>& marked) {
  std::vector<ProtocolRecord> records;
  for (int n = 1; n <= count; ++n) {
    records.push_back(SampleRecord(n));
    for (int m : marked)
      if (m == n) records.back().DeletedMark = "DEL";
  }
  return Encoded(records);
}

std::string Encoded(const std::vector<ProtocolRecord>& records) {
  std::string bytes;
  for (const ProtocolRecord& record : records) bytes += record.Encode();
  return bytes;
}

std::uint8_t AttributeOf(const ColourPair& pair) {
  Screen screen;
  screen.SetColours(pair);
  return screen.Attribute();
}

DialogueTest::DialogueTest() {
  state_.ConfigDir = dir_.Prefix();
  state_.StartPath = "/home/user/start";
  state_.ActivePort = "1";
  state_.ActiveSpeed = "2400";
  state_.VideoName = "Color";
  state_.BackdropColours = {1, 3};
  state_.FrameColours = {14, 1};
  state_.TextColours = {15, 2};
  state_.HighlightColours = {1, 7};
  UpdateMenuItemColours(state_);
  DrawMainScreen(console_, state_);
  DrawMenuBox(console_, state_);
  DrawMenuItems(console_, state_);
  main_screen_ = fake_.screen;
}

void DialogueTest::Type(std::initializer_list<std::string> lines) {
  for (const std::string& line : lines) fake_.keys.TypeLine(line);
}

void DialogueTest::ExpectMainScreenRestored() const {
  // Row by row, so that a failure shows only the rows that differ.
  std::istringstream glyphs(DumpGlyphs(fake_.screen)), colours(DumpColours(fake_.screen));
  std::istringstream main_glyphs(DumpGlyphs(main_screen_)), main_colours(DumpColours(main_screen_));
  std::string line, main_line;
  for (int row = 1; row <= Screen::kRows; ++row) {
    std::getline(glyphs, line);
    std::getline(main_glyphs, main_line);
    EXPECT_EQ(line, main_line) << "glyphs of row " << row;
    std::getline(colours, line);
    std::getline(main_colours, main_line);
    EXPECT_EQ(line, main_line) << "colours of row " << row;
  }
}

}  // namespace quaymark::testing
