// The limits a shell's user sets with ulimit, as prlimit sets them: few
// descriptors left at start (ulimit -n), where a settings file that is
// there but cannot be opened is no missing file; and a file size limit
// (ulimit -f), which the program lives with (its own writes fail as on a
// full disk, see faults_e2e_test.cpp) and hands to its commands whole: they
// get the signal of the limit as they would from the shell.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/program_screens.h"
#include "e2e/quaymark_test.h"
#include "e2e/test_bytes.h"

namespace quaymark::e2e {
namespace {

constexpr const char* kPrlimit = "/usr/bin/prlimit";

// ---- Few descriptors ----------------------------------------------------------------

struct DescriptorCase {
  const char* name;
  bool settings_there;
  std::string_view report;  // the failure's report; empty for the missing configuration
};
void PrintTo(const DescriptorCase& test_case, std::ostream* out) { *out << test_case.name; }

class FewDescriptorsTest : public QuaymarkTest, public testing::WithParamInterface<DescriptorCase> {};

// The limit is raised one at a time from below what the start needs;
// the first at which the terminal starts leaves no descriptor for the
// settings file.
TEST_P(FewDescriptorsTest, ASettingsFileThatIsThereIsNotTakenForAMissingOne) {
  // The sanitizers' own checks (of a caught failure's type, say) take
  // descriptors, and with none left report a fault of their own.
  if (QUAYMARK_SANITIZED) GTEST_SKIP() << "a sanitized program needs descriptors of its own";
  if (GetParam().settings_there) dir_.WriteFile("config/quaymark.cfg", kMonochromeSettings);
  const std::string errors = dir_.PathOf("stderr");
  for (int limit = 4; limit <= 16; ++limit) {
    SCOPED_TRACE("ulimit -n " + std::to_string(limit));
    SessionOptions options = Quaymark();
    options.args = {"--nofile=" + std::to_string(limit), "--", options.program};
    options.program = kPrlimit;
    options.stderr_path = errors;
    TerminalSession term(options);
    const ExitStatus status = term.WaitForExit();
    // Too few for prlimit to start the program (127), or for the terminal.
    if (status == ExitStatus::Exited(127) || dir_.ReadFile("stderr").value_or("").starts_with("quaymark: ")) continue;

    ASSERT_EQ(ExitStatus::Exited(1), status) << term.Dump();
    if (!GetParam().report.empty()) {
      ExpectReport(term, GetParam().report);
    } else {
      EXPECT_EQ("No QUAYMARK or QUAYCLR configuration file. Run QUAYMARK /C to configure,", term.RowTrimmed(3))
          << term.Dump();
      // The directory is named even when iconv has no descriptor left.
      EXPECT_EQ("Looked in " + config_dir_ + "/; QUAYMARK=dir chooses another.", term.RowTrimmed(5));
    }
    ExpectTerminalRestored(term);
    return;
  }
  FAIL() << "the terminal never started";
}

INSTANTIATE_TEST_SUITE_P(Cases, FewDescriptorsTest,
                         testing::Values(DescriptorCase{"SettingsThere", true, "Too many files in settings file"},
                                         DescriptorCase{"SettingsMissing", false, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The file size limit, for commands ---------------------------------------------------

// The signals a process ignores, from the SigIgn line of /proc/PID/status
// that a script left in `text`; -1 when there is none.
long long IgnoredSignals(const std::string& text) {
  const std::size_t at = text.find("SigIgn:");
  if (at == std::string::npos) return -1;
  return std::stoll(text.substr(at + 7), nullptr, 16);
}

enum class Command { kTransfer, kShell };

struct CommandCase {
  const char* name;
  Command command;
};
void PrintTo(const CommandCase& test_case, std::ostream* out) { *out << test_case.name; }

class CommandSignalsTest : public QuaymarkTest, public testing::WithParamInterface<CommandCase> {};

TEST_P(CommandSignalsTest, ACommandGetsTheFileSizeSignalAsTheShellGivesIt) {
  const std::string report = dir_.PathOf("ignored");
  dir_.WriteFile("report.sh", "#!/bin/sh\ngrep '^SigIgn:' /proc/$$/status > '" + report + "'\n");
  const std::string script = dir_.PathOf("report.sh");
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  dir_.WriteFile("config/quaymark.cfg", kMonochromeSettings);
  dir_.WriteFile("config/proto.cfg", Record("Report", "", "sh " + script, "sh " + script));
  SessionOptions options = Quaymark();
  options.env["SHELL"] = script;
  TerminalSession term(options);
  ASSERT_TRUE(WaitForMenu(term));

  if (GetParam().command == Command::kTransfer) {
    term.Send("s");
    ASSERT_TRUE(term.WaitForRow(9, " Report"));
    term.Press(WalkKey::kEnter);
    ASSERT_TRUE(term.WaitForRow(19, "Automatically quit after transfer? [Y/N]: "));
    term.Send("n");
    term.Press(WalkKey::kEnter);
  } else {
    term.Send("e");
  }
  ASSERT_TRUE(
      term.WaitFor([&] { return IgnoredSignals(dir_.ReadFile("ignored").value_or("")) >= 0; }, "the command's report"));
  const long long ignored = IgnoredSignals(*dir_.ReadFile("ignored"));
  EXPECT_EQ(0, ignored & (1ll << (SIGXFSZ - 1))) << "SIGXFSZ is ignored: " << std::hex << ignored;
  ASSERT_TRUE(WaitForMenu(term));
  term.Send("q");
  EXPECT_EQ(ExitStatus::Exited(0), term.WaitForExit()) << term.Dump();
}

INSTANTIATE_TEST_SUITE_P(Cases, CommandSignalsTest,
                         testing::Values(CommandCase{"Transfer", Command::kTransfer},
                                         CommandCase{"ExitToDos", Command::kShell}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quaymark::e2e
