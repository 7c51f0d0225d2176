// Quaymark's settings and colour files as an attacker or an accident leaves
// them: a FIFO or /dev/zero in their place, a first line of ten megabytes,
// and a settings file too large to read in a lifetime, during which the
// ending signals must still be answered. Each case has a time limit: what
// hung before now ends within it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "e2e/process_table.h"
#include "e2e/program_screens.h"
#include "e2e/quaymark_test.h"
#include "support/hostile_files.h"

namespace quaymark::e2e {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kMissingConfig = "No QUAYMARK or QUAYCLR configuration file. Run QUAYMARK /C to configure,";
const std::string kColours = "Backdrop=1;3\r\nFrame=14;1\r\nText=15;1\r\nHighlight=1;7\r\nEnd\r\n";

// ---- Not a regular file -----------------------------------------------------------

enum class Shape { kFifo, kDevZero };

struct NotAFileCase {
  const char* name;
  const char* file;  // in the configuration directory
  Shape shape;
};
void PrintTo(const NotAFileCase& test_case, std::ostream* out) { *out << test_case.name; }

class NotAFileTest : public QuaymarkTest, public testing::WithParamInterface<NotAFileCase> {};

// A FIFO held the start in open() before anything was drawn, and /dev/zero
// filled the memory; both are missing files now, reported at once.
TEST_P(NotAFileTest, CountsAsAMissingFile) {
  const NotAFileCase& c = GetParam();
  dir_.WriteFile("config/quaymark.cfg", kColourSettings);
  const std::string path = dir_.PathOf("config/" + std::string(c.file));
  fs::remove(path);
  if (c.shape == Shape::kFifo) {
    ASSERT_EQ(0, ::mkfifo(path.c_str(), 0644));
  } else {
    fs::create_symlink("/dev/zero", path);
  }
  TerminalSession term(Quaymark());

  ASSERT_EQ(ExitStatus::Exited(1), term.WaitForExit(milliseconds(5000))) << term.Dump();
  EXPECT_EQ(std::string(kMissingConfig), term.RowTrimmed(3));
  ExpectTerminalRestored(term);
  EXPECT_TRUE(c.shape == Shape::kFifo ? fs::is_fifo(path) : fs::is_symlink(path));
}

INSTANTIATE_TEST_SUITE_P(Cases, NotAFileTest,
                         testing::Values(NotAFileCase{"SettingsFifo", "quaymark.cfg", Shape::kFifo},
                                         NotAFileCase{"ColourFifo", "quayclr.cfg", Shape::kFifo},
                                         NotAFileCase{"SettingsDevZero", "quaymark.cfg", Shape::kDevZero},
                                         NotAFileCase{"ColourDevZero", "quayclr.cfg", Shape::kDevZero}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Ten megabytes on the first line ---------------------------------------------------

struct LongLineCase {
  const char* name;
  std::string settings, colours;
};
void PrintTo(const LongLineCase& test_case, std::ostream* out) { *out << test_case.name; }

class LongLineTest : public QuaymarkTest, public testing::WithParamInterface<LongLineCase> {
 protected:
  // Starts on these files; the program's peak memory at the menu, in kB.
  long long PeakAtTheMenu(const std::string& settings, const std::string& colours) {
    dir_.WriteFile("config/quaymark.cfg", settings);
    dir_.WriteFile("config/quayclr.cfg", colours);
    TerminalSession term(Quaymark());
    if (auto menu = WaitForMenu(term); !menu) {
      ADD_FAILURE() << menu.message();
      return 0;
    }
    EXPECT_EQ(" Communication Port: COM1  Speed: 2400 Baud  Video: Color", term.Text(21, 2, 57));
    const long long peak = ProcFigure(term.Pid(), "status", "VmHWM:").value_or(0);
    term.Send("q");
    EXPECT_EQ(ExitStatus::Exited(0), term.WaitForExit());
    return peak;
  }
};

// The line's item keeps 255 characters, whose trailing blanks go: the start
// is a normal one, and the ten megabytes are never held in memory.
TEST_P(LongLineTest, StartsNormallyWithoutHoldingTheLine) {
  const long long normal = PeakAtTheMenu(kColourSettings, kColours);
  const long long hostile = PeakAtTheMenu(GetParam().settings, GetParam().colours);
  ASSERT_GT(normal, 0);
  // The line alone is 10 MB; what a sanitizer's allocator keeps varies by a
  // few.
  EXPECT_LT(hostile - normal, 6 * 1024) << hostile - normal << " kB more than a normal start: the line was held";
}

const std::string kTenMegabytesOfBlanks(10 << 20, ' ');

INSTANTIATE_TEST_SUITE_P(
    Cases, LongLineTest,
    testing::Values(LongLineCase{"Settings", "C" + kTenMegabytesOfBlanks + "\r\n1\r\n2400\r\nN\r\nN\r\n", kColours},
                    LongLineCase{
                        "Colours", kColourSettings,
                        "Backdrop=1;3" + kTenMegabytesOfBlanks + "\r\n" + kColours.substr(kColours.find("Frame"))}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- A settings file without end -------------------------------------------------------

class EndlessFileTest : public QuaymarkTest, public testing::WithParamInterface<int> {};

// A sparse settings file of a terabyte of NUL bytes is one item that takes
// minutes to read past. SIGTERM, SIGINT and SIGHUP end the program meanwhile,
// and the terminal is given back.
TEST_P(EndlessFileTest, TheEndingSignalsAreAnsweredWhileItIsRead) {
  const std::string path = dir_.PathOf("config/quaymark.cfg");
  if (!quaymark::testing::ExtendSparse(path, std::int64_t{1} << 40)) {
    GTEST_SKIP() << "this file system has no sparse files";
  }
  TerminalSession term(Quaymark());
  ASSERT_TRUE(term.WaitFor([&] { return ProcFigure(term.Pid(), "io", "rchar:").value_or(0) > (8 << 20); },
                           "the settings file being read"));

  term.Kill(GetParam());

  EXPECT_EQ(ExitStatus::KilledBy(GetParam()), term.WaitForExit(milliseconds(5000))) << term.Dump();
  ExpectTerminalRestored(term);
}

INSTANTIATE_TEST_SUITE_P(Signals, EndlessFileTest, testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

}  // namespace
}  // namespace quaymark::e2e
