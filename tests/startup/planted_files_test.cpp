// A shared, world-writable sticky directory of the program's files (as
// /tmp), where another user plants files before the user's first run: each
// planted file is a file that may not be read, with the texts of one, and
// nothing of it is used. The directory belongs to root (its owner's files
// are used); the user is the unprivileged one; the planter is a third.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "console/failure.h"
#include "startup/colour_file.h"
#include "startup/ports_file.h"
#include "startup/settings_file.h"
#include "startup/startup.h"
#include "support/fakes.h"
#include "support/other_user.h"
#include "support/temp_dir.h"

namespace quaymark {
namespace {

constexpr uid_t kPlanter = 4321;

class PlantedFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::RunningAsRoot()) GTEST_SKIP() << "only root may make files that other users own";
    ASSERT_EQ(::chmod(dir.Path().c_str(), 01777), 0);
    state.ConfigDir = dir.Prefix();
  }
  // `bytes` as `name`, mode 0666, belonging to `owner`.
  void Plant(const std::string& name, const std::string& bytes, uid_t owner = kPlanter) const {
    dir.WriteFile(name, bytes);
    const std::string path = dir.PathOf(name);
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
    ASSERT_EQ(::chown(path.c_str(), owner, owner), 0);
  }
  // `expected_` when `read`, run as the user, ends with that failure;
  // "(read)" when it read the file, "(missing)" when it took it for
  // missing. The child's exit status carries which.
  std::string ReportAsUser(void (*read)(Console&, ProgramState&)) {
    const int outcome = testing::RunUnprivileged([&] {
      try {
        read(fake.console, state);
        return 3;
      } catch (const Failure& failure) {
        return failure.Report() == expected_ ? 0 : 1;
      } catch (const ProgramExit&) {
        return 2;
      }
    });
    return outcome == 0 ? expected_ : outcome == 2 ? "(missing)" : outcome == 3 ? "(read)" : "(another failure)";
  }

  testing::TempDir dir;
  testing::FakeConsole fake;
  ProgramState state;
  std::string expected_;
};

TEST_F(PlantedFilesTest, PlantedSettingsAndColourFilesMayNotBeRead) {
  const struct {
    const char* name;
    const char* text;
    void (*read)(Console&, ProgramState&);
    const char* report;
  } files[] = {
      {"quaymark.cfg", "C\r\n1\r\n2400\r\nN\r\nN\r\n", ReadSettings, "Permission denied in settings file"},
      {"quayclr.cfg", "1;3\r\n14;1\r\n15;4\r\n0;7\r\n\r\n", ReadColourFile, "Permission denied in colour file"},
  };
  for (const auto& file : files) {
    SCOPED_TRACE(file.name);
    Plant(file.name, file.text);
    expected_ = file.report;
    EXPECT_EQ(ReportAsUser(file.read), file.report);
    // The directory owner's file is the user's to read.
    Plant(file.name, file.text, 0);
    EXPECT_EQ(ReportAsUser(file.read), "(read)");
  }
}

TEST_F(PlantedFilesTest, APlantedPortsFileIsNamedAndTheDefaultDevicesHold) {
  Plant("ports.cfg", "COM1=/dev/pts/9\n");
  const int status = testing::RunUnprivileged([&] {
    ReadPortsFile(fake.console, state);
    if (state.menu.note != "ports.cfg: Permission denied") return 1;
    return state.port_devices == ProgramState{}.port_devices ? 0 : 2;
  });
  EXPECT_EQ(status, 0) << "1: another note; 2: a planted device was taken";
}

}  // namespace
}  // namespace quaymark
