#include "protocols/table_fixture.h"

#include <sstream>

#include "screen/menu.h"

namespace quaymark::testing {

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
  DrawWholeMainScreen(console_, state_);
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
