#include "console/screen.h"

#include <gtest/gtest.h>

#include "console/failure.h"
#include "support/fakes.h"

namespace quaymark {
namespace {

using testing::RowGlyphs;

std::string Trimmed(const Screen& screen, int row) {
  std::string text = screen.RowText(row);
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

TEST(Screen, StartsBlankInLightGreyOnBlackWithTheCursorHome) {
  Screen screen;
  EXPECT_EQ(screen.Row(), 1);
  EXPECT_EQ(screen.Column(), 1);
  EXPECT_EQ(screen.At(25, 80), (Cell{' ', 0x07}));
}

TEST(Screen, EightyCharactersAndALineEndAdvanceOneRow) {
  Screen screen;
  screen.Locate(3, 1);
  screen.PrintLine(std::string(80, 'x'));
  EXPECT_EQ(screen.Row(), 4);
  EXPECT_EQ(screen.Column(), 1);
  EXPECT_EQ(Trimmed(screen, 4), "");
}

TEST(Screen, TheCharacterAfterColumnEightyGoesToTheNextRow) {
  Screen screen;
  screen.Locate(3, 79);
  screen.Print("abc");
  EXPECT_EQ(screen.RowText(3).substr(78), "ab");
  EXPECT_EQ(Trimmed(screen, 4), "c");
  EXPECT_EQ(screen.Row(), 4);
  EXPECT_EQ(screen.Column(), 2);
}

TEST(Screen, ALineEndOnRow24ScrollsRowsOneTo24Only) {
  Screen screen;
  for (int row = 1; row <= 24; ++row) {
    screen.Locate(row, 1);
    screen.Print("row " + std::to_string(row));
  }
  screen.SetColours(14, 1);
  screen.NewLine();
  EXPECT_EQ(Trimmed(screen, 1), "row 2");
  EXPECT_EQ(Trimmed(screen, 23), "row 24");
  EXPECT_EQ(Trimmed(screen, 24), "");
  EXPECT_EQ(screen.At(24, 1).attribute, 0x1E) << "the new row is blank in the current colours";
  EXPECT_EQ(screen.At(25, 1), (Cell{' ', 0x07})) << "row 25 is outside the text window";
  EXPECT_EQ(screen.Row(), 24);
}

TEST(Screen, WritingPastColumnEightyOfRow24Scrolls) {
  Screen screen;
  screen.Locate(24, 80);
  screen.Print("ab");
  EXPECT_EQ(screen.RowText(23).back(), 'a');
  EXPECT_EQ(Trimmed(screen, 24), "b");
}

TEST(Screen, ClearBlanksTheTextWindowInTheCurrentColoursAndLeavesRow25) {
  Screen screen;
  screen.Locate(24, 1);
  screen.Print("keep out");
  screen.SetColours(1, 3);
  screen.Clear();
  EXPECT_EQ(screen.At(24, 1), (Cell{' ', 0x31}));
  EXPECT_EQ(screen.At(1, 1), (Cell{' ', 0x31}));
  EXPECT_EQ(screen.At(25, 1), (Cell{' ', 0x07}));
  EXPECT_EQ(screen.Row(), 1);
  EXPECT_EQ(screen.Column(), 1);
}

TEST(Screen, ColoursMapToThePcAttribute) {
  struct Case {
    int foreground, background;
    std::uint8_t attribute;
  } cases[] = {{7, 0, 0x07}, {0, 7, 0x70}, {15, 1, 0x1F}, {16, 0, 0x80}, {31, 15, 0xFF}, {2, 9, 0x12}};
  for (const auto& c : cases) {
    Screen screen;
    screen.SetColours(c.foreground, c.background);
    screen.Print("x");
    EXPECT_EQ(screen.At(1, 1).attribute, c.attribute) << c.foreground << " on " << c.background;
  }
}

TEST(Screen, OutOfRangeColoursAndPlacesAreIllegalFunctionCalls) {
  Screen screen;
  auto illegal = [](auto&& call) {
    try {
      call();
    } catch (const Failure& failure) {
      return failure.Text() == "Illegal function call";
    }
    return false;
  };
  EXPECT_TRUE(illegal([&] { screen.SetColours(32, 0); }));
  EXPECT_TRUE(illegal([&] { screen.SetColours(-1, 0); }));
  EXPECT_TRUE(illegal([&] { screen.SetColours(0, 16); }));
  EXPECT_TRUE(illegal([&] { screen.SetColours(ColourPair{1e300, 0}); }));
  EXPECT_TRUE(illegal([&] { screen.SetColours(ColourPair{31.6, 0}); }));
  EXPECT_TRUE(illegal([&] { screen.Locate(25, 1); }));
  EXPECT_TRUE(illegal([&] { screen.Locate(1, 81); }));
  EXPECT_TRUE(illegal([&] { screen.Locate(0, 1); }));
}

TEST(Screen, GeneralColourNumbersRoundHalfToEven) {
  struct Case {
    ColourPair pair;
    std::uint8_t attribute;
  } cases[] = {{{7.6, 0}, 0x08}, {{2.5, 0.5}, 0x02}, {{3.5, 1.5}, 0x24}, {{-0.4, 0}, 0x00}};
  for (const auto& c : cases) {
    Screen screen;
    screen.SetColours(c.pair);
    EXPECT_EQ(screen.Attribute(), c.attribute) << c.pair.foreground << " on " << c.pair.background;
  }
}

TEST(Screen, DirtyRowsAreWhatWasWritten) {
  Screen screen;
  screen.MarkClean();
  screen.Locate(5, 1);
  screen.Print("x");
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(screen.IsDirty(row), row == 5) << row;
  EXPECT_FALSE(screen.NeedsRepaint());
  screen.Invalidate();
  EXPECT_TRUE(screen.NeedsRepaint());
  EXPECT_TRUE(screen.IsDirty(25));
}

TEST(Screen, ControlBytesAreGlyphsNotControls) {
  Screen screen;
  screen.Print(std::string("\x01\x0d\x0a\x1b", 4));
  EXPECT_EQ(RowGlyphs(screen, 1).substr(0, 12), "☺♪◙←");
  EXPECT_EQ(screen.Column(), 5);
}

}  // namespace
}  // namespace quaymark
