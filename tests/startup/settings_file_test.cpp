#include <gtest/gtest.h>

#include <filesystem>

#include "console/failure.h"
#include "startup/startup.h"
#include "startup_fixtures.h"
#include "support/fakes.h"

namespace quaymark {
namespace {

using testing::ExitStatusOf;
using testing::SettingsValues;

class ReadSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { state.ConfigDir = dir.Prefix(); }
  testing::TempDir dir;
  testing::FakeConsole fake;
  ProgramState state;
};

TEST_F(ReadSettingsTest, ReadsHandEditedFilesWithoutTestingTheValues) {
  struct Case {
    std::string file;
    std::vector<std::string> values;
    bool sound_on;
  } cases[] = {
      {"C\r\n2\r\n2400\r\nY\r\nA\r\n", {"C", "2", "2400", "Y", "A"}, true},
      {"C\r\n2\r\n2400,9600\r\nY\r\nA\r\n", {"C", "2", "2400", "9600", "Y"}, false},
      {"M\n3\n1200\nY\nN\n", {"M", "3", "1200", "Y", "N"}, true},
      {"c\r\n9\r\n110\r\ny\r\nQ", {"c", "9", "110", "y", "Q"}, false},
      {"M\r\n1\r\n300\r\nN\r\nN\r\n\x1A junk after the end", {"M", "1", "300", "N", "N"}, false},
  };
  for (const auto& c : cases) {
    dir.WriteFile("quaymark.cfg", c.file);
    ReadSettings(fake.console, state);
    EXPECT_EQ(SettingsValues(state.Settings), c.values);
    EXPECT_EQ(state.SoundOn, c.sound_on);
  }
}

TEST_F(ReadSettingsTest, FewerThanFiveValuesIsInputPastEndOfFile) {
  for (const char* file : {"C\r\n2\r\n2400\r\nY\r\n", "C\r\n2\r\n2400\r\n\x1AY\r\nA\r\n", ""}) {
    dir.WriteFile("quaymark.cfg", file);
    try {
      ReadSettings(fake.console, state);
      ADD_FAILURE() << "read " << ::testing::PrintToString(file);
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.Report(), "Input past end of file in settings file");
    }
  }
}

TEST_F(ReadSettingsTest, AFileThatCannotBeOpenedEndsThroughMissingConfigExit) {
  EXPECT_EQ(ExitStatusOf([&] { ReadSettings(fake.console, state); }), 1);
  std::filesystem::create_directory(dir.PathOf("quaymark.cfg"));
  EXPECT_EQ(ExitStatusOf([&] { ReadSettings(fake.console, state); }), 1);
}

}  // namespace
}  // namespace quaymark
