// The program's files in a directory shared like /tmp (sticky, writable by
// all), where another user has planted a link under one of their names. A
// link is followed only when the program's user or the directory's owner
// made it, as the kernel's own rule for such directories has it: the
// planted one is refused with "Permission denied", and the file it points
// to is neither written nor read. The other user is a user without
// privileges; the program runs as root, whom no permission stops.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "e2e/program_screens.h"
#include "e2e/quaymark_test.h"
#include "e2e/test_bytes.h"
#include "support/other_user.h"

namespace quaymark::e2e {
namespace {

constexpr std::string_view kColourSettings = "C\r\n1\r\n2400\r\nN\r\nN\r\n";
constexpr std::string_view kColours = "Backdrop=1;3\r\nFrame=14;1\r\nText=15;1\r\nHighlight=1;7\r\nEnd\r\n";
constexpr std::string_view kVictim = "the victim's own notes, which no program of theirs should change\n";

enum class Action { kStart, kInstall, kConfigure };

// The configuration directory shared as /tmp is, holding settings, colours
// and a table of the program's user.
class SharedDirTest : public QuaymarkTest {
 protected:
  void SetUp() override {
    if (!quaymark::testing::RunningAsRoot()) GTEST_SKIP() << "a second user is needed, and only root can act as one";
    ASSERT_EQ(0, ::chmod(dir_.Path().c_str(), 0755));
    ASSERT_EQ(0, ::chmod(config_dir_.c_str(), 01777));
    dir_.WriteFile("config/quaymark.cfg", kColourSettings);
    dir_.WriteFile("config/quayclr.cfg", kColours);
    dir_.WriteFile("config/proto.cfg", Table(3));
  }
};

struct PlantedCase {
  const char* name;
  const char* file;  // the link's name in the configuration directory
  Action action;
  std::string_view report;
};
void PrintTo(const PlantedCase& test_case, std::ostream* out) { *out << test_case.name; }

class PlantedLinkTest : public SharedDirTest, public testing::WithParamInterface<PlantedCase> {};

TEST_P(PlantedLinkTest, IsNotFollowed) {
  const PlantedCase& c = GetParam();
  // What the link leads to would do as the file it stands for.
  const std::string victim = dir_.PathOf("victim");
  dir_.WriteFile("victim", c.action == Action::kInstall           ? std::string(kVictim)
                           : std::string(c.file) == "quayclr.cfg" ? std::string(kColours)
                                                                  : std::string(kColourSettings));
  const std::string before = *dir_.ReadFile("victim");
  const std::string link = dir_.PathOf("config/" + std::string(c.file));
  ASSERT_EQ(0, ::unlink(link.c_str()));
  ASSERT_EQ(0, quaymark::testing::RunUnprivileged([&] { return ::symlink(victim.c_str(), link.c_str()); }));

  TerminalSession term(
      Quaymark(c.action == Action::kConfigure ? std::vector<std::string>{"/C"} : std::vector<std::string>{}));
  if (c.action == Action::kInstall) {
    ASSERT_TRUE(WaitForMenu(term));
    term.Send("i");
  } else if (c.action == Action::kConfigure) {
    for (int number = 1; number <= 5; ++number) {
      ASSERT_TRUE(WaitForConfigQuestion(term, number));
      term.Send(number == 1 ? "m" : number == 2 ? "1" : number == 3 ? "2400" : "n");
      term.Press(WalkKey::kEnter);
    }
  }
  ASSERT_EQ(ExitStatus::Exited(1), term.WaitForExit()) << term.Dump();
  ExpectReport(term, c.report);
  ExpectTerminalRestored(term);
  EXPECT_EQ(before, dir_.ReadFile("victim"));
  struct stat status {};
  ASSERT_EQ(0, ::lstat(link.c_str(), &status));
  EXPECT_TRUE(S_ISLNK(status.st_mode)) << "the link was replaced";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlantedLinkTest,
    testing::Values(
        // The install would have written its record over the victim's notes.
        PlantedCase{"Table", "proto.cfg", Action::kInstall, "Permission denied in Install Protocols"},
        // The settings and colours would have been another user's choice.
        PlantedCase{"Settings", "quaymark.cfg", Action::kStart, "Permission denied in settings file"},
        PlantedCase{"Colours", "quayclr.cfg", Action::kStart, "Permission denied in colour file"},
        PlantedCase{"SettingsWritten", "quaymark.cfg", Action::kConfigure, "Permission denied in configuration"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Files planted in a shared directory ---------------------------------------

// Another user got in first and made one of the program's files in the
// shared directory, mode 0666 so that the program could read and write it.
// A file that belongs to none of the program's user, the directory's owner
// and root is one that may not be read: the table's templates never run,
// the settings and colours are not another user's choice, and a ports file
// of theirs does not lead a send to their line; the default devices hold.
struct PlantedFileCase {
  const char* name;
  const char* file;  // in the configuration directory
  std::string bytes;
  std::string_view report;  // a failure's report; else the menu's note row
};
void PrintTo(const PlantedFileCase& test_case, std::ostream* out) { *out << test_case.name; }

class PlantedFileTest : public SharedDirTest, public testing::WithParamInterface<PlantedFileCase> {};

TEST_P(PlantedFileTest, IsAFileThatMayNotBeRead) {
  const PlantedFileCase& c = GetParam();
  const std::string planted = dir_.PathOf("config/" + std::string(c.file));
  ::unlink(planted.c_str());
  ASSERT_EQ(0, quaymark::testing::RunUnprivileged([&] {
              const int fd = ::open(planted.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
              const bool written = fd >= 0 && ::fchmod(fd, 0666) == 0 &&
                                   ::write(fd, c.bytes.data(), c.bytes.size()) == static_cast<ssize_t>(c.bytes.size());
              return written && ::close(fd) == 0 ? 0 : 1;
            }));

  TerminalSession term(Quaymark());
  if (std::string(c.file) == "ports.cfg") {
    ASSERT_TRUE(term.WaitForRow(23, std::string(c.report))) << term.Dump();
    EXPECT_NE(std::string::npos, term.Row(21).find("Communication Port: COM1")) << term.Dump();
    term.Send("q");
    ASSERT_EQ(ExitStatus::Exited(0), term.WaitForExit()) << term.Dump();
  } else {
    if (std::string(c.file) == "proto.cfg") {
      ASSERT_TRUE(WaitForMenu(term));
      term.Send("s");
    }
    ASSERT_EQ(ExitStatus::Exited(1), term.WaitForExit()) << term.Dump();
    ExpectReport(term, c.report);
  }
  ExpectTerminalRestored(term);
  EXPECT_EQ(c.bytes, dir_.ReadFile("config/" + std::string(c.file))) << "the planted file changed";
  EXPECT_FALSE(dir_.ReadFile("config/PWNED") || dir_.ReadFile("work/PWNED")) << "a planted template ran";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlantedFileTest,
    testing::Values(
        PlantedFileCase{"Table", "proto.cfg", Record("Zmodem", "", "touch PWNED %f", "touch PWNED"),
                        "Permission denied in Send File(s)"},
        PlantedFileCase{"Settings", "quaymark.cfg", std::string(kColourSettings), "Permission denied in settings file"},
        PlantedFileCase{"Colours", "quayclr.cfg", std::string(kColours), "Permission denied in colour file"},
        PlantedFileCase{"Ports", "ports.cfg", "COM1=/dev/pts/9\n", "ports.cfg: Permission denied"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quaymark::e2e
