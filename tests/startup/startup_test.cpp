#include "startup/startup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "console/failure.h"
#include "console/text.h"
#include "ports/port_devices.h"
#include "startup/settings_file.h"
#include "startup_fixtures.h"
#include "support/fakes.h"

namespace quaymark {
namespace {

using testing::ExitStatusOf;
using testing::RowGlyphs;

constexpr char kBanner[] = "Quaymark v2.00 - Protocol Transfer Menu";
constexpr char kColourFile[] = "Backdrop=1;3\r\nFrame=14;1\r\nText=15;1\r\nHighlight=1;7\r\nend\r\n";

std::string Row(const char* text) { return FitTo(text, 80); }

// Makes a directory current for the length of a test.
class CurrentDirectory {
 public:
  explicit CurrentDirectory(const std::filesystem::path& path) : saved_(std::filesystem::current_path()) {
    std::filesystem::current_path(path);
  }
  ~CurrentDirectory() { std::filesystem::current_path(saved_); }

 private:
  std::filesystem::path saved_;
};

class StartUpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without the trailing "/", which start-up adds.
    fake.system.env["QUAYMARK"] = dir.Path();
  }
  int StatusOfStart(const std::string& parameter_text) {
    return ExitStatusOf([&] { StartUp(fake.console, state, parameter_text); });
  }
  void Settle(const char* settings) { dir.WriteFile("quaymark.cfg", settings); }

  testing::TempDir dir;
  testing::FakeConsole fake;
  ProgramState state;
};

TEST_F(StartUpTest, FixesPortAndSpeedFromTheParametersOrTheSettings) {
  Settle("M\r\n3\r\n1200\r\nY\r\nN\r\n");
  struct Case {
    const char* parameter_text;
    const char* port;
    const char* speed;
  } cases[] = {
      {"", "3", "1200"},
      {"COM2 2400", "2", "2400"},
      {"13 2400", "13", "2400"},
      {"2 ", "2", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StatusOfStart(c.parameter_text), -1) << c.parameter_text;
    EXPECT_EQ(state.ActivePort, c.port);
    EXPECT_EQ(state.ActiveSpeed, c.speed);
  }
  EXPECT_EQ(state.ConfigDir, dir.Prefix());
  EXPECT_EQ(state.StartPath, "/home/user");
  EXPECT_TRUE(state.SoundOn);
}

// A --line run: the line's device stands for the port's, its speed for
// the settings' (the port stays the settings'), and its names are kept as
// the shell that started the program read them: one word each.
TEST_F(StartUpTest, ALineRunTakesTheLinesDeviceSpeedAndNames) {
  Settle("M\r\n3\r\n1200\r\nY\r\nN\r\n");
  dir.WriteFile("ports.cfg", "COM3=/dev/ttyACM0\n");
  TakeLine(fake.system, state, "/dev/ttyUSB0", "115200",
           {"fw.bin", "b c.txt", "caf\xC3\xA9", "$HOME", "say \"hi\"", "", "bad\xFF", "two\nlines"});
  EXPECT_EQ(StatusOfStart(""), -1);
  EXPECT_EQ(state.ActivePort, "3");
  EXPECT_EQ(state.ActiveSpeed, "115200");
  EXPECT_EQ(ActiveDevice(state), "/dev/ttyUSB0") << "the line, not the device ports.cfg names for COM3";
  EXPECT_EQ(state.line_names, (std::vector<std::string>{"fw.bin", "\"b c.txt\"", "caf\x82", "\"$HOME\""}));

  // A line whose speed cannot be told keeps the settings' speed.
  ProgramState unknown;
  TakeLine(fake.system, unknown, "/dev/pts/3", "", {});
  EXPECT_EQ(ExitStatusOf([&] { StartUp(fake.console, unknown, ""); }), -1);
  EXPECT_EQ(unknown.ActiveSpeed, "1200");
}

TEST_F(StartUpTest, SetsTheRolesAndHighlightsTheFirstMenuItem) {
  struct Case {
    const char* video_kind;
    const char* video_name;
    ColourPair backdrop, frame, text, highlight;
  } cases[] = {
      {"M", "Monochrome", {0, 7}, {15, 0}, {7, 0}, {0, 7}},
      {"c", "Monochrome", {0, 7}, {15, 0}, {7, 0}, {0, 7}},
      {"C", "Color", {1, 3}, {14, 1}, {15, 1}, {1, 7}},
  };
  dir.WriteFile("quayclr.cfg", kColourFile);
  for (const auto& c : cases) {
    Settle((std::string(c.video_kind) + "\r\n1\r\n2400\r\nN\r\nN\r\n").c_str());
    state.menu.MenuSelection = 4;
    EXPECT_EQ(StatusOfStart(""), -1);
    EXPECT_EQ(state.VideoName, c.video_name);
    EXPECT_EQ(state.BackdropColours, c.backdrop);
    EXPECT_EQ(state.FrameColours, c.frame);
    EXPECT_EQ(state.TextColours, c.text);
    EXPECT_EQ(state.HighlightColours, c.highlight);
    EXPECT_EQ(state.menu.MenuSelection, 1);
    EXPECT_EQ(state.menu.MenuItemColours[0], c.highlight);
    for (int item = 1; item < 7; ++item) EXPECT_EQ(state.menu.MenuItemColours[item], c.text);
  }
  // A monochrome start never opens the colour file.
  std::filesystem::remove(dir.PathOf("quayclr.cfg"));
  Settle("c\r\n1\r\n2400\r\nN\r\nN\r\n");
  EXPECT_EQ(StatusOfStart(""), -1);
}

TEST_F(StartUpTest, BadParametersShowTheTypedTextAndEndWithStatus2) {
  Settle("M\r\n9\r\n2400\r\nN\r\nN\r\n");
  for (const char* text : {"2", "9 2400", "2 600000", "2  2400", "/C ", ""}) {
    EXPECT_EQ(StatusOfStart(text), 2) << text;
    EXPECT_EQ(RowGlyphs(fake.screen, 1), Row(kBanner));
    EXPECT_EQ(RowGlyphs(fake.screen, 2), Row(""));
    EXPECT_EQ(RowGlyphs(fake.screen, 3),
              Row(("Bad Parameters:" + std::string(text) + " -- Consult Documentation").c_str()))
        << text;
    EXPECT_EQ(RowGlyphs(fake.screen, 4), Row(""));
    EXPECT_EQ(fake.screen.Row(), 4);
  }
}

TEST_F(StartUpTest, AMissingSettingsOrColourFileEndsWithStatus1) {
  auto expect_missing_config_screen = [&] {
    EXPECT_EQ(RowGlyphs(fake.screen, 1), Row(kBanner));
    EXPECT_EQ(RowGlyphs(fake.screen, 2), Row(""));
    EXPECT_EQ(RowGlyphs(fake.screen, 3),
              Row("No QUAYMARK or QUAYCLR configuration file. Run QUAYMARK /C to configure,"));
    EXPECT_EQ(RowGlyphs(fake.screen, 4), Row("and consult documentation for creating QUAYCLR.CFG for color systems."));
    EXPECT_EQ(RowGlyphs(fake.screen, 5),
              Row(("Looked in " + dir.Prefix() + "; QUAYMARK=dir chooses another.").c_str()));
    EXPECT_EQ(fake.screen.Row(), 6);
  };
  // The settings are read before the parameters are looked at.
  for (const char* text : {"2 2400", "/C ", ""}) {
    fake.screen.Clear();
    EXPECT_EQ(StatusOfStart(text), 1) << text;
    expect_missing_config_screen();
  }
  Settle("C\r\n1\r\n2400\r\nN\r\nN\r\n");
  EXPECT_EQ(StatusOfStart("2 2400"), 1);
  expect_missing_config_screen();
}

TEST_F(StartUpTest, TheMissingConfigurationNamesTheDirectoryLookedIn) {
  struct Case {
    std::optional<std::string> quaymark;  // nothing: unset
    std::string shown;
  } cases[] = {
      {std::nullopt, dir.Prefix()},
      {"", dir.Prefix()},
      {"relative/config", dir.Prefix() + "relative/config/"},
      {"/nonexistent/config/", "/nonexistent/config/"},
  };
  CurrentDirectory here(dir.Path());
  for (const auto& c : cases) {
    testing::FakeConsole run;
    run.system.cwd = dir.Path();
    if (c.quaymark) run.system.env["QUAYMARK"] = *c.quaymark;
    EXPECT_EQ(ExitStatusOf([&] { StartUp(run.console, state, ""); }), 1);
    EXPECT_EQ(RowGlyphs(run.screen, 5), Row(("Looked in " + c.shown + "; QUAYMARK=dir chooses another.").c_str()))
        << c.quaymark.value_or("unset");
  }
}

TEST_F(StartUpTest, SlashCRunsTheDialogueOnAClearedScreenAndEnds) {
  fake.screen.Print("left over");
  fake.keys.Type("c\r3\r9600\rn\ra\r");
  EXPECT_EQ(StatusOfStart("/C"), 0);
  EXPECT_EQ(dir.ReadFile("quaymark.cfg"), "C\r\n3\r\n9600\r\nN\r\nA\r\n");
  EXPECT_EQ(RowGlyphs(fake.screen, 1), Row(""));
  EXPECT_EQ(RowGlyphs(fake.screen, 18).substr(0, 57), "    Automatic Quit after Send/Receive? [Y)es/N)o/A)sk]: a");
  EXPECT_EQ(state.StartPath, "/home/user");
}

TEST_F(StartUpTest, FailuresNameTheirOperation) {
  struct Case {
    const char* quaymark;
    bool readable_cwd;
    const char* parameter_text;
    const char* report;
  } cases[] = {
      {"", false, "/C", "Path not found in start directory"},
      {"/nonexistent/quaymark", true, "/C", "Path not found in configuration of /nonexistent/quaymark/"},
  };
  for (const auto& c : cases) {
    testing::FakeConsole run;
    run.system.env["QUAYMARK"] = c.quaymark;
    if (!c.readable_cwd) run.system.cwd.reset();
    for (const char* answer : {"c", "2", "2400", "y", "a"}) run.keys.TypeLine(answer);
    try {
      StartUp(run.console, state, c.parameter_text);
      ADD_FAILURE() << c.report;
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.Report(), c.report);
    }
  }
}

TEST_F(StartUpTest, WithoutQuaymarkTheFilesAreInTheCurrentDirectory) {
  fake.system.env.erase("QUAYMARK");
  CurrentDirectory here(dir.Path());
  fake.keys.Type("m\r4\r4800\ry\rn\r");
  EXPECT_EQ(StatusOfStart("/C"), 0);
  EXPECT_EQ(state.ConfigDir, "");
  EXPECT_EQ(dir.ReadFile("quaymark.cfg"), "M\r\n4\r\n4800\r\nY\r\nN\r\n");
  EXPECT_EQ(StatusOfStart(""), -1);
  EXPECT_EQ(state.ActivePort, "4");
  EXPECT_EQ(state.ActiveSpeed, "4800");
}

TEST_F(StartUpTest, QuaymarkEndingInASlashGetsNoSecondOne) {
  fake.system.env["QUAYMARK"] = dir.Prefix();
  Settle("M\r\n1\r\n300\r\nN\r\nN\r\n");
  EXPECT_EQ(StatusOfStart(""), -1);
  EXPECT_EQ(state.ConfigDir, dir.Prefix());
}

TEST_F(StartUpTest, TheDemoConfigurationStartsInColour) {
  const std::string examples = QUAYMARK_TESTS_DIR "/../examples/";
  fake.system.env["QUAYMARK"] = examples;
  EXPECT_EQ(StatusOfStart(""), -1);
  EXPECT_EQ(state.VideoName, "Color");
  EXPECT_EQ(state.ActivePort, "1");
  EXPECT_EQ(state.ActiveSpeed, "2400");
  EXPECT_FALSE(state.SoundOn);
  // Written exactly as the dialogue writes it.
  EXPECT_EQ(testing::ReadBytes(examples + "quaymark.cfg"), SettingsFileText(state.Settings));
  for (const ColourPair& role : {state.BackdropColours, state.FrameColours, state.TextColours, state.HighlightColours})
    EXPECT_NO_THROW(fake.screen.SetColours(role));
}

TEST_F(StartUpTest, RunQuaymarkDrawsTheMainScreenAndHandsTheKeysToTheMenu) {
  Settle("M\r\n2\r\n9600\r\nN\r\nN\r\n");
  MenuActions actions;
  int quits = 0;
  actions.RunTransfer = [](TemplateField) {
    ADD_FAILURE() << "a transfer ran";
    return TransferResult{};
  };
  actions.InstallProtocol = actions.ModifyProtocol = actions.DeleteProtocol =
      actions.ExitToDos = [] { ADD_FAILURE() << "a menu item ran"; };
  actions.ClosingExit = [&] {
    ++quits;
    throw ProgramExit{0};
  };
  fake.keys.Add(testing::Esc());
  EXPECT_EQ(ExitStatusOf([&] { RunQuaymark(fake.console, state, "", actions); }), 0);
  EXPECT_EQ(quits, 1);
  EXPECT_NE(RowGlyphs(fake.screen, 1).find(kBanner), std::string::npos);
  EXPECT_EQ(state.ActiveSpeed, "9600");
}

TEST(ClosingExit, WritesTheClosingLineInTheTextColoursAndScrollsTwice) {
  testing::FakeConsole fake;
  ProgramState state;
  state.TextColours = {15, 1};
  fake.screen.Print("first row");
  fake.screen.Locate(24, 1);
  fake.screen.Print("last row");
  EXPECT_EQ(ExitStatusOf([&] { ClosingExit(fake.console, state); }), 0);
  EXPECT_EQ(RowGlyphs(fake.screen, 22), Row("Thank you for using Quaymark v2.00..."));
  EXPECT_EQ(RowGlyphs(fake.screen, 23), Row(""));
  EXPECT_EQ(RowGlyphs(fake.screen, 24), Row(""));
  EXPECT_EQ(fake.screen.At(22, 1).attribute, 0x1F);
  EXPECT_EQ(fake.screen.At(24, 80).attribute, 0x1F);
  EXPECT_EQ(fake.screen.Row(), 24);
  EXPECT_EQ(fake.screen.Column(), 1);
}

}  // namespace
}  // namespace quaymark
