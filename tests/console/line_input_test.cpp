#include "console/line_input.h"

#include <gtest/gtest.h>

#include "console/text.h"
#include "support/fakes.h"

namespace quaymark {
namespace {

using namespace quaymark::testing;

std::string Trimmed(const Screen& screen, int row) {
  std::string text = screen.RowText(row);
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

TEST(LineInput, EchoesAfterThePromptAndEndsOnTheNextRow) {
  FakeConsole fake;
  fake.screen.Locate(18, 5);
  fake.keys.TypeLine("hello, \"world\"");
  EXPECT_EQ(LineInput(fake.console, "Name: "), "hello, \"world\"");
  EXPECT_EQ(Trimmed(fake.screen, 18), "    Name: hello, \"world\"");
  EXPECT_EQ(fake.screen.Row(), 19);
  EXPECT_EQ(fake.screen.Column(), 1);
}

TEST(LineInput, EditsInPlace) {
  struct Case {
    std::vector<std::string> keys;
    std::string value;
  } cases[] = {
      {{"a", "c", Left(), "b"}, "abc"},
      {{"a", "b", "c", Backspace()}, "ab"},
      {{"a", "b", "c", Home(), Del()}, "bc"},
      {{"a", "b", Home(), "x", End(), "y"}, "xaby"},
      {{"a", Left(), Left(), Backspace(), "b"}, "ba"},
      {{"a", Right(), Del(), "b"}, "ab"},
      {{"a", F1(), "\x01", "b"}, "ab"},
  };
  for (const auto& c : cases) {
    FakeConsole fake;
    for (const auto& key : c.keys) fake.keys.Add(key);
    fake.keys.Add(Enter());
    EXPECT_EQ(LineInput(fake.console, ">"), c.value);
    EXPECT_EQ(Trimmed(fake.screen, 1), ">" + c.value) << "the screen shows what was kept";
  }
}

TEST(LineInput, TakesAtMost255CharactersAndBeepsForMore) {
  FakeConsole fake;
  fake.keys.Type(std::string(257, 'x'));
  fake.keys.Add(Enter());
  EXPECT_EQ(LineInput(fake.console, ""), std::string(255, 'x'));
  EXPECT_EQ(fake.speaker.sounds, (std::vector<std::string>{"beep", "beep"}));
}

TEST(LineInput, AFieldsWidthIsItsLimit) {
  FakeConsole fake;
  fake.screen.Locate(17, 20);
  fake.keys.Type("ABCDEFGHIJKLMNOPQ");
  fake.keys.Add(Home());
  fake.keys.Add("x");
  fake.keys.Add(Enter());
  EXPECT_EQ(LineInput(fake.console, "", 15), "ABCDEFGHIJKLMNO");
  EXPECT_EQ(fake.speaker.sounds, (std::vector<std::string>{"beep", "beep", "beep"}));
  EXPECT_EQ(Trimmed(fake.screen, 17), std::string(19, ' ') + "ABCDEFGHIJKLMNO") << "nothing past the field";
}

TEST(EditLine, EscAbandonsOnlyWhereTheRulesSaySo) {
  for (const bool abandons : {true, false}) {
    FakeConsole fake;
    fake.keys.Type("ab");
    fake.keys.Add(Esc());
    fake.keys.TypeLine("c");
    LineRules rules;
    rules.esc_abandons = abandons;
    EXPECT_EQ(EditLine(fake.console, "> ", rules), abandons ? std::nullopt : std::optional<std::string>("abc"));
    EXPECT_EQ(fake.keys.Remaining(), abandons ? 2u : 0u) << "the keys after Esc stay unread";
    EXPECT_TRUE(fake.speaker.sounds.empty());
  }
}

// A completion that puts "[" before the word at the cursor and "XY" after
// it, or beeps on a line that holds "!".
std::optional<LineEdit> Bracket(const LineEdit& line, bool) {
  if (line.text.find('!') != std::string::npos) return std::nullopt;
  const std::size_t word = line.text.rfind(' ', line.cursor == 0 ? 0 : line.cursor - 1);
  const std::size_t start = word == std::string::npos ? 0 : word + 1;
  LineEdit done = line;
  done.text.insert(line.cursor, "XY");
  done.text.insert(start, "[");
  done.cursor = line.cursor + 3;
  return done;
}

TEST(EditLine, TabCompletesThroughTheRulesOrBeeps) {
  struct Case {
    std::vector<std::string> keys;
    std::size_t max_length;
    std::string value;
    int beeps;
  } cases[] = {
      {{"a", " ", "b", "\t", "c"}, 255, "a [bXYc", 0},
      // The line after the cursor stays behind the completion.
      {{"a", "b", Left(), "\t", "c"}, 255, "[aXYcb", 0},
      {{"!", "\t"}, 255, "!", 1},
      // A completion longer than the field beeps and changes nothing.
      {{"a", "b", "\t"}, 4, "ab", 1},
      {{"a", "b", "\t"}, 5, "[abXY", 0},
  };
  for (const Case& c : cases) {
    FakeConsole fake;
    fake.screen.Locate(19, 20);
    for (const auto& key : c.keys) fake.keys.Add(key);
    fake.keys.Add(Enter());
    LineRules rules;
    rules.max_length = c.max_length;
    rules.complete = Bracket;
    EXPECT_EQ(EditLine(fake.console, "", rules), c.value);
    EXPECT_EQ(Trimmed(fake.screen, 19), std::string(19, ' ') + c.value) << "the screen shows the line";
    EXPECT_EQ(fake.speaker.sounds.size(), static_cast<std::size_t>(c.beeps)) << c.value;
  }
  FakeConsole plain;
  plain.keys.TypeLine("a\tb");
  EXPECT_EQ(LineInput(plain.console, ""), "ab") << "without a completion Tab is ignored";
}

TEST(EditLine, TabTellsTheCompletionWhetherTheKeyBeforeWasTabToo) {
  FakeConsole fake;
  for (const std::string& key : std::vector<std::string>{"\t", "\t", "\t", "a", "\t", Left(), "\t"}) fake.keys.Add(key);
  fake.keys.Add(Enter());
  std::vector<bool> again;
  LineRules rules;
  rules.complete = [&](const LineEdit& line, bool tab_before) {
    again.push_back(tab_before);
    return std::optional<LineEdit>(line);
  };
  EXPECT_EQ(EditLine(fake.console, "", rules), "a");
  EXPECT_EQ(again, (std::vector<bool>{false, true, true, false, false}));
  EXPECT_TRUE(fake.speaker.sounds.empty()) << "an unchanged line is no beep";
}

// Up and Down put what the rules recall in the place of the line, as if
// typed; what a longer line left on the screen is blanked.
TEST(EditLine, UpAndDownRecallThroughTheRules) {
  const std::vector<std::string> older_lines = {"first.txt", "a much longer name.bin", "x"};
  struct Case {
    std::vector<std::string> keys;
    std::string value;
    int beeps;
  } cases[] = {
      {{Up()}, "first.txt", 0},
      {{Up(), Up()}, "a much longer name.bin", 0},
      {{Up(), Up(), Up()}, "x", 0},
      {{Up(), Up(), Up(), Up()}, "x", 1},
      {{Up(), Up(), Down()}, "first.txt", 0},
      {{Up(), Down()}, "", 0},
      {{Down()}, "", 1},
      // Typed over: the recalled text is edited as if typed.
      {{"zz", Up(), Backspace(), Home(), "_"}, "_first.tx", 0},
  };
  for (const Case& c : cases) {
    FakeConsole fake;
    fake.screen.Locate(19, 20);
    for (const auto& key : c.keys) fake.keys.Add(key);
    fake.keys.Add(Enter());
    std::size_t back = 0;
    LineRules rules;
    rules.recall = [&](bool older) -> std::optional<std::string> {
      if (older ? back == older_lines.size() : back == 0) return std::nullopt;
      back += older ? 1 : -1;
      return back == 0 ? "" : older_lines[back - 1];
    };
    EXPECT_EQ(EditLine(fake.console, "", rules), c.value);
    EXPECT_EQ(fake.screen.RowText(19).substr(19, 30), FitTo(c.value, 30)) << c.value;
    EXPECT_EQ(fake.speaker.sounds.size(), static_cast<std::size_t>(c.beeps)) << c.value;
  }
  FakeConsole plain;
  plain.keys.Add("a");
  plain.keys.Add(Up());
  plain.keys.Add(Enter());
  EXPECT_EQ(LineInput(plain.console, ""), "a") << "without a recall Up is ignored";
  EXPECT_TRUE(plain.speaker.sounds.empty());
}

// Recalled text passes the test typed text passes: one holding a picture
// of a control code (a line feed, a NUL, an Esc) is refused with a beep and
// the line stays as it was; so is such an initial line.
TEST(EditLine, RecalledTextHoldingControlCodesIsRefused) {
  for (const std::string& recalled :
       {std::string("notes\ntouch PWNED"), std::string("a\0b", 3), std::string("x\x1b"), std::string("\x7f")}) {
    SCOPED_TRACE(::testing::PrintToString(recalled));
    FakeConsole fake;
    fake.keys.Add("k");
    fake.keys.Add(Up());
    fake.keys.Add(Enter());
    LineRules rules;
    rules.recall = [&](bool) -> std::optional<std::string> { return recalled; };
    EXPECT_EQ(EditLine(fake.console, "", rules), "k");
    EXPECT_EQ(fake.speaker.sounds, std::vector<std::string>{"beep"});

    FakeConsole initial;
    initial.keys.Add(Enter());
    LineRules with_initial;
    with_initial.initial = recalled;
    EXPECT_EQ(EditLine(initial.console, "", with_initial), "");
  }
}

TEST(EditLine, AnInitialLineStandsAsIfTyped) {
  FakeConsole fake;
  fake.screen.Locate(19, 20);
  fake.keys.Add(Backspace());
  fake.keys.Add("X");
  fake.keys.Add(Enter());
  LineRules rules;
  rules.initial = "report.txt";
  EXPECT_EQ(EditLine(fake.console, "> ", rules), "report.txX");
  EXPECT_EQ(Trimmed(fake.screen, 19), std::string(19, ' ') + "> report.txX");

  FakeConsole cut;
  cut.keys.Add(Enter());
  rules.initial = "abcdef";
  rules.max_length = 4;
  EXPECT_EQ(EditLine(cut.console, "", rules), "abcd") << "within the field";
}

TEST(LineInput, ALongLineOnTheLastRowScrollsAndKeepsEditing) {
  FakeConsole fake;
  fake.screen.Locate(24, 71);
  fake.keys.Type("0123456789abcd");
  fake.keys.Add(Home());
  fake.keys.Add("#");
  fake.keys.Add(Enter());
  EXPECT_EQ(LineInput(fake.console, "> "), "#0123456789abcd");
  // Typing scrolled once, and the line end after the text once more.
  EXPECT_EQ(fake.screen.RowText(22).substr(70), "> #0123456");
  EXPECT_EQ(Trimmed(fake.screen, 23), "789abcd");
  EXPECT_EQ(Trimmed(fake.screen, 24), "");
  EXPECT_EQ(fake.screen.Row(), 24);
}

TEST(ItemInput, TheItemRule) {
  struct Case {
    std::string line;
    std::optional<std::string> value;
    bool quoted;
  } cases[] = {
      {"", "", false},
      {"   \t", "", false},
      {"  c  ", "c", false},
      {"\tM", "M", false},
      {"a b", "a b", false},
      {"C,M", std::nullopt, false},
      {"2400,", std::nullopt, false},
      {"\"a,b\"", "a,b", true},
      {"  \" x \"  ", " x ", true},
      {"\"open", "open", true},
      {"\"a\" b", std::nullopt, true},
      {"\"a\",b", std::nullopt, true},
      {"a\"b\"", "a\"b\"", false},
  };
  for (const auto& c : cases) {
    auto item = ParseTypedItem(c.line);
    ASSERT_EQ(item.has_value(), c.value.has_value()) << '"' << c.line << '"';
    if (!item) continue;
    EXPECT_EQ(item->value, *c.value) << '"' << c.line << '"';
    EXPECT_EQ(item->quoted, c.quoted) << '"' << c.line << '"';
    EXPECT_EQ(item->typed, c.line) << "the line as typed";
  }
}

TEST(ItemInput, ASecondItemIsRefusedAndAskedForAgainOnTheFollowingRows) {
  FakeConsole fake;
  fake.screen.Locate(18, 5);
  fake.keys.TypeLine("C,M");
  fake.keys.TypeLine(" m ");
  EXPECT_EQ(ItemInput(fake.console, "Kind:"), "m");
  EXPECT_EQ(Trimmed(fake.screen, 18), "    Kind:C,M");
  EXPECT_EQ(Trimmed(fake.screen, 19), "Redo from start");
  EXPECT_EQ(Trimmed(fake.screen, 20), "Kind: m");
  EXPECT_EQ(fake.screen.Row(), 21);
  EXPECT_TRUE(fake.speaker.sounds.empty());
}

TEST(ItemInput, EscAbandonsARetryToo) {
  FakeConsole fake;
  fake.keys.TypeLine("a,b");
  fake.keys.Type("c");
  fake.keys.Add(Esc());
  LineRules rules;
  rules.esc_abandons = true;
  EXPECT_FALSE(ReadTypedItem(fake.console, "", rules).has_value());
  EXPECT_EQ(Trimmed(fake.screen, 2), "Redo from start");
}

}  // namespace
}  // namespace quaymark
