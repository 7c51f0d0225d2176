// A newcomer's first run, tried as a new user tries it: in an empty
// directory, with nothing configured. Each end that leaves the user without
// a menu says what leads on: where the files were looked for, which
// directory the configuration run cannot write, and, after "Bad
// Parameters", where the options are. A configuration run on a colour
// system leaves both files a normal start needs.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/program_screens.h"
#include "e2e/quaymark_test.h"

namespace quaymark::e2e {
namespace {

constexpr std::string_view kLookedInEnd = "; QUAYMARK=dir chooses another.";
constexpr std::string_view kHelpHint = "Try 'quaymark --help'.\n";

class FirstRunTest : public QuaymarkTest {
 protected:
  // Quaymark started in the empty working directory, QUAYMARK unset.
  SessionOptions Newcomer(std::vector<std::string> args = {}) const {
    SessionOptions options = Quaymark(std::move(args));
    options.env.erase("QUAYMARK");
    return options;
  }

  static void Configure(TerminalSession& term, const std::vector<std::string>& answers) {
    for (int number = 1; number <= 5; ++number) {
      ASSERT_TRUE(WaitForConfigQuestion(term, number));
      term.Send(answers[number - 1]);
      term.Press(WalkKey::kEnter);
    }
  }
};

TEST_F(FirstRunTest, FromAnEmptyDirectoryToTheMenuInColour) {
  {
    TerminalSession term(Newcomer());
    ASSERT_EQ(ExitStatus::Exited(1), term.WaitForExit()) << term.Dump();
    EXPECT_EQ("No QUAYMARK or QUAYCLR configuration file. Run QUAYMARK /C to configure,", term.RowTrimmed(3));
    EXPECT_EQ("Looked in " + work_dir_ + "/" + std::string(kLookedInEnd), term.RowTrimmed(5));
  }
  {
    TerminalSession term(Newcomer({"/C"}));
    Configure(term, {"c", "1", "2400", "n", "n"});
    ASSERT_EQ(ExitStatus::Exited(0), term.WaitForExit()) << term.Dump();
  }
  EXPECT_EQ((std::vector<std::string>{"quayclr.cfg", "quaymark.cfg"}), dir_.List("work"));
  EXPECT_EQ(quaymark::testing::ReadBytes((kDemoDir / "quayclr.cfg").string()), dir_.ReadFile("work/quayclr.cfg"))
      << "the demo's colours";

  TerminalSession term(Newcomer());
  ASSERT_TRUE(WaitForMenu(term));
  EXPECT_NE(std::string::npos, term.Row(21).find("Video: Color")) << term.Dump();
  // The demo's backdrop, 3 on 1.
  EXPECT_EQ(PcColour(3), term.CellAt(1, 1).fg.Xterm16());
  EXPECT_EQ(PcColour(1), term.CellAt(1, 1).bg.Xterm16());
  term.Send("q");
  EXPECT_EQ(ExitStatus::Exited(0), term.WaitForExit()) << term.Dump();
}

TEST_F(FirstRunTest, TheMissingConfigurationNamesWhereItLooked) {
  struct Case {
    const char* name;
    const char* quaymark;  // nullptr: unset
    std::string shown;
  } cases[] = {
      {"unset", nullptr, work_dir_ + "/"},
      {"relative", "conf", work_dir_ + "/conf/"},
  };
  for (const Case& c : cases) {
    SessionOptions options = Newcomer();
    if (c.quaymark != nullptr) options.env["QUAYMARK"] = c.quaymark;
    TerminalSession term(options);
    ASSERT_EQ(ExitStatus::Exited(1), term.WaitForExit()) << c.name << "\n" << term.Dump();
    EXPECT_EQ("and consult documentation for creating QUAYCLR.CFG for color systems.", term.RowTrimmed(4));
    EXPECT_EQ("Looked in " + c.shown + std::string(kLookedInEnd), term.RowTrimmed(5)) << c.name;
    EXPECT_EQ((CursorPos{6, 1}), term.Cursor()) << c.name;
    ExpectTerminalRestored(term);
  }
}

TEST_F(FirstRunTest, ConfigurationNamesADirectoryItCannotWriteBeforeAsking) {
  dir_.WriteFile("a-file", "not a directory");
  for (const std::string name : {"does-not-exist", "a-file"}) {
    SessionOptions options = Newcomer({"/C"});
    options.env["QUAYMARK"] = dir_.PathOf(name);
    TerminalSession term(options);

    // No key is typed: the run ends by itself, before its first question.
    ASSERT_EQ(ExitStatus::Exited(1), term.WaitForExit()) << name << "\n" << term.Dump();
    EXPECT_EQ("Path not found in configuration of " + dir_.PathOf(name) + "/", term.RowTrimmed(1)) << name;
    EXPECT_EQ("", term.RowTrimmed(kConfigQuestionRow)) << "a question was asked";
    EXPECT_EQ((CursorPos{2, 1}), term.Cursor());
    ExpectTerminalRestored(term);
  }
  EXPECT_EQ((std::vector<std::string>{"a-file", "config", "work"}), dir_.List());
  EXPECT_EQ(std::vector<std::string>{}, dir_.List("work"));
}

// Each end of the program with standard error apart from the terminal:
// only "Bad Parameters" points to --help, and only there.
TEST_F(FirstRunTest, BadParametersPointToHelpOnStandardError) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool configured;
    int status;
    std::string_view row3;
    std::string_view standard_error;
  } cases[] = {
      {"a guessed option", {"-h"}, true, 2, "Bad Parameters:-H -- Consult Documentation", kHelpHint},
      {"a port out of range", {"9", "2400"}, true, 2, "Bad Parameters:9 2400 -- Consult Documentation", kHelpHint},
      {"no configuration",
       {"-h"},
       false,
       1,
       "No QUAYMARK or QUAYCLR configuration file. Run QUAYMARK /C to configure,",
       ""},
      {"the menu's Quit", {}, true, 0, "", ""},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(config_dir_);
    dir_.MakeDir("config");
    if (c.configured) dir_.WriteFile("config/quaymark.cfg", kMonochromeSettings);
    SessionOptions options = Quaymark(c.args);
    options.stderr_path = dir_.PathOf("stderr");
    TerminalSession term(options);
    if (c.status == 0) {
      ASSERT_TRUE(WaitForMenu(term));
      term.Send("q");
    }

    ASSERT_EQ(ExitStatus::Exited(c.status), term.WaitForExit()) << c.name << "\n" << term.Dump();
    if (!c.row3.empty()) {
      EXPECT_EQ(c.row3, term.RowTrimmed(3)) << c.name;
    }
    EXPECT_EQ(std::string(c.standard_error), dir_.ReadFile("stderr")) << c.name;
    EXPECT_EQ(std::string::npos, term.ScreenText().find("--help")) << c.name << ": not on the terminal\n"
                                                                   << term.Dump();
    ExpectTerminalRestored(term);
  }
}

}  // namespace
}  // namespace quaymark::e2e
