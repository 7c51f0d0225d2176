#include "screen/menu.h"

#include <gtest/gtest.h>

#include <vector>

#include "console/failure.h"
#include "console/text.h"
#include "screen_fixture.h"

namespace quaymark {
namespace {

using namespace testing;

constexpr const char* kClick = "tone 32763 0.5";
constexpr const char* kActivation = "tone 550 0.5";

// Thrown by the test's Quit action in place of the program's end.
struct QuitCalled {};

// The menu on the start-up screen, with actions that record their item
// number and what the screen showed when they ran. A transfer returns
// `result`.
struct MenuFixture {
  explicit MenuFixture(bool sound_on, int selection = 1) : state(StartupState(kColour, selection)) {
    state.SoundOn = sound_on;
    DrawWholeMainScreen(fake.console, state);
    actions.RunTransfer = [this](TemplateField template_field) {
      Called(template_field == TemplateField::kUploadCommand ? 1 : 2);
      return result;
    };
    const std::pair<std::function<void()> MenuActions::*, int> others[] = {{&MenuActions::InstallProtocol, 3},
                                                                           {&MenuActions::ModifyProtocol, 4},
                                                                           {&MenuActions::DeleteProtocol, 5},
                                                                           {&MenuActions::ExitToDos, 6},
                                                                           {&MenuActions::ClosingExit, 7}};
    for (const auto& [action, item] : others) actions.*action = [this, item = item] { Called(item); };
  }

  void Called(int item) {
    calls.push_back(item);
    highlighted_at_call.push_back(HighlightedItem());
    sounds_at_call.push_back(fake.speaker.sounds.size());
  }

  // The item whose label shows in the highlight colours, 0 for none.
  int HighlightedItem() const {
    for (int item = 1; item <= 7; ++item)
      if (fake.screen.At(5 + item, 31).attribute == AttributeOf(state.HighlightColours)) return item;
    return 0;
  }

  void RunKeys(const std::vector<std::string>& keys) {
    for (const std::string& key : keys) fake.keys.Add(key);
    EXPECT_THROW(MenuLoop(fake.console, state, actions), KeysExhausted);
  }

  FakeConsole fake;
  ProgramState state;
  MenuActions actions;
  TransferResult result;
  std::vector<int> calls;
  std::vector<int> highlighted_at_call;
  std::vector<std::size_t> sounds_at_call;
};

struct KeyCase {
  const char* name;
  int start;
  std::vector<std::string> keys;
  int selection;
  std::vector<int> calls;
  std::vector<std::string> sounds;  // with sound on
};

class MenuKeys : public ::testing::TestWithParam<std::tuple<KeyCase, bool>> {};

TEST_P(MenuKeys, MoveTheHighlightOrRunTheItem) {
  const auto& [c, sound_on] = GetParam();
  MenuFixture menu(sound_on, c.start);
  menu.RunKeys(c.keys);
  EXPECT_EQ(menu.state.menu.MenuSelection, c.selection);
  EXPECT_EQ(menu.HighlightedItem(), c.selection) << "the labels show the selection";
  EXPECT_EQ(menu.calls, c.calls);
  EXPECT_EQ(menu.fake.speaker.sounds, sound_on ? c.sounds : std::vector<std::string>{});
}

const std::string kEsc = "\x1b";

INSTANTIATE_TEST_SUITE_P(
    Table, MenuKeys,
    ::testing::Combine(
        ::testing::Values(KeyCase{"UpOnItem1WrapsTo7", 1, {Up()}, 7, {}, {kClick}},
                          KeyCase{"DownOnItem7WrapsTo1", 7, {Down()}, 1, {}, {kClick}},
                          KeyCase{"DownThenUp", 3, {Down(), Down(), Up()}, 4, {}, {kClick, kClick, kClick}},
                          KeyCase{"EnterRunsTheHighlightedItem", 4, {Enter()}, 4, {4}, {kActivation}},
                          KeyCase{
                              "EnterAfterMovingRunsTheNewItem", 1, {Down(), Enter()}, 2, {2}, {kClick, kActivation}},
                          KeyCase{"EnterOnlyAsTheSingle13", 4, {"\rx", "\r\x48"}, 4, {}, {}},
                          KeyCase{"EscEndsWithoutATone", 2, {kEsc}, 2, {7}, {}},
                          KeyCase{"EscTestsOnlyTheFirstCharacter", 2, {kEsc + "["}, 2, {7}, {}},
                          KeyCase{"HotKeyMovesAndRuns", 1, {"m"}, 4, {4}, {kActivation}}),
        ::testing::Bool()),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "SoundOn" : "SoundOff");
    });

TEST(MenuHotKeys, BothCasesSelectTheItemRepaintTheLabelsAndRunIt) {
  const std::string upper = "SRIMDEQ", lower = "srimdeq";
  for (int item = 1; item <= 7; ++item) {
    for (char key : {upper[item - 1], lower[item - 1]}) {
      SCOPED_TRACE(std::string("key ") + key);
      MenuFixture menu(true, item == 1 ? 2 : 1);
      menu.RunKeys({std::string(1, key)});
      ASSERT_EQ(menu.calls, std::vector<int>{item});
      EXPECT_EQ(menu.highlighted_at_call[0], item) << "the labels are repainted before the action";
      EXPECT_EQ(menu.sounds_at_call[0], 1u) << "the activation tone comes before the action";
      EXPECT_EQ(menu.state.menu.MenuSelection, item);
    }
  }
}

TEST(MenuIgnoredKeys, ChangeNothingAndSoundNothing) {
  // Delete's scan code is 83, the code of "S": an extended key is no hot key.
  const std::vector<std::string> keys = {F1(), Left(), Right(), Home(), Del(), ExtendedKey(scan::kF12),
                                         "x",  "Z",    "1",     " ",    "\n"};
  MenuFixture menu(true, 3);
  const std::string glyphs = DumpGlyphs(menu.fake.screen), colours = DumpColours(menu.fake.screen);
  menu.RunKeys(keys);
  EXPECT_EQ(DumpGlyphs(menu.fake.screen), glyphs);
  EXPECT_EQ(DumpColours(menu.fake.screen), colours);
  EXPECT_TRUE(menu.fake.speaker.sounds.empty());
  EXPECT_TRUE(menu.calls.empty());
  EXPECT_EQ(menu.state.menu.MenuSelection, 3);
}

// F3 repeats the last transfer, the highlight where it is, and the menu
// acts on what the repeat tells as on a transfer: a note when nothing ran,
// the main screen anew and the result when it did.
TEST(MenuRepeat, F3RepeatsTheLastTransferAndTheMenuActsOnItsResult) {
  for (const bool ran : {false, true}) {
    SCOPED_TRACE(ran ? "ran" : "nothing to repeat");
    MenuFixture menu(true, 4);
    menu.state.menu.note = "an older note";
    int repeats = 0;
    std::string row_23_during;
    menu.actions.RepeatTransfer = [&] {
      ++repeats;
      row_23_during = TrimRight(menu.fake.screen.RowText(23));
      EXPECT_EQ(menu.fake.speaker.sounds, std::vector<std::string>{kActivation}) << "the tone first";
      WriteLineAt(menu.fake.screen, 3, 3, "left by the repeat");
      TransferResult result;
      result.chosen = ran;
      if (ran) result.ran = TransferRecord{};
      result.note = ran ? "Send Kermit: exit 0, 1.5 s; sent a.txt 7 B." : "Nothing to repeat.";
      return result;
    };
    menu.RunKeys({ExtendedKey(scan::kF3)});
    EXPECT_EQ(repeats, 1);
    EXPECT_EQ(row_23_during, "") << "the note row cleared first";
    EXPECT_TRUE(menu.calls.empty());
    EXPECT_EQ(menu.state.menu.MenuSelection, 4);
    EXPECT_EQ(menu.HighlightedItem(), 4);
    EXPECT_EQ(TrimRight(menu.fake.screen.RowText(23)),
              ran ? "Send Kermit: exit 0, 1.5 s; sent a.txt 7 B." : "Nothing to repeat.");
    EXPECT_EQ(menu.fake.screen.RowText(3).substr(2, 18) == "left by the repeat", !ran) << "repainted when it ran";
  }
}

TEST(MenuLoop, ReadsOneKeyAtATimeAndHandlesItBeforeTheNext) {
  MenuFixture menu(false);
  menu.actions.InstallProtocol = [&] { EXPECT_EQ(menu.fake.keys.Remaining(), 1u) << "the next key is still unread"; };
  menu.RunKeys({"i", Down()});
  EXPECT_EQ(menu.state.menu.MenuSelection, 4);
}

// The after-transfer step acts on what the transfer tells: a protocol
// chosen repaints the main screen; a command that ran ends the program for
// the answer "Y" (on a cleared screen) and for the setting "Y" exactly (with
// the closing line), and otherwise leaves its result on the note row.
struct AfterTransferCase {
  const char* name;
  const char* auto_quit;
  bool chosen, ran;
  const char* answer;
  enum { kLabels, kRepainted, kNote, kEnds, kClosingLine } end;
};

class AfterTransfer : public ::testing::TestWithParam<std::tuple<AfterTransferCase, int>> {};

TEST_P(AfterTransfer, RepaintsEndsOrTellsAsTheResultAndTheSettingSay) {
  const auto& [c, item] = GetParam();
  SCOPED_TRACE(c.name);
  MenuFixture menu(false, item);
  menu.state.Settings.AutoQuitChoice = c.auto_quit;
  menu.result.chosen = c.chosen;
  menu.result.QuitAnswer = c.answer;
  if (c.ran) {
    menu.result.ran = TransferRecord{};
    menu.result.note = "Send Kermit: exit 0, 1.5 s.";
  }
  bool cleared_before_quit = false;
  menu.actions.RunTransfer = [&](TemplateField template_field) {
    EXPECT_EQ(template_field, item == 1 ? TemplateField::kUploadCommand : TemplateField::kDownloadCommand);
    WriteLineAt(menu.fake.screen, 3, 3, "left by the transfer");
    WriteLineAt(menu.fake.screen, 8, 35, "over the labels");
    return menu.result;
  };
  // The screen cleared but for the result line on `row`, in the text
  // colours, the cursor at the start of the row below it.
  const auto cleared_but_the_result = [&](int row) {
    const std::string line = "Send Kermit: exit 0, 1.5 s.";
    FakeConsole expected;
    WriteLineAt(expected.screen, row, 1, line);
    EXPECT_EQ(DumpGlyphs(menu.fake.screen), DumpGlyphs(expected.screen));
    for (int column = 1; column <= static_cast<int>(line.size()); ++column)
      EXPECT_EQ(menu.fake.screen.At(row, column).attribute, AttributeOf(menu.state.TextColours)) << column;
    EXPECT_EQ(menu.fake.screen.Row(), row + 1);
    EXPECT_EQ(menu.fake.screen.Column(), 1);
  };
  menu.actions.ClosingExit = [&] {
    cleared_before_quit = true;
    cleared_but_the_result(23);
    throw QuitCalled{};
  };

  if (c.end == AfterTransferCase::kClosingLine) {
    EXPECT_THROW(ActivateMenuItem(menu.fake.console, menu.state, menu.actions), QuitCalled);
    EXPECT_TRUE(cleared_before_quit);
    return;
  }
  if (c.end == AfterTransferCase::kEnds) {
    try {
      ActivateMenuItem(menu.fake.console, menu.state, menu.actions);
      ADD_FAILURE() << "the program went on";
    } catch (const ProgramExit& exit) {
      EXPECT_EQ(exit.status, 0);
    }
    SCOPED_TRACE("no closing line, the result on row 1");
    cleared_but_the_result(1);
    return;
  }
  ActivateMenuItem(menu.fake.console, menu.state, menu.actions);
  FakeConsole expected;
  DrawWholeMainScreen(expected.console, menu.state);
  bool repainted = true;
  for (int row = 1; row <= 22; ++row) repainted &= RowGlyphs(menu.fake.screen, row) == RowGlyphs(expected.screen, row);
  EXPECT_EQ(repainted, c.end != AfterTransferCase::kLabels);
  EXPECT_EQ(menu.fake.screen.RowText(8).substr(30, 19), " Install Protocols ") << "labels repainted";
  const std::string note = c.end == AfterTransferCase::kNote ? "Send Kermit: exit 0, 1.5 s." : "";
  EXPECT_EQ(menu.state.menu.note, note);
  EXPECT_EQ(TrimRight(menu.fake.screen.RowText(23)), note);
  // The labels come last, so the cursor and colours are where they leave them.
  EXPECT_EQ(menu.fake.screen.Row(), 13);
  EXPECT_EQ(menu.fake.screen.Column(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AfterTransfer,
    ::testing::Combine(
        ::testing::Values(AfterTransferCase{"LeftInTheList", "Y", false, false, "", AfterTransferCase::kLabels},
                          AfterTransferCase{"StoppedBeforeTheCommandAnswerY", "Y", true, false, "Y",
                                            AfterTransferCase::kRepainted},
                          AfterTransferCase{"RanAnswerN", "N", true, true, "N", AfterTransferCase::kNote},
                          AfterTransferCase{"RanAnswerY", "N", true, true, "Y", AfterTransferCase::kEnds},
                          AfterTransferCase{"RanAutoQuit", "Y", true, true, "N", AfterTransferCase::kClosingLine},
                          AfterTransferCase{"RanAutoQuitAnswerY", "Y", true, true, "Y", AfterTransferCase::kEnds},
                          AfterTransferCase{"RanSmallY", "y", true, true, "", AfterTransferCase::kNote}),
        ::testing::Values(1, 2)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) + "Item" + std::to_string(std::get<1>(info.param));
    });

TEST(MenuActions, InstallModifyAndDeleteRepaintOnlyTheLabels) {
  for (int item : {3, 4, 5}) {
    MenuFixture menu(false, item);
    menu.state.Settings.AutoQuitChoice = "Y";
    const auto dialogue = item == 3   ? &MenuActions::InstallProtocol
                          : item == 4 ? &MenuActions::ModifyProtocol
                                      : &MenuActions::DeleteProtocol;
    menu.actions.*dialogue = [&] {
      WriteLineAt(menu.fake.screen, 3, 3, "left by the dialogue");
      WriteLineAt(menu.fake.screen, 8, 35, "over the labels");
    };
    ActivateMenuItem(menu.fake.console, menu.state, menu.actions);
    EXPECT_EQ(menu.fake.screen.RowText(3).substr(2, 20), "left by the dialogue");
    EXPECT_EQ(menu.fake.screen.RowText(8).substr(30, 19), " Install Protocols ");
    EXPECT_TRUE(menu.calls.empty());
  }
}

// A shell that draws over the screen as a real one would, and notes where
// the program's cursor and colours stood when it was handed over.
class ScribblingShell : public Shell {
 public:
  explicit ScribblingShell(Screen& screen) : screen_(screen) {}
  int Run(const std::string&, const AtEnd&) override { return 0; }
  std::optional<int> RunWatched(const std::string&, const Watch&) override { return std::nullopt; }
  void Interactive() override {
    ++runs;
    row = screen_.Row();
    column = screen_.Column();
    attribute = screen_.Attribute();
    screen_.SetColours(2, 4);
    for (int line = 0; line < 30; ++line) screen_.PrintLine("$ ls -l  total 42");
  }
  int runs = 0, row = 0, column = 0;
  std::uint8_t attribute = 0;

 private:
  Screen& screen_;
};

TEST(ExitToDos, RunsAShellAtRow24AndPaintsTheScreenAnew) {
  MenuFixture menu(true);
  ScribblingShell shell(menu.fake.screen);
  Console console{menu.fake.screen, menu.fake.keys, menu.fake.speaker, shell, menu.fake.system};
  menu.actions.ExitToDos = [&] { ExitToDos(console, menu.state); };
  menu.RunKeys({"e"});

  EXPECT_EQ(shell.runs, 1);
  EXPECT_EQ(shell.row, 24);
  EXPECT_EQ(shell.column, 1);
  EXPECT_EQ(shell.attribute, AttributeOf(menu.state.TextColours)) << "the Quit label's colours stay in force";
  EXPECT_EQ(menu.fake.speaker.sounds, std::vector<std::string>{kActivation});

  FakeConsole expected;
  DrawWholeMainScreen(expected.console, StartupState(kColour, 6));
  EXPECT_EQ(DumpGlyphs(menu.fake.screen), DumpGlyphs(expected.screen));
  EXPECT_EQ(DumpColours(menu.fake.screen), DumpColours(expected.screen)) << "rows 23 and 24 blank in 7 on 0";
}

// The note row shows the Note while the menu waits, in the text colours,
// and is blanked in 7 on 0 as soon as the next action starts; a note set by
// the action shows when it returns.
TEST(NoteRow, ShownWhileTheMenuWaitsAndClearedByTheNextAction) {
  MenuFixture menu(false, 3);
  menu.state.menu.note = "ports.cfg line 3: expected COMn=/dev/...";
  std::string row_during_action;
  std::uint8_t attribute_during_action = 0;
  menu.actions.InstallProtocol = [&] {
    row_during_action = menu.fake.screen.RowText(23);
    attribute_during_action = menu.fake.screen.At(23, 1).attribute;
    menu.state.menu.note = std::string(70, 'a') + std::string(20, 'b');
  };
  menu.fake.keys.Add("x");
  EXPECT_THROW(MenuLoop(menu.fake.console, menu.state, menu.actions), KeysExhausted);
  EXPECT_EQ(menu.fake.screen.RowText(23), FitTo("ports.cfg line 3: expected COMn=/dev/...", 80));
  EXPECT_EQ(menu.fake.screen.At(23, 1).attribute, AttributeOf(menu.state.TextColours));

  ActivateMenuItem(menu.fake.console, menu.state, menu.actions);
  EXPECT_EQ(row_during_action, std::string(80, ' '));
  EXPECT_EQ(attribute_during_action, 0x07) << "blanked as the clearing leaves it";
  EXPECT_EQ(menu.fake.screen.RowText(23), std::string(70, 'a') + "bbbbb..." + "  ") << "cut to 78 columns";
}

TEST(Tones, SoundOnlyWhenSoundIsOn) {
  for (bool sound_on : {false, true}) {
    FakeConsole fake;
    ProgramState state;
    state.SoundOn = sound_on;
    KeyClick(fake.console, state);
    ActivationTone(fake.console, state);
    const std::vector<std::string> expected =
        sound_on ? std::vector<std::string>{kClick, kActivation} : std::vector<std::string>{};
    EXPECT_EQ(fake.speaker.sounds, expected);
  }
}

}  // namespace
}  // namespace quaymark
