// What `quaymark /C` removes from the directory of its files: only what a
// run of its own that was killed left, never a file of the user's, however
// much its name looks like a temporary file's; in the program's directory
// and in the one a link to the settings leads to alike.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/program_screens.h"
#include "e2e/quaymark_test.h"

namespace quaymark::e2e {
namespace {

using KeptFilesTest = QuaymarkTest;

TEST_F(KeptFilesTest, ConfiguringRemovesNoFileOfTheUsers) {
  const std::vector<std::string> users = {"quaymark.cfg.backup", "quaymark.cfg.before", "quaymark.cfg.240105",
                                          "quaymark.cfg.old123", "quayclr.cfg.backup",  "quayclr.cfg.old123"};
  const std::string elsewhere = dir_.MakeDir("elsewhere");
  for (const bool through_link : {false, true}) {
    SCOPED_TRACE(through_link ? "through a link" : "in the program's directory");
    const std::string where = through_link ? "elsewhere/" : "config/";
    if (through_link) {
      std::filesystem::remove(dir_.PathOf("config/quaymark.cfg"));
      std::filesystem::create_symlink(elsewhere + "/quaymark.cfg", dir_.PathOf("config/quaymark.cfg"));
    }
    dir_.WriteFile(where + "quaymark.cfg", "M\r\n1\r\n2400\r\nN\r\nN\r\n");
    for (const std::string& name : users) dir_.WriteFile(where + name, "the user's " + name);
    dir_.WriteFile(where + "quaymark.cfg.qm-tmp-Ab12Cd", "left by a killed run");

    TerminalSession term(Quaymark({"/C"}));
    for (int number = 1; number <= 5; ++number) {
      ASSERT_TRUE(WaitForConfigQuestion(term, number));
      term.Send(number == 1 ? "m" : number == 2 ? "1" : number == 3 ? "2400" : "n");
      term.Press(WalkKey::kEnter);
    }
    ASSERT_EQ(ExitStatus::Exited(0), term.WaitForExit()) << term.Dump();

    for (const std::string& name : users) EXPECT_EQ(dir_.ReadFile(where + name), "the user's " + name) << name;
    EXPECT_FALSE(dir_.ReadFile(where + "quaymark.cfg.qm-tmp-Ab12Cd")) << "a killed run's file was kept";
    EXPECT_EQ(dir_.ReadFile(where + "quaymark.cfg"), "M\r\n1\r\n2400\r\nN\r\nN\r\n");
  }
}

}  // namespace
}  // namespace quaymark::e2e
