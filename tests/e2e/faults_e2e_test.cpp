// Every write Quaymark makes, put in trouble: the configuration run's
// settings file and the install, modify and delete of a protocol, killed
// with SIGKILL around their final Enter, on a full disk, past the file
// size limit (ulimit -f), in a read-only directory, through a symbolic
// link, and (for the settings) with QUAYMARK naming a file or nothing.
// Whatever happens, the file on the disk is the old one or the new one,
// whole; a failure is reported with its text and where it happened.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "e2e/program_screens.h"
#include "e2e/quaymark_test.h"
#include "e2e/small_tmpfs.h"
#include "e2e/test_bytes.h"

namespace quaymark::e2e {
namespace {

constexpr std::string_view kNewSettings = "C\r\n2\r\n2400\r\nY\r\nA\r\n";
const std::string kNewRecord = Record("Zmodem", "", "sz %f", "rz");

// ---- Driving each write up to its final Enter -----------------------------------

testing::AssertionResult Configure(TerminalSession& term) {
  const char* const answers[] = {"c", "2", "2400", "y", "a"};
  for (int number = 1; number <= 5; ++number) {
    if (auto asked = WaitForConfigQuestion(term, number); !asked) return asked;
    term.Send(answers[number - 1]);
    if (number < 5) term.Press(WalkKey::kEnter);
  }
  return term.WaitForRow(kConfigQuestionRow, std::string(kConfigQuestions[4]) + "a");
}

// Answers the four questions of the entry box with a new protocol, all
// but the last Enter; the template questions are told apart by `labels`,
// the texts that install and modify show with them on `label_row`.
testing::AssertionResult EnterProtocol(TerminalSession& term, int label_row, const std::string_view (&labels)[2]) {
  if (auto asked = WaitForPrompt(term, "Protocol Name: "); !asked) return asked;
  term.Send("Zmodem\r");
  if (auto asked = WaitForPrompt(term, "Path of executable file for protocol: "); !asked) return asked;
  term.Send("\r");
  const char* const templates[] = {"sz %f\r", "rz"};
  for (int field = 0; field < 2; ++field) {
    if (auto asked = WaitForTemplate(term, label_row, labels[field]); !asked) return asked;
    term.Send(templates[field]);
  }
  return term.WaitForRow(17, "[rz");
}

testing::AssertionResult Install(TerminalSession& term) {
  static constexpr std::string_view kLabels[] = {"Command line for upload", "Command line for download"};
  return EnterProtocol(term, 16, kLabels);
}

testing::AssertionResult Modify(TerminalSession& term) {
  static constexpr std::string_view kTitles[] = {"[ Enter Upload Command ]", "[ Enter Download Command ]"};
  if (auto listed = term.WaitForText("[ Modify Protocols ]"); !listed) return listed;
  term.Press(WalkKey::kDown);
  term.Press(WalkKey::kEnter);
  return EnterProtocol(term, 18, kTitles);
}

testing::AssertionResult Delete(TerminalSession& term) {
  if (auto listed = term.WaitForText("[ Delete Protocols ]"); !listed) return listed;
  term.Press(WalkKey::kDown);
  // The highlight on entry 2, the row after the next, shows the Down was taken.
  const int second = RowWith(term, "[ Delete Protocols ]") + 2;
  return term.WaitFor([&] { return term.CellAt(second, 54).bg.Xterm16() == XtermColour::White; },
                      "entry 2 highlighted");
}

// The menu back with the dialogue's areas covered by the backdrop again.
bool BackAtTheMenu(TerminalSession& term) {
  return term.Text(15, 3, 1) == "▓" && term.Text(7, 53, 1) == "▓" && !term.CursorVisible() && term.WaitsForKey();
}

struct Write {
  const char* name;
  std::vector<std::string> args;
  std::string file;                                     // in the configuration directory
  std::string_view menu_key;                            // the menu's hot key of the dialogue; empty for none
  testing::AssertionResult (*drive)(TerminalSession&);  // from the dialogue's start
  bool ends_program;                                    // the final Enter ends the program, else it returns to the menu
  std::string (*after)(const std::string& before);      // the file once the write is done
  std::string (*marked)(const std::string& before);     // a deletion's table between mark and rename
  std::string_view operation;                           // where a failure is reported
};

const Write kConfigure{"Configure",
                       {"/C"},
                       "quaymark.cfg",
                       "",
                       Configure,
                       true,
                       [](const std::string&) { return std::string(kNewSettings); },
                       nullptr,
                       "configuration"};
const Write kInstall{"Install",
                     {},
                     "proto.cfg",
                     "i",
                     Install,
                     false,
                     [](const std::string& before) { return before + kNewRecord; },
                     nullptr,
                     "Install Protocols"};
const Write kModify{
    "Modify",
    {},
    "proto.cfg",
    "m",
    Modify,
    false,
    [](const std::string& before) { return std::string(before).replace(kRecordSize, kRecordSize, kNewRecord); },
    nullptr,
    "Modify Protocols"};
const Write kDelete{
    "Delete",
    {},
    "proto.cfg",
    "d",
    Delete,
    false,
    [](const std::string& before) { return std::string(before).erase(kRecordSize, kRecordSize); },
    [](const std::string& before) { return std::string(before).replace(2 * kRecordSize - 3, 3, "DEL"); },
    "Delete Protocols"};

class WriteTest : public QuaymarkTest {
 protected:
  // The configuration directory as `write` finds it: the settings and, for
  // a protocol write, the table `before` ("" for none).
  void Prepare(const std::string& directory, const Write& write, const std::string& before) const {
    const std::string settings = write.file == "quaymark.cfg" ? before : std::string(kMonochromeSettings);
    dir_.WriteFile(directory + "/quaymark.cfg", settings);
    if (write.file == "proto.cfg" && !before.empty()) dir_.WriteFile(directory + "/proto.cfg", before);
  }

  // Starts the dialogue of `write` from the menu.
  static testing::AssertionResult Open(TerminalSession& term, const Write& write) {
    if (write.menu_key.empty()) return testing::AssertionSuccess();
    if (auto menu = WaitForMenu(term); !menu) return menu;
    term.Send(write.menu_key);
    return testing::AssertionSuccess();
  }

  // Names in `directory` other than the program's files.
  std::vector<std::string> Leftovers(const std::string& directory) const {
    std::vector<std::string> names = dir_.List(directory);
    std::erase_if(names, [](const std::string& name) {
      return name == "quaymark.cfg" || name == "quayclr.cfg" || name == "proto.cfg" || name == "filler";
    });
    return names;
  }
};

// ---- Killed around the final Enter ---------------------------------------------

struct KillCase {
  const Write* write;
  std::string before;
};
void PrintTo(const KillCase& test_case, std::ostream* out) { *out << test_case.write->name; }

class KilledWriteTest : public WriteTest, public testing::WithParamInterface<KillCase> {};

// Run 0 is killed before the Enter, run 1 once the write is done, the next
// five right after the Enter, the rest after a random delay of up to 3 ms.
// A temporary file that a killed run leaves is removed by the next write.
constexpr int kRuns = 40, kAtOnceRuns = 5;

TEST_P(KilledWriteTest, LeavesTheOldOrTheNewFileWhole) {
  const Write& write = *GetParam().write;
  const std::string& before = GetParam().before;
  const std::string after = write.after(before);
  const std::string marked = write.marked ? write.marked(before) : before;
  std::mt19937 random(2024);
  std::map<std::string, int> tally;

  for (int run = 0; run < kRuns; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    std::filesystem::remove_all(config_dir_);
    dir_.MakeDir("config");
    Prepare("config", write, before);
    TerminalSession term(Quaymark(write.args));
    ASSERT_TRUE(Open(term, write));
    ASSERT_TRUE(write.drive(term));

    if (run > 0) term.Press(WalkKey::kEnter);
    if (run == 1) {
      if (write.ends_program) {
        ASSERT_EQ(ExitStatus::Exited(0), term.WaitForExit());
      } else {
        ASSERT_TRUE(term.WaitFor([&] { return BackAtTheMenu(term); }, "the menu again"));
      }
    } else if (run > 1 + kAtOnceRuns) {
      ::usleep(std::uniform_int_distribution<useconds_t>(0, 3000)(random));
    }
    term.Kill(SIGKILL);
    ASSERT_TRUE(term.WaitForExit().ended);

    const std::string now = dir_.ReadFile("config/" + write.file).value_or("(missing)");
    const char* state = now == before ? "old" : now == after ? "new" : now == marked ? "marked" : nullptr;
    ASSERT_NE(nullptr, state) << write.file << " is neither old nor new: " << now.size() << " bytes";
    const char* expected = run == 0 ? "old" : run == 1 ? "new" : state;
    EXPECT_STREQ(expected, state);
    ++tally[state];
    // SIGKILL leaves the program no time to remove its temporary file; one
    // left behind must never be taken for the real one.
    // The configuration run of a colour system writes the colour file
    // after the settings, so its temporary file may be left too.
    for (const std::string& name : Leftovers("config")) {
      EXPECT_TRUE(name.starts_with(write.file + ".qm-tmp-") || name.starts_with("quayclr.cfg.qm-tmp-")) << name;
      ++tally["temporary file left"];
    }
    if (Leftovers("config").empty()) continue;
    // The next write of the same file removes what the killed one left.
    TerminalSession next(Quaymark(write.args));
    ASSERT_TRUE(Open(next, write));
    ASSERT_TRUE(write.drive(next));
    next.Press(WalkKey::kEnter);
    if (!write.ends_program) {
      ASSERT_TRUE(next.WaitFor([&] { return BackAtTheMenu(next); }, "the menu again"));
      next.Send("q");
    }
    ASSERT_EQ(ExitStatus::Exited(0), next.WaitForExit()) << next.Dump();
    EXPECT_EQ(std::vector<std::string>{}, Leftovers("config")) << "the next write left the left-over";
  }
  for (const auto& [state, count] : tally) RecordProperty(state, count);
}

INSTANTIATE_TEST_SUITE_P(Writes, KilledWriteTest,
                         testing::Values(KillCase{&kConfigure, std::string(kOldSettings)},
                                         KillCase{&kInstall, Table(3)}, KillCase{&kModify, Table(3)},
                                         KillCase{&kDelete, Table(3)}),
                         [](const auto& info) { return std::string(info.param.write->name); });

// ---- Writes that cannot be made ----------------------------------------------------

enum class Trouble { kFullDisk, kFileSizeLimit, kReadOnly, kQuaymarkIsAFile, kQuaymarkMissing };

struct TroubleCase {
  const char* name;
  const Write* write;
  Trouble trouble;
  std::string before;            // the file the write replaces or changes; "" for none
  std::string_view report;       // the failure's text; empty: the write succeeds
  bool fails_at_open = false;    // the dialogue ends before its first question
  bool names_directory = false;  // the report names the directory instead of the operation
  int size_limit = 0;            // kFileSizeLimit: the bytes a file may reach
};
void PrintTo(const TroubleCase& test_case, std::ostream* out) { *out << test_case.name; }

class FailedWriteTest : public WriteTest, public testing::WithParamInterface<TroubleCase> {};

TEST_P(FailedWriteTest, ReportsTheFailureAndKeepsTheFileWhole) {
  const TroubleCase& trouble = GetParam();
  const Write& write = *trouble.write;
  const std::string directory = "quaymark";
  std::optional<SmallTmpfs> tmpfs;
  switch (trouble.trouble) {
    case Trouble::kFullDisk:
    case Trouble::kReadOnly:
      tmpfs.emplace(dir_.PathOf(directory), "64k");
      if (!tmpfs->Mounted()) GTEST_SKIP() << "cannot mount a tmpfs (" << tmpfs->Error() << ")";
      Prepare(directory, write, trouble.before);
      if (trouble.trouble == Trouble::kFullDisk) tmpfs->Fill("filler");
      if (trouble.trouble == Trouble::kReadOnly) {
        ASSERT_TRUE(tmpfs->MakeReadOnly());
      }
      break;
    case Trouble::kFileSizeLimit:
      dir_.MakeDir(directory);
      Prepare(directory, write, trouble.before);
      break;
    case Trouble::kQuaymarkIsAFile:
      dir_.WriteFile(directory, trouble.before);
      break;
    case Trouble::kQuaymarkMissing:
      break;
  }
  SessionOptions options = Quaymark(write.args);
  options.env["QUAYMARK"] = dir_.PathOf(directory);
  if (trouble.trouble == Trouble::kFileSizeLimit) {
    // The limit of ulimit -f, in bytes, as a shell's user sets it.
    options.args.insert(options.args.begin(), {"--fsize=" + std::to_string(trouble.size_limit), "--", options.program});
    options.program = "/usr/bin/prlimit";
  }
  TerminalSession term(options);
  ASSERT_TRUE(Open(term, write));
  if (!trouble.fails_at_open) {
    ASSERT_TRUE(write.drive(term));
    term.Press(WalkKey::kEnter);
  }

  if (trouble.report.empty()) {
    ASSERT_TRUE(term.WaitFor([&] { return BackAtTheMenu(term); }, "the menu again"));
    term.Send("q");
    ASSERT_EQ(ExitStatus::Exited(0), term.WaitForExit()) << term.Dump();
    EXPECT_EQ(write.after(trouble.before), dir_.ReadFile(directory + "/" + write.file));
    return;
  }
  ASSERT_EQ(ExitStatus::Exited(1), term.WaitForExit()) << term.Dump();
  const std::string where =
      trouble.names_directory ? "configuration of " + dir_.PathOf(directory) + "/" : std::string(write.operation);
  ExpectReport(term, std::string(trouble.report) + " in " + where);
  ExpectTerminalRestored(term);
  switch (trouble.trouble) {
    case Trouble::kQuaymarkIsAFile:
      EXPECT_EQ(trouble.before, dir_.ReadFile(directory));
      return;
    case Trouble::kQuaymarkMissing:
      EXPECT_FALSE(std::filesystem::exists(dir_.PathOf(directory)));
      return;
    default:
      break;
  }
  const auto now = dir_.ReadFile(directory + "/" + write.file);
  if (trouble.before.empty()) {
    EXPECT_EQ(std::nullopt, now) << "a file was made";
  } else if (write.marked != nullptr && now == write.marked(trouble.before)) {
    SUCCEED() << "the mark alone was written; the next deletion removes the record";
  } else {
    EXPECT_EQ(trouble.before, now) << write.file << " changed";
  }
  EXPECT_EQ(std::vector<std::string>{}, Leftovers(directory)) << "a half-written file was left";
}

INSTANTIATE_TEST_SUITE_P(
    Troubles, FailedWriteTest,
    testing::Values(
        TroubleCase{"ConfigureOnAFullDisk", &kConfigure, Trouble::kFullDisk, std::string(kOldSettings), "Disk full"},
        // A directory that cannot take the settings file is found before
        // the first question, and named.
        TroubleCase{"ConfigureReadOnly", &kConfigure, Trouble::kReadOnly, std::string(kOldSettings),
                    "Permission denied", true, true},
        TroubleCase{"ConfigureQuaymarkIsAFile", &kConfigure, Trouble::kQuaymarkIsAFile, std::string(kOldSettings),
                    "Path not found", true, true},
        TroubleCase{"ConfigureQuaymarkMissing", &kConfigure, Trouble::kQuaymarkMissing, "", "Path not found", true,
                    true},
        // 64 records end exactly at a page of the file system, so the new
        // record needs a page of its own; 21 records leave room for a third
        // of a record in their last page, which must not stay in proto.cfg
        // as a record written in part.
        TroubleCase{"InstallOnAFullDiskAtAPageEnd", &kInstall, Trouble::kFullDisk, Table(64), "Disk full"},
        TroubleCase{"InstallOnAFullDiskAcrossAPageEnd", &kInstall, Trouble::kFullDisk, Table(21), "Disk full"},
        TroubleCase{"InstallReadOnlyWithoutATable", &kInstall, Trouble::kReadOnly, "", "Permission denied", true},
        // An existing table in a read-only directory opens for reading
        // alone; the refused write is reported as the refusal it is.
        TroubleCase{"InstallReadOnly", &kInstall, Trouble::kReadOnly, Table(3), "Permission denied"},
        TroubleCase{"ModifyReadOnly", &kModify, Trouble::kReadOnly, Table(3), "Permission denied"},
        TroubleCase{"DeleteReadOnly", &kDelete, Trouble::kReadOnly, Table(3), "Permission denied"},
        // A record rewritten in place needs no new space.
        TroubleCase{"ModifyOnAFullDisk", &kModify, Trouble::kFullDisk, Table(21), ""},
        // The failed copy leaves no temporary file behind.
        TroubleCase{"DeleteOnAFullDisk", &kDelete, Trouble::kFullDisk, Table(21), "Disk full"},
        // Past the file size limit a write fails as on a full disk, instead
        // of the signal ending the program with the terminal left raw.
        TroubleCase{"ConfigurePastTheSizeLimit", &kConfigure, Trouble::kFileSizeLimit, std::string(kOldSettings),
                    "Disk full", false, false, 10},
        TroubleCase{"InstallPastTheSizeLimit", &kInstall, Trouble::kFileSizeLimit, Table(3), "Disk full", false, false,
                    3 * kRecordSize + 100},
        TroubleCase{"DeletePastTheSizeLimit", &kDelete, Trouble::kFileSizeLimit, Table(21), "Disk full", false, false,
                    1000}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Through a symbolic link ----------------------------------------------------------

class LinkedWriteTest : public WriteTest, public testing::WithParamInterface<KillCase> {};

// The file is a link into a shared directory: the write lands in the file
// it points to, the link stays, and no temporary file is left on either side.
TEST_P(LinkedWriteTest, WritesWhereTheLinkPointsAndKeepsTheLink) {
  const Write& write = *GetParam().write;
  const std::string& before = GetParam().before;
  dir_.MakeDir("shared");
  Prepare("config", write, before);
  const std::string link = dir_.PathOf("config/" + write.file);
  std::filesystem::rename(link, dir_.PathOf("shared/" + write.file));
  std::filesystem::create_symlink("../shared/" + write.file, link);

  TerminalSession term(Quaymark(write.args));
  ASSERT_TRUE(Open(term, write));
  ASSERT_TRUE(write.drive(term));
  term.Press(WalkKey::kEnter);
  if (write.ends_program) {
    ASSERT_EQ(ExitStatus::Exited(0), term.WaitForExit()) << term.Dump();
  } else {
    ASSERT_TRUE(term.WaitFor([&] { return BackAtTheMenu(term); }, "the menu again"));
    term.Send("q");
    ASSERT_EQ(ExitStatus::Exited(0), term.WaitForExit()) << term.Dump();
  }

  EXPECT_TRUE(std::filesystem::is_symlink(link)) << "the link was replaced by a file";
  EXPECT_EQ(write.after(before), dir_.ReadFile("shared/" + write.file));
  EXPECT_EQ(std::vector<std::string>{}, Leftovers("config"));
  EXPECT_EQ(std::vector<std::string>{write.file}, dir_.List("shared"));
}

INSTANTIATE_TEST_SUITE_P(Writes, LinkedWriteTest,
                         testing::Values(KillCase{&kConfigure, std::string(kOldSettings)},
                                         KillCase{&kInstall, Table(3)}, KillCase{&kModify, Table(3)},
                                         KillCase{&kDelete, Table(3)}),
                         [](const auto& info) { return std::string(info.param.write->name); });

}  // namespace
}  // namespace quaymark::e2e
