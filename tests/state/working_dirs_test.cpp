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
  for (const auto& c : cases) EXPECT_EQ(ProgramDir(c.program_path, "/home/user"), c.directory) << c.program_path;
  EXPECT_EQ(ProgramDir("~/bin", ""), "") << "no home to find it in";
}

struct DirectoryTest : ::testing::Test {
  DirectoryTest() { fake.screen.Locate(24, 1); }
  std::string Row24() { return TrimRight(fake.screen.RowText(24)); }
  FakeConsole fake;
  ProgramState state;
};

TEST_F(DirectoryTest, EntersTheProgramDirectoryQuietly) {
  fake.system.env["HOME"] = "/home/ann";
  EnterProgramDir(fake.console, FitTo("~/xfer", 30));
  EXPECT_EQ(fake.system.changes, std::vector<std::string>{"/home/ann/xfer"});
  EXPECT_EQ(fake.system.cwd, "/home/ann/xfer");
  EXPECT_EQ(Row24(), "");
}

TEST_F(DirectoryTest, APathThatNamesNoDirectoryChangesNothing) {
  for (const char* path : {"D:PROTO", "\\PROTO", ""}) EnterProgramDir(fake.console, path);
  EXPECT_TRUE(fake.system.changes.empty());
  EXPECT_EQ(Row24(), "");
}

TEST_F(DirectoryTest, ADirectoryThatCannotBeEnteredIsSaidAtTheCursor) {
  fake.system.missing = {"/TOOLS/XFER"};
  EnterProgramDir(fake.console, "C:\\TOOLS\\XFER   ");
  EXPECT_EQ(fake.system.changes, std::vector<std::string>{"/TOOLS/XFER"});
  EXPECT_EQ(fake.system.cwd, "/home/user");
  EXPECT_EQ(Row24(), "Invalid directory");
  EXPECT_EQ(fake.screen.Row(), 24) << "no line end";
  EXPECT_EQ(fake.screen.Column(), 18);
}

TEST_F(DirectoryTest, AHomePathWithoutHomeCannotBeEntered) {
  EnterProgramDir(fake.console, "~/bin");
  EXPECT_TRUE(fake.system.changes.empty());
  EXPECT_EQ(Row24(), "Invalid directory");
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
