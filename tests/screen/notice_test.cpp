#include "screen/notice.h"

#include <gtest/gtest.h>

#include "screen/screen_fixture.h"

namespace quaymark {
namespace {

using namespace quaymark::testing;

const std::string kById = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K-if00-port0";

// A keyboard that keeps rows 23 and 24, trailing blanks cut, as "23|24"
// each time a key is read.
class RowKeeper : public Keyboard {
 public:
  explicit RowKeeper(FakeConsole& fake) : fake_(fake) {}
  std::string ReadKey() override {
    seen.push_back(Trimmed(23) + "|" + Trimmed(24));
    return fake_.keys.ReadKey();
  }
  bool WaitForKey(std::chrono::milliseconds limit) override { return fake_.keys.WaitForKey(limit); }
  std::vector<std::string> seen;

 private:
  std::string Trimmed(int row) const {
    const std::string text = fake_.screen.RowText(row);
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
  FakeConsole& fake_;
};

TEST(NoticeRows, OneRowWhenItFitsElseTwoBrokenAtABlank) {
  const struct {
    const char* what;
    NoticeText text;
    std::vector<std::string> rows;
  } cases[] = {
      {"short",
       {"This protocol was changed or deleted meanwhile; not modified.", "", ""},
       {"This protocol was changed or deleted meanwhile; not modified. Press a key..."}},
      // Before, the row broke after its 80th character: "...-port0): no p" and
      // "ermission; ...".
      {"a by-id device without permission",
       {"Port COM2 (", kById, "): no permission; it belongs to group dialout."},
       {"Port COM2 (" + kById + "): no", "permission; it belongs to group dialout. Press a key..."}},
      {"exactly one row", {std::string(64, 'a'), "", ""}, {std::string(64, 'a') + " Press a key..."}},
      {"one more than a row", {std::string(65, 'a'), "", ""}, {std::string(65, 'a') + " Press a", "key..."}},
      // Blanks at the break belong to neither row.
      {"blanks at the break",
       {std::string(70, 'a') + "    b", "", ""},
       {std::string(70, 'a') + "    b", "Press a key..."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::string> rows = NoticeRows(c.text);
    EXPECT_EQ(rows, c.rows);
    for (const std::string& row : rows) EXPECT_LE(row.size(), kNoticeWidth);
  }
}

// A path that does not fit its rows is shown by its end after "...", as
// much of it as the rows hold; no word is cut.
TEST(NoticeRows, APathTooLongForTheRoomIsShownByItsEnd) {
  const std::string deep = "/srv/" + std::string(150, 'd') + "/ttyUSB0";
  const std::string dir = "/home/" + std::string(60, 'u') + "/transfers/incoming/today";
  const struct {
    const char* what;
    NoticeText text;
    std::vector<std::string> rows;
  } cases[] = {
      {"over two rows",
       {"Port COM1 (", deep, ") not found."},
       {"Port COM1 (..." + std::string(56, 'd') + "/ttyUSB0)", "not found. Press a key..."}},
      {"on row 24 alone",
       {"Invalid directory ", dir, ".", 1},
       {"Invalid directory ..." + std::string(17, 'u') + "/transfers/incoming/today. Press a key..."}},
      {"a path that fits is whole",
       {"Invalid directory ", "/TOOLS/XFER", ".", 1},
       {"Invalid directory /TOOLS/XFER. Press a key..."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(NoticeRows(c.text), c.rows);
  }
  // Words too many for two rows: the rows hold their beginning, and only a
  // word longer than a row is ever cut.
  const std::vector<std::string> rows = NoticeRows({std::string(200, 'w'), "", ""});
  EXPECT_EQ(rows, (std::vector<std::string>{std::string(79, 'w'), std::string(79, 'w')}));
}

// The notice waits for one key, which it takes, and then rows 23 and 24,
// the colours and the cursor are as they were.
TEST(ShowNotice, ShowsTheRowsUntilAKeyAndPutsBackWhatWasUnder) {
  for (const bool two_rows : {false, true}) {
    SCOPED_TRACE(two_rows ? "two rows" : "one row");
    FakeConsole fake;
    const ProgramState state = StartupState(kColour);
    DrawWholeMainScreen(fake.console, state);
    ShowNoteRow(fake.console, state, "Send ZMODEM: 2 files, 1,024 bytes");
    fake.screen.SetColours(17, 5);
    fake.screen.Locate(19, 20);
    const Screen before = fake.screen;

    RowKeeper keys(fake);
    fake.keys.Add("x");
    fake.keys.Add("left");
    Console console{fake.screen, keys, fake.speaker, fake.shell, fake.system};
    const std::string words = two_rows ? "Port COM2 (" + kById + "): no permission; it belongs to group dialout."
                                       : "Stored as entry 13; the lists offer the first 12.";
    ShowNotice(console, state, words);

    ASSERT_EQ(keys.seen.size(), 1u);
    EXPECT_EQ(keys.seen[0],
              two_rows ? "Port COM2 (" + kById + "): no|permission; it belongs to group dialout. Press a key..."
                       : "Send ZMODEM: 2 files, 1,024 bytes|Stored as entry 13; the lists offer the "
                         "first 12. Press a key...");
    EXPECT_EQ(fake.keys.Remaining(), 1u);
    EXPECT_EQ(DumpGlyphs(fake.screen), DumpGlyphs(before));
    EXPECT_EQ(DumpColours(fake.screen), DumpColours(before));
    EXPECT_EQ(fake.screen.Attribute(), before.Attribute());
    EXPECT_EQ(fake.screen.Row(), 19);
    EXPECT_EQ(fake.screen.Column(), 20);
  }
}

// The notice's text is in the text colours; the rest of its rows in those
// the clearing leaves, never a stripe of the text colours.
TEST(ShowNotice, TheTextInTheTextColoursAndNothingBeyondIt) {
  FakeConsole fake;
  const ProgramState state = StartupState(kColour);
  DrawWholeMainScreen(fake.console, state);
  struct Seen : Keyboard {
    FakeConsole& fake;
    std::vector<Cell> row;
    explicit Seen(FakeConsole& f) : fake(f) {}
    std::string ReadKey() override {
      for (int column = 1; column <= 80; ++column) row.push_back(fake.screen.At(24, column));
      return "x";
    }
    bool WaitForKey(std::chrono::milliseconds) override { return true; }
  } keys(fake);
  Console console{fake.screen, keys, fake.speaker, fake.shell, fake.system};
  ShowNotice(console, state, "Done.");
  const std::string text = "Done. Press a key...";
  ASSERT_EQ(keys.row.size(), 80u);
  for (std::size_t i = 0; i < 80; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(keys.row[i].attribute, i < text.size() ? AttributeOf(state.TextColours) : AttributeOf({7, 0}));
    EXPECT_EQ(keys.row[i].glyph, i < text.size() ? static_cast<std::uint8_t>(text[i]) : ' ');
  }
}

}  // namespace
}  // namespace quaymark
