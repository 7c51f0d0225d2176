#include "startup/parameters.h"

#include <gtest/gtest.h>

#include <sstream>

#include "startup/startup.h"

namespace quaymark {
namespace {

TEST(ParameterText, JoinsTheArgumentsAndUpperCasesWithoutTouchingTrailingBlanks) {
  struct Case {
    std::vector<std::string> args;
    std::string text;
  } cases[] = {
      {{}, ""},
      {{"com2", "2400"}, "COM2 2400"},
      {{"/c"}, "/C"},
      {{"   /c"}, "/C"},
      {{"/C "}, "/C "},
      {{"2 "}, "2 "},
      {{"", "2400"}, "2400"},
      {{"2", "", "2400"}, "2  2400"},
      {{"\tcom1", "300"}, "\tCOM1 300"},
      {{"x\xC3\xA9"}, "X\xC3\xA9"},
  };
  for (const auto& c : cases) EXPECT_EQ(ParameterText(c.args), c.text) << '"' << c.text << '"';
}

TEST(LineNames, OnlyALeadingLineOptionMakesALineRunWithTheRestItsNames) {
  using Names = std::optional<std::vector<std::string>>;
  struct Case {
    std::vector<std::string> args;
    Names names;
  } cases[] = {
      {{}, std::nullopt},
      {{"--line"}, Names(std::vector<std::string>{})},
      {{"--line", "fw.bin", "b c.txt"}, Names(std::vector<std::string>{"fw.bin", "b c.txt"})},
      {{"--line", "--line"}, Names(std::vector<std::string>{"--line"})},
      {{"2", "--line"}, std::nullopt},
      {{"--LINE"}, std::nullopt},
      {{" --line"}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(LineNames(c.args), c.names) << ::testing::PrintToString(c.args);
}

TEST(PortAndSpeed, FollowTheSpeedListThePortsLastCharacterAndTheComPrefix) {
  const std::optional<PortAndSpeed> bad;
  struct Case {
    const char* text;
    std::optional<PortAndSpeed> active;
  } cases[] = {
      {"2 2400", PortAndSpeed{"2", "2400"}},
      {"1 300", PortAndSpeed{"1", "300"}},
      {"8 19200", PortAndSpeed{"8", "19200"}},
      {"COM2 2400", PortAndSpeed{"2", "2400"}},
      {"com2 1200", PortAndSpeed{"2", "1200"}},  // defaults from a hand-edited file
      {"COM13 9600", PortAndSpeed{"3", "9600"}},
      {"13 2400", PortAndSpeed{"13", "2400"}},
      {"X3 2400", PortAndSpeed{"X3", "2400"}},
      {"2 ", PortAndSpeed{"2", ""}},
      {"2 00", PortAndSpeed{"2", "00"}},
      {"2 0", PortAndSpeed{"2", "0"}},
      {"2 600", PortAndSpeed{"2", "600"}},
      {"2 4004", PortAndSpeed{"2", "4004"}},
      {"2 300120024004800960019200", PortAndSpeed{"2", "300120024004800960019200"}},
      // The Linux speeds count whole, never by a piece.
      {"2 38400", PortAndSpeed{"2", "38400"}},
      {"COM1 115200", PortAndSpeed{"1", "115200"}},
      {"8 4000000", PortAndSpeed{"8", "4000000"}},
      {"2 11520", bad},
      {"2 400000", bad},
      {"2 115200x", bad},
      {"2 600000", bad},
      {"2", bad},
      {"", bad},
      {"2\t2400", bad},
      {"9 2400", bad},
      {"0 2400", bad},
      {"COM 2400", bad},
      {"COM9 2400", bad},
      {" 2400", bad},
      {"/C ", bad},
      {"2 110", bad},
      {"2 2400 ", bad},
      {"2  2400", bad},
      {"2 3000", bad},
  };
  for (const auto& c : cases) EXPECT_EQ(PortAndSpeedFrom(c.text), c.active) << '"' << c.text << '"';
}

TEST(InfoText, AnswersHelpAndVersionGivenAlone) {
  const auto help = InfoText({"--help"});
  ASSERT_TRUE(help);
  for (const char* word :
       {"quaymark(1)", "PORT SPEED", "/C", "QUAYMARK", "quaymark.cfg", "--line [FILE...]", "picocom"})
    EXPECT_NE(help->find(word), std::string::npos) << word;

  EXPECT_EQ(InfoText({"--version"}), "quaymark 2.00\n");

  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"--help", "2400"}, {"--HELP"}, {"/C"}, {"2", "--version"}})
    EXPECT_EQ(InfoText(args), std::nullopt);
}

}  // namespace
}  // namespace quaymark
