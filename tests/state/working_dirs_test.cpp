#include "state/working_dirs.h"

#include <gtest/gtest.h>

#include "console/failure.h"
#include "console/text.h"
#include "support/fakes.h"

namespace quaymark {
namespace {

using namespace quaymark::testing;

TEST(ProgramDir, FollowsAbsoluteAndDosPathsFromTheRoot) {
  struct Case {
    std::string program_path;
    std::optional<std::string> directory;
  } cases[] = {
      {"C:\\TOOLS\\XFER   ", "/TOOLS/XFER"},
      {FitTo("d:\\", 30), "/"},
      {FitTo("/usr/bin", 30), "/usr/bin"},
      {"/my protocols/x  ", "/my protocols/x"},
      {"~/bin", "/home/user/bin"},
      // A drive alone names nothing here.
      {"D:", std::nullopt},
      {"D:PROTO", std::nullopt},
      {"C:/TOOLS", std::nullopt},
      {"1:\\TOOLS", std::nullopt},
      {"\\PROTO", std::nullopt},
      {"PROTO", std::nullopt},
      {"~bin", std::nullopt},
      {" /usr/bin", std::nullopt},
      {std::string(30, ' '), std::nullopt},
      {"", std::nullopt},
  };
  const SystemEncoding utf8("UTF-8");
  for (const auto& c : cases) EXPECT_EQ(ProgramDir(c.program_path, "/home/user", utf8), c.directory) << c.program_path;
  EXPECT_EQ(ProgramDir("~/bin", "", utf8), "") << "no home to find it in";
}

// The field is code page 437; the directory is in the locale's encoding, and
// $HOME is taken as the system gave it.
TEST(ProgramDir, IsInTheLocalesEncoding) {
  struct Case {
    const char* codeset;
    std::string program_path, home;
    std::optional<std::string> directory;
  } cases[] = {
      {"UTF-8", "C:\\CAF\x90\\", "", "/CAF\xc3\x89/"},
      {"ISO-8859-1", "/srv/caf\x82  ", "", "/srv/caf\xe9"},
      {"ISO-8859-1", "~/\x82t\x82", "/home/J\xf6rg", "/home/J\xf6rg/\xe9t\xe9"},
      // A letter the locale lacks names a directory that cannot be found.
      {"ANSI_X3.4-1968", "/srv/caf\x82", "", ""},
      {"ISO-8859-1", "/srv/\xc4", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ProgramDir(c.program_path, c.home, SystemEncoding(c.codeset)), c.directory) << c.program_path;
  }
}

struct DirectoryTest : ::testing::Test {
  DirectoryTest() { fake.screen.Locate(24, 1); }
  std::string Row24() { return TrimRight(fake.screen.RowText(24)); }
  FakeConsole fake;
  ProgramState state;
};

TEST_F(DirectoryTest, EntersTheProgramDirectoryQuietly) {
  fake.system.env["HOME"] = "/home/ann";
  EXPECT_EQ(EnterProgramDir(fake.console, FitTo("~/xfer", 30)), std::nullopt);
  EXPECT_EQ(fake.system.changes, std::vector<std::string>{"/home/ann/xfer"});
  EXPECT_EQ(fake.system.cwd, "/home/ann/xfer");
  EXPECT_EQ(Row24(), "");
}

TEST_F(DirectoryTest, APathThatNamesNoDirectoryChangesNothing) {
  for (const char* path : {"D:PROTO", "\\PROTO", ""}) EXPECT_EQ(EnterProgramDir(fake.console, path), std::nullopt);
  EXPECT_TRUE(fake.system.changes.empty());
  EXPECT_EQ(Row24(), "");
}

// The caller says so; the directory comes back as it is to be shown.
TEST_F(DirectoryTest, ADirectoryThatCannotBeEnteredIsGivenBackToShow) {
  fake.system.env["HOME"] = "/home/user";
  fake.system.missing = {"/TOOLS/XFER", "/home/user/caf\xc3\xa9"};
  struct Case {
    std::string program_path, shown;
  } cases[] = {
      {"C:\\TOOLS\\XFER   ", "/TOOLS/XFER"},
      {"~/caf\x82", "/home/user/caf\x82"},
  };
  for (const auto& c : cases) EXPECT_EQ(EnterProgramDir(fake.console, c.program_path), c.shown);
  EXPECT_EQ(fake.system.cwd, "/home/user");
  EXPECT_EQ(Row24(), "") << "nothing is written";

  // A home that is not UTF-8 is shown as far as it can be.
  fake.system.env["HOME"] = "/home/J\xf6rg";
  fake.system.missing.insert("/home/J\xf6rg/x");
  EXPECT_EQ(EnterProgramDir(fake.console, "~/x"), "/home/J?rg/x");

  // Without a home, or in a locale that lacks a letter, the field itself.
  fake.system.env.clear();
  EXPECT_EQ(EnterProgramDir(fake.console, "~/bin  "), "~/bin");
  fake.system.codeset = "ANSI_X3.4-1968";
  EXPECT_EQ(EnterProgramDir(fake.console, "/caf\x82"), "/caf\x82");
  EXPECT_EQ(fake.system.changes,
            (std::vector<std::string>{"/TOOLS/XFER", "/home/user/caf\xc3\xa9", "/home/J\xf6rg/x"}));
}

TEST_F(DirectoryTest, ACommandRunsInTheProtocolsDirectoryOrTheCurrentOne) {
  fake.system.cwd = "/srv/comm";
  EXPECT_EQ(CommandDir(fake.console, "C:\\XFER"), "/XFER");
  EXPECT_EQ(CommandDir(fake.console, "D:"), "/srv/comm");
  EXPECT_TRUE(fake.system.changes.empty());
}

TEST_F(DirectoryTest, RestoresTheStartDirectoryOrSaysItCannot) {
  fake.system.cwd = "/srv/comm";
  CaptureStartDir(fake.console, state);
  EXPECT_EQ(state.StartPath, "/srv/comm");

  fake.system.cwd = "/TOOLS/XFER";
  RestoreStartDir(fake.console, state);
  EXPECT_EQ(fake.system.cwd, "/srv/comm");
  EXPECT_EQ(Row24(), "");

  fake.system.missing = {"/srv/comm"};
  fake.system.cwd = "/TOOLS/XFER";
  RestoreStartDir(fake.console, state);
  EXPECT_EQ(fake.system.cwd, "/TOOLS/XFER");
  EXPECT_EQ(Row24(), "Invalid directory");
}

TEST_F(DirectoryTest, AnUnreadableStartDirectoryIsAFailure) {
  fake.system.cwd.reset();
  try {
    CaptureStartDir(fake.console, state);
    FAIL() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.Text(), "Path not found");
  }
}

}  // namespace
}  // namespace quaymark
