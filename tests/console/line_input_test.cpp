#include "console/line_input.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace quaymark
