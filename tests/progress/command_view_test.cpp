// The command's view, fed recorded output of commands and read back from
// the screen model as text, one line a row with its trailing blanks cut.
#include "progress/command_view.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/fakes.h"

namespace quaymark {

void PrintTo(const ViewPlace& place, std::ostream* out) { *out << "row " << place.row << " column " << place.column; }

namespace {

using testing::RowGlyphs;

std::unique_ptr<CommandView> Open(const std::string& codeset = "UTF-8") {
  auto view = OpenCommandView(codeset);
  EXPECT_NE(view, nullptr) << "libvterm (libvterm0) could not be loaded";
  return view;
}

// Rows `first` to `last` of `screen` as text.
std::string Rows(const Screen& screen, int first, int last) {
  std::string out;
  for (int row = first; row <= last; ++row) {
    std::string text = RowGlyphs(screen, row);
    text.erase(text.find_last_not_of(' ') + 1);
    out += text + "\n";
  }
  return out;
}

// The rows of the screen model written since the last MarkClean.
std::vector<int> DirtyRows(const Screen& screen) {
  std::vector<int> rows;
  for (int row = 1; row <= Screen::kRows; ++row) {
    if (screen.IsDirty(row)) rows.push_back(row);
  }
  return rows;
}

// Lines "line 1" to "line `count`", each ended as a terminal's output is.
std::string Lines(int first, int last) {
  std::string out;
  for (int n = first; n <= last; ++n) out += "line " + std::to_string(n) + "\r\n";
  return out;
}

// What sz -vv writes to its standard error, as the master of its terminal
// reads it (the line discipline has made each "\n" "\r\n").
TEST(CommandViewTest, ProgressLinesOverwrittenAfterCarriageReturns) {
  auto view = Open();
  ASSERT_NE(view, nullptr);
  Screen screen;
  view->Feed("Sending: fw.img\r\n\rBytes Sent:   1024/ 200000   BPS:930049   ETA 00:00  ");
  view->Feed("\rBytes Sent:   9216/ 200000   BPS:11209    ETA 00:16  ");
  view->Feed("\rBytes Sent:  10240/ 200000   BPS:11264    ETA 00:16  \rBytes Sent:  11264/ 200000   BPS:113");
  view->Paint(screen);
  EXPECT_EQ(Rows(screen, 1, 3),
            "Sending: fw.img\n"
            "Bytes Sent:  11264/ 200000   BPS:11364    ETA 00:16\n"
            "\n");
  EXPECT_EQ(view->Cursor(), (ViewPlace{2, 37}));

  view->Feed("\rBytes Sent: 199680/ 200000   BPS:11302    ETA 00:00  ");
  view->Feed("\rBytes Sent: 200000   BPS:11298                           \r\n\r\r\nTransfer complete\r\n");
  view->Paint(screen);
  EXPECT_EQ(Rows(screen, 1, 6),
            "Sending: fw.img\n"
            "Bytes Sent: 200000   BPS:11298\n"
            "\n"
            "Transfer complete\n"
            "\n"
            "\n");
  EXPECT_EQ(view->Cursor(), (ViewPlace{5, 1}));
}

TEST(CommandViewTest, MainScreenShowsTheLastRowsAroundTheCursor) {
  auto view = Open();
  ASSERT_NE(view, nullptr);
  Screen screen;
  for (int row = 20; row <= 24; ++row) {
    screen.Locate(row, 1);
    screen.Print("frame " + std::to_string(row));
  }
  const std::string frame = Rows(screen, 20, 24);

  view->Feed(Lines(1, 5));
  view->Paint(screen);
  EXPECT_EQ(Rows(screen, 1, 6), "line 1\nline 2\nline 3\nline 4\nline 5\n\n");
  EXPECT_EQ(view->Cursor(), (ViewPlace{6, 1}));

  // Row 21 of the command's screen holds the cursor: rows 3 to 21 show.
  view->Feed(Lines(6, 20) + "prompt> ");
  view->Paint(screen);
  EXPECT_EQ(RowGlyphs(screen, 1).substr(0, 7), "line 3 ");
  EXPECT_EQ(Rows(screen, 17, 19), "line 19\nline 20\nprompt>\n");
  EXPECT_EQ(view->Cursor(), (ViewPlace{19, 9}));

  // Scrolled: the command's screen holds lines 9 to 30 with the prompt,
  // and the cursor below them on its last row.
  view->Feed("\r\n" + Lines(21, 30));
  view->Paint(screen);
  std::string expected;
  for (int n = 14; n <= 30; ++n) expected += "line " + std::to_string(n) + (n == 20 ? "\nprompt>\n" : "\n");
  EXPECT_EQ(Rows(screen, 1, 19), expected + "\n");
  EXPECT_EQ(view->Cursor(), (ViewPlace{19, 1}));
  EXPECT_EQ(Rows(screen, 20, 24), frame) << "the view wrote over the rows under it";
}

TEST(CommandViewTest, AlternateScreenTakesAllRowsUntilTheCommandLeavesIt) {
  auto view = Open();
  ASSERT_NE(view, nullptr);
  Screen screen;
  view->Feed("$ kermit -s fw.img\r\n");
  view->Paint(screen);
  EXPECT_FALSE(view->OnAlternateScreen());
  EXPECT_EQ(view->ShownRows(), 19);

  view->Feed("\x1b[?1049h\x1b[H\x1b[2J");
  view->Feed(
      "\x1b[1;20HC-Kermit 10.0, file transfer\x1b[12;1HFile: fw.img\x1b[24;1HX to cancel file, Z to cancel group");
  view->Feed("\x1b[12;30H");
  EXPECT_TRUE(view->OnAlternateScreen());
  EXPECT_EQ(view->ShownRows(), 24);
  screen.MarkClean();
  view->Paint(screen);
  EXPECT_EQ(Rows(screen, 1, 1), "                   C-Kermit 10.0, file transfer\n");
  EXPECT_EQ(Rows(screen, 11, 13), "\nFile: fw.img\n\n");
  EXPECT_EQ(Rows(screen, 24, 24), "X to cancel file, Z to cancel group\n");
  EXPECT_EQ(view->Cursor(), (ViewPlace{12, 30}));

  // Back on the main screen, rows 20 to 24 are the program's again.
  view->Feed("\x1b[?1049l");
  EXPECT_FALSE(view->OnAlternateScreen());
  screen.MarkClean();
  view->Paint(screen);
  EXPECT_EQ(Rows(screen, 1, 3), "$ kermit -s fw.img\n\n\n");
  EXPECT_EQ(DirtyRows(screen), (std::vector<int>{1, 12}));
  EXPECT_EQ(view->Cursor(), (ViewPlace{2, 1}));

  // Going back to it draws all 24 rows again, whatever the program put
  // on rows 20 to 24 meanwhile.
  view->Feed("\x1b[?1049h\x1b[24;1HX to cancel file, Z to cancel group");
  screen.MarkClean();
  view->Paint(screen);
  EXPECT_EQ(Rows(screen, 24, 24), "X to cancel file, Z to cancel group\n");
  EXPECT_EQ(DirtyRows(screen), (std::vector<int>{1, 20, 21, 22, 23, 24}));
}

TEST(CommandViewTest, ColoursMapToThePcAttributes) {
  auto view = Open();
  ASSERT_NE(view, nullptr);
  Screen screen;
  view->Feed(
      "\x1b[31mR\x1b[0m\x1b[1;32mG\x1b[0m\x1b[44mB\x1b[0m\x1b[7mV\x1b[0m\x1b[91mr\x1b[0m\x1b[105mm\x1b[0m"
      "\x1b[5mk\x1b[0m\x1b[38;5;21mi\x1b[0m\x1b[38;2;170;85;0mb\x1b[0m\x1b[1mw\x1b[0m\x1b[33;46my\x1b[0m");
  view->Paint(screen);
  EXPECT_EQ(Rows(screen, 1, 1), "RGBVrmkibwy\n");
  struct Case {
    const char* what;
    std::uint8_t attribute;
  };
  const Case cases[] = {
      {"31, red", 0x04},
      {"1;32, bold green", 0x0A},
      {"44, blue background", 0x17},
      {"7, reverse", 0x70},
      {"91, bright red", 0x0C},
      {"105, bright magenta background", 0x57},
      {"5, blink", 0x87},
      {"38;5;21, blue", 0x01},
      {"38;2;170;85;0, brown", 0x06},
      {"1, bold default", 0x0F},
      {"33;46", 0x36},
      {"never written, 7 on 0", 0x07},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(screen.At(1, static_cast<int>(i) + 1).attribute, cases[i].attribute) << cases[i].what;
  }
}

TEST(CommandViewTest, CharactersAsTheirCodePageBytes) {
  struct Case {
    const char* codeset;
    std::vector<std::string> feeds;
    std::string row;
  };
  const Case cases[] = {
      // A character code page 437 lacks, wide or not, and a byte that is no
      // UTF-8; a UTF-8 character cut between two reads.
      {"UTF-8",
       {"\xe2\x82\xac \xe5\x9b\xba| \xc3\xa9 \xc2\xbd \xe2\x96\x91 \xe2\x98\xba \xff \xc3", "\xa9"},
       "? ? | é ½ ░ ☺ ? é"},
      {"ISO-8859-1", {"caf\xe9 \xbd \xd7 \xa4"}, "café ½ ? ?"},
      {"ISO-8859-1", {"caf\xe9 \x1b[31m\xfc\x1b[0m"}, "café ü"},
      // The same bytes in a UTF-8 locale are no characters.
      {"UTF-8", {"caf\xe9 \xbd"}, "caf? ?"},
      // A two-byte character of BIG5 cut between two reads.
      {"BIG5",
       {"a\xa9",
        "\x54"
        "b"},
       "a? b"},
      {"ANSI_X3.4-1968", {"\xe2\x82\xac ok"}, "??? ok"},
  };
  for (const Case& c : cases) {
    auto view = Open(c.codeset);
    ASSERT_NE(view, nullptr);
    Screen screen;
    for (const std::string& feed : c.feeds) view->Feed(feed);
    view->Paint(screen);
    EXPECT_EQ(Rows(screen, 1, 1), c.row + "\n") << c.codeset << ": " << c.feeds.front();
  }
}

TEST(CommandViewTest, PaintsOnlyTheRowsThatChanged) {
  auto view = Open();
  ASSERT_NE(view, nullptr);
  Screen screen;
  view->Feed("Sending: fw.img\r\nBytes Sent:   1024");
  EXPECT_EQ(view->Paint(screen), 19);
  screen.MarkClean();

  EXPECT_EQ(view->Paint(screen), 0);
  EXPECT_EQ(DirtyRows(screen), std::vector<int>{});

  view->Feed("\rBytes Sent:   2048");
  EXPECT_EQ(view->Paint(screen), 1);
  EXPECT_EQ(DirtyRows(screen), std::vector<int>{2});
  screen.MarkClean();

  // Written again as it was: nothing to send.
  view->Feed("\rBytes Sent:   2048\x1b[1;1HSending: fw.img");
  EXPECT_EQ(view->Paint(screen), 0);
  EXPECT_EQ(DirtyRows(screen), std::vector<int>{});

  // Once the cursor is past row 19 every shown row moves up one.
  view->Feed("\x1b[2;1H\x1b[J" + Lines(1, 17));
  EXPECT_EQ(view->Paint(screen), 17);
  screen.MarkClean();
  // The last shown row was blank and stays so.
  view->Feed("line 18\r\n");
  EXPECT_EQ(view->Paint(screen), 18);
  EXPECT_EQ(RowGlyphs(screen, 1).substr(0, 8), "line 1  ");
  screen.MarkClean();

  view->Forget();
  EXPECT_EQ(view->Paint(screen), 19);
}

TEST(CommandViewTest, PaintLeavesTheScreensPenAndCursor) {
  auto view = Open();
  ASSERT_NE(view, nullptr);
  Screen screen;
  screen.SetColours(14, 1);
  screen.Locate(22, 5);
  view->Feed("\x1b[31mred\x1b[0m");
  view->Paint(screen);
  EXPECT_EQ(screen.Attribute(), 0x1E);
  EXPECT_EQ(screen.Row(), 22);
  EXPECT_EQ(screen.Column(), 5);
}

TEST(CommandViewTest, AnswersTheCommandsQuestionsAndHidesItsCursor) {
  auto view = Open();
  ASSERT_NE(view, nullptr);
  view->Feed("abc\x1b[6n");
  EXPECT_EQ(view->TakeReplies(), "\x1b[1;4R");
  EXPECT_EQ(view->TakeReplies(), "");
  view->Feed("\x1b[?25l");
  EXPECT_EQ(view->Cursor(), std::nullopt);
  view->Feed("\x1b[?25h");
  EXPECT_EQ(view->Cursor(), (ViewPlace{1, 4}));
}

TEST(CommandViewTest, NoViewWithoutTheLibrary) {
  // A library that is not there, and one without libvterm's functions.
  EXPECT_EQ(OpenCommandView("UTF-8", "libquaymark-no-such-library.so.0"), nullptr);
  EXPECT_EQ(OpenCommandView("UTF-8", "libm.so.6"), nullptr);
  EXPECT_NE(OpenCommandView("UTF-8", kVtermLibrary), nullptr);
}

}  // namespace
}  // namespace quaymark
