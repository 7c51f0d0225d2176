// The frames of the real screens, byte for byte, on xterm-256color in a
// UTF-8 locale: the question whether the terminal repeats, the first frame
// with rep and without, a highlight move in
// the menu and in a pick list, a change of pen, and a window scrolled by
// the closing line. Each is the frame the program sends at that point: the
// model drawn by the menu, the pick list and the end as they run, a frame
// taken whenever they wait for a key, as the terminal does. Every frame is
// replayed through libvterm too, which must show the model. A frame that
// grows by one byte fails here, not only in the benchmark.
#include <gtest/gtest.h>
#include <vterm.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "console/cp437.h"
#include "console/failure.h"
#include "records/protocol_table.h"
#include "screen/pick_list.h"
#include "screen/screen_fixture.h"
#include "startup/startup.h"
#include "support/rep_filter.h"
#include "support/replay_terminal.h"
#include "support/temp_dir.h"
#include "terminal/frame_writer.h"
#include "terminal/repeat_question.h"

namespace quaymark {
namespace {

using testing::Down;
using testing::Esc;

// The demo's colours: backdrop 3 on 1, frame 11 on 1, text 15 on 1, the
// highlight 1 on 3.
constexpr testing::Scheme kDemo{"demo", {3, 1}, {11, 1}, {15, 1}, {1, 3}, "Color"};

struct EndOfKeys {};

// A keyboard that takes a frame whenever the program waits for a key, as
// the terminal does, and then gives the next scripted key.
class FramingKeyboard : public Keyboard {
 public:
  FramingKeyboard(Screen& screen, ShownTerminal& shown) : screen_(screen), shown_(shown) {}
  void SetWriter(const FrameWriter& writer) { writer_ = &writer; }
  void Add(std::string key) { keys_.push_back(std::move(key)); }
  std::string ReadKey() override {
    frames.push_back(TakeFrame());
    if (keys_.empty()) throw EndOfKeys{};
    std::string key = keys_.front();
    keys_.pop_front();
    return key;
  }
  bool WaitForKey(std::chrono::milliseconds) override { return !keys_.empty(); }
  std::string TakeFrame() {
    if (screen_.NeedsRepaint()) shown_.Forget();
    std::string frame = writer_->Frame(screen_, shown_);
    screen_.MarkClean();
    return frame;
  }
  std::vector<std::string> frames;

 private:
  Screen& screen_;
  const FrameWriter* writer_ = nullptr;
  ShownTerminal& shown_;
  std::deque<std::string> keys_;
};

class FrameBytesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    terminfo_ = Terminfo::Load("xterm-256color", error);
    ASSERT_TRUE(terminfo_) << error;
    writer_glyphs_ = MakeGlyphs(
        true, [](char32_t ch) { return Cp437ToUtf8(std::string(1, char(*UnicodeToCp437(ch)))); }, *terminfo_);
    writer_ = std::make_unique<FrameWriter>(*terminfo_, writer_glyphs_);
    writer_->SetRepeats(Repeats::kAll);
    shown_.rows = 25;
    shown_.columns = 80;
    keys_.SetWriter(*writer_);
    state_ = testing::StartupState(kDemo);
  }

  // Runs the menu on the main screen with `keys`, the seventh item (Quit)
  // ending it; the frames it made.
  std::vector<std::string> RunMenu(std::vector<std::string> keys, std::string table = {}) {
    for (std::string& key : keys) keys_.Add(std::move(key));
    const std::string table_path = dir_.PathOf("proto.cfg");
    if (!table.empty()) dir_.WriteFile("proto.cfg", table);
    MenuActions actions;
    actions.RunTransfer = [](TemplateField) { return TransferResult{}; };
    actions.InstallProtocol = actions.DeleteProtocol = actions.ExitToDos = actions.ClosingExit = [] {};
    // Item 4 picks from the table, as Modify does, and puts the menu back.
    actions.ModifyProtocol = [&] {
      ProtocolTable protocols = ProtocolTable::Open(table_path);
      const PickResult picked = PickProtocol(console_, state_, protocols, "[ Modify Protocols ]", 54);
      ErasePickList(console_, state_, picked.list);
      DrawMenuItems(console_, state_);
    };
    try {
      testing::DrawWholeMainScreen(console_, state_);
      MenuLoop(console_, state_, actions);
    } catch (const EndOfKeys&) {
    }
    return keys_.frames;
  }

  // Feeds `frames` to libvterm and tells where it shows other than the
  // model: another glyph, other colours, blink where there is none.
  std::string Replayed(const std::vector<std::string>& frames) const {
    std::unique_ptr<VTerm, void (*)(VTerm*)> vt(vterm_new(25, 80), &vterm_free);
    vterm_set_utf8(vt.get(), 1);
    VTermScreen* screen = vterm_obtain_screen(vt.get());
    vterm_screen_reset(screen, 1);
    for (const std::string& frame : frames) vterm_input_write(vt.get(), frame.data(), frame.size());
    std::string out;
    for (int row = 1; row <= 25; ++row) {
      for (int column = 1; column <= 80; ++column) {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen, VTermPos{row - 1, column - 1}, &cell);
        const std::uint8_t byte = screen_.At(row, column).glyph;
        const char32_t want = byte == 0 ? U' ' : Cp437ToUnicode(byte);
        const char32_t shown = cell.chars[0] == 0 ? U' ' : cell.chars[0];
        const Style style = StyleFor(screen_.At(row, column).attribute, 256);
        const auto index = [](const VTermColor& colour) {
          return VTERM_COLOR_IS_INDEXED(&colour) && !(colour.type & VTERM_COLOR_DEFAULT_MASK) ? colour.indexed.idx : -1;
        };
        if (shown != want || index(cell.fg) != style.foreground || index(cell.bg) != style.background ||
            bool(cell.attrs.blink) != style.blink)
          out += "(" + std::to_string(row) + "," + std::to_string(column) + ") ";
      }
    }
    return out;
  }

  testing::TempDir dir_;
  std::optional<Terminfo> terminfo_;
  GlyphTable writer_glyphs_;
  std::unique_ptr<FrameWriter> writer_;
  ShownTerminal shown_;
  Screen screen_;
  FramingKeyboard keys_{screen_, shown_};
  testing::RecordingSpeaker speaker_;
  testing::FakeSystem system_;
  testing::FakeShell shell_{system_};
  Console console_{screen_, keys_, speaker_, shell_, system_};
  ProgramState state_;
};

std::string Table(int count) {
  std::string table;
  for (int n = 1; n <= count; ++n)
    table += ProtocolRecord::From("Protocol " + std::to_string(n), "", "sz %f", "rz").Encode();
  return table;
}

bool HasRep(const std::string& frame) {
  for (std::size_t at = frame.find("\033["); at != std::string::npos; at = frame.find("\033[", at + 1)) {
    std::size_t end = at + 2;
    while (end < frame.size() && frame[end] >= '0' && frame[end] <= '9') ++end;
    if (end > at + 2 && end < frame.size() && frame[end] == 'b') return true;
  }
  return false;
}

// The first frame: a clear in the colours of the most common blank (the
// three rows under the frame) and the difference from it, runs of one
// glyph repeated.
TEST_F(FrameBytesTest, TheFirstFrameWithRep) {
  const std::vector<std::string> frames = RunMenu({});
  ASSERT_EQ(1u, frames.size());
  EXPECT_EQ("", Replayed(frames));
  EXPECT_TRUE(HasRep(frames[0]));
  EXPECT_EQ(985u, frames[0].size());
}

// The question whether the terminal repeats, asked of one that forgets
// the glyph after a control sequence (as xterm and VTE do), says yes; with
// it the first frame costs 23 bytes more, and still repeats its runs (the
// program sends the keypad's mode, 7 bytes, with it: 1,015 in all).
TEST_F(FrameBytesTest, TheQuestionOnATerminalThatForgetsTheGlyphAfterAControlSequence) {
  const auto question = AskWhetherRepeats(*terminfo_, writer_glyphs_[178]);
  ASSERT_TRUE(question);
  EXPECT_EQ(23u, question->bytes.size());
  testing::ReplayTerminal terminal(25, 80, true);
  testing::RepFilter forgets(testing::RepKind::kForgetsAfterControls);
  terminal.Feed(forgets.Pass(question->bytes));
  KeyDecoder decoder({}, TypedCharset::Utf8(), std::chrono::milliseconds(25));
  decoder.ExpectReports(2);
  std::vector<DecodedKey> decoded;
  const std::chrono::steady_clock::time_point now{};
  decoder.Feed(terminal.TakeAnswers(), now, decoded);
  std::vector<TimedReport> reports;
  for (const DecodedKey& key : decoded)
    if (key.report) reports.push_back({*key.report, now});
  ASSERT_EQ(Answer::kRepeats, ReadAnswers(reports, now + kAnswerWait, now));
  writer_->SetRepeats(question->if_yes);
  const std::vector<std::string> frames = RunMenu({});
  ASSERT_EQ(1u, frames.size());
  EXPECT_EQ("", Replayed(frames));
  EXPECT_EQ(1008u, question->bytes.size() + frames[0].size());
}

// A terminal not known to repeat gets every glyph written out.
TEST_F(FrameBytesTest, TheFirstFrameWithoutRep) {
  writer_->SetRepeats(Repeats::kNone);
  const std::vector<std::string> frames = RunMenu({});
  ASSERT_EQ(1u, frames.size());
  EXPECT_EQ("", Replayed(frames));
  EXPECT_FALSE(HasRep(frames[0]));
  EXPECT_EQ(4957u, frames[0].size());
}

// The two labels whose colours change, the second reached with a line feed
// in the pen already in force; the hidden cursor stays where the label
// left it.
TEST_F(FrameBytesTest, AHighlightMoveInTheMenu) {
  const std::vector<std::string> frames = RunMenu({Down()});
  ASSERT_EQ(2u, frames.size());
  EXPECT_EQ("", Replayed(frames));
  EXPECT_EQ("\033[6;31H\033[97m Send File(s)\033[6X\033[31G\n\033[34m\033[46m Receive File(s)   ", frames[1]);
}

TEST_F(FrameBytesTest, AHighlightMoveInAPickList) {
  const std::vector<std::string> frames = RunMenu({"m", Down(), Down(), Esc()}, Table(12));
  ASSERT_EQ(5u, frames.size());
  EXPECT_EQ("", Replayed(frames));
  EXPECT_EQ("\033[3;55H\033[97m Protocol 1\033[12X\033[55G\n\033[34m\033[46m Protocol 2\033[12X", frames[2]);
  EXPECT_EQ("\033[55G\n Protocol 3\033[12X\033[4;55H\033[97m\033[44m Protocol 2\033[12X", frames[3]);
}

// A blinking highlight moved up: the label in the pen in force (the
// blinking one the last frame ended in) goes first, and leaving blink takes
// the attributes back to normal (sgr0) before the colours.
TEST_F(FrameBytesTest, APenChange) {
  state_.HighlightColours = {17, 3};
  UpdateMenuItemColours(state_);
  const std::vector<std::string> frames = RunMenu({Down(), testing::Up()});
  ASSERT_EQ(3u, frames.size());
  EXPECT_EQ("", Replayed(frames));
  EXPECT_EQ("\033[6;31H Send File(s) \033[5b\033[31G\n\033(B\033[m\033[97m\033[44m Receive File(s)   ", frames[2]);
}

// The closing line, written on row 24, scrolls the window two rows: the
// terminal scrolls rows 1 to 24 itself, the blank rows coming in blue as
// the model has them, and only the line is written. The rows below it are
// not drawn: the end erases them.
TEST_F(FrameBytesTest, TheClosingLineScrollsTheWindow) {
  const std::vector<std::string> frames = RunMenu({});
  ASSERT_EQ(1u, frames.size());
  EXPECT_THROW(ClosingExit(console_, state_), ProgramExit);
  const std::string end = writer_->Frame(screen_, shown_, 22);
  EXPECT_EQ("\033[1;24r\033[97m\033[24;1H\n\n\033[1;25r\033[22;1HThank you for using Quaymark v2.00...", end);
  EXPECT_EQ("", Replayed({frames[0], end}));
}

}  // namespace
}  // namespace quaymark
