// Names at the system's edge, in a UTF-8 and in an ISO 8859-1 locale: a
// file name with an accented letter sent with the demo's Local copy entry
// reaches cp as the bytes ls shows, a receive with lrzsz goes into a
// directory whose name the table holds in code page 437, and the log reads
// both in UTF-8. And Tab at the File # prompt.
//
// In the Latin-1 locale the screen's letters are the locale's bytes, which
// the UTF-8 emulator does not read; the tests there wait for ASCII texts
// only, and name the file by Tab rather than by typing its letter.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/locales.h"
#include "e2e/program_screens.h"
#include "e2e/quaymark_test.h"
#include "e2e/transfer_fixture.h"

namespace quaymark::e2e {
namespace {

namespace fs = std::filesystem;

const fs::path kOutbox = "/tmp/quaymark-outbox";

struct LocaleCase {
  const char* name;
  bool latin1;
};
void PrintTo(const LocaleCase& locale, std::ostream* out) { *out << locale.name; }

class EncodingTest : public TransferTest, public testing::WithParamInterface<LocaleCase> {
 protected:
  void SetUp() override {
    if (!GetParam().latin1) return;
    std::string why;
    const auto locale = Latin1Locale(why);
    if (!locale) GTEST_SKIP() << why;
    locale_ = *locale;
  }

  // "é" as the locale writes it.
  std::string E() const { return GetParam().latin1 ? "\xe9" : "\xc3\xa9"; }

  SessionOptions InLocale() const {
    SessionOptions options = Quaymark();
    for (const auto& [name, value] : locale_) options.env[name] = value;
    // The terminal speaks the locale's encoding, as a user's would.
    if (GetParam().latin1) options.charset = "ISO-8859-1";
    return options;
  }

  // Waits for the menu by its texts alone: no question on row 19, no
  // command line left.
  static testing::AssertionResult WaitForMenuText(TerminalSession& term, milliseconds timeout = kDefaultTimeout) {
    return term.WaitFor(
        [&] {
          return term.Text(12, 32, 4) == "Quit" && term.Text(kEntryRow, kEntryColumn, 8) != " File # " &&
                 term.Row(kEntryRow).find("Automatically") == std::string::npos && RowWith(term, "Command Line:") == 0;
        },
        "the menu", timeout);
  }

  std::map<std::string, std::string> locale_;
};

TEST_P(EncodingTest, LocalCopySendsANameWithAnAccentedLetter) {
  fs::remove(dir_.PathOf("c/quaymark.cfg"));
  CopyDemoConfiguration(config_dir_);
  const std::string name = "caf" + E() + "-" + std::to_string(getpid()) + ".txt";
  dir_.WriteFile("w/" + name, "sent in the locale's encoding\n");
  const fs::path sent = kOutbox / name;
  fs::remove(sent);

  TerminalSession term(InLocale());
  ASSERT_TRUE(WaitForMenuText(term)) << term.Dump();
  term.Send("s");
  ASSERT_TRUE(term.WaitForText("Local copy"));
  for (int i = 1; i < 5; ++i) term.Press(WalkKey::kDown);
  term.Press(WalkKey::kEnter);
  ASSERT_TRUE(term.WaitForRow(kEntryRow, " File # 1 : "));
  term.Send(name);
  ASSERT_TRUE(term.WaitFor(
      [&] {
        return term.Cursor().col ==
               kEntryColumn + 12 + static_cast<int>(name.size()) - static_cast<int>(E().size()) + 1;
      },
      "the whole name typed"));
  EXPECT_NE(term.Row(kEntryRow).find("caf\xc3\xa9-"), std::string::npos) << "the echo shows the letter\n"
                                                                         << term.Dump();
  term.Press(WalkKey::kEnter);
  ASSERT_TRUE(term.WaitForRow(kEntryRow, " File # 2 : "));
  term.Press(WalkKey::kEnter);
  AnswerQuitQuestion(term, "n");
  ASSERT_TRUE(term.WaitFor([&] { return fs::exists(sent); }, "the file in the outbox under its own name"));
  ASSERT_TRUE(WaitForMenuText(term));
  term.Send("q");
  ASSERT_EQ(ExitStatus::Exited(0), term.WaitForExit()) << term.Dump();

  std::ifstream copy(sent);
  std::stringstream text;
  text << copy.rdbuf();
  EXPECT_EQ(text.str(), "sent in the locale's encoding\n");
  fs::remove(sent);
  const auto lines = LogLines();
  ASSERT_EQ(lines.size(), 1u);
  ASSERT_GE(lines[0].size(), 7u);
  EXPECT_EQ(lines[0][1], "Send");
  EXPECT_EQ(lines[0][2], "Local copy");
  EXPECT_EQ(lines[0][3], work_dir_);
  const std::string in_utf8 = "caf\xc3\xa9-" + std::to_string(getpid()) + ".txt";
  // The list's closing blank and the template's own stand between the name
  // and the directory.
  EXPECT_EQ(lines[0][4], "mkdir -p /tmp/quaymark-outbox&&cp " + in_utf8 + "  /tmp/quaymark-outbox/");
  EXPECT_EQ(lines[0][5], "exit 0");
}

TEST_P(EncodingTest, ZmodemReceivesIntoADirectoryNamedWithAnAccentedLetter) {
  QUAYMARK_NEED_LRZSZ();
  // The table holds the directory's name in code page 437, where é is 130.
  const std::string in = dir_.MakeDir(E());
  const std::string name = "r" + E() + "sum" + E() + ".txt";
  const std::string contents = RandomBytes(20 * 1024);
  dir_.MakeDir("out");
  dir_.WriteFile("out/" + name, contents);
  WriteTable({Protocol("Zmodem", dir_.Path() + "/\x82", "sz %f <../ttyA >../ttyA", "rz -y <../ttyA >../ttyA")});

  SerialLine line(dir_.PathOf("ttyA"), dir_.PathOf("ttyB"), dir_.PathOf("socat.log"));
  ASSERT_TRUE(line.Ready());
  Helper sender(ZmodemSend(dir_.PathOf("out"), "'" + name + "'", dir_.PathOf("ttyB")), dir_.PathOf("sz.log"));
  ASSERT_TRUE(sender.Started());

  TerminalSession term(InLocale());
  ASSERT_TRUE(WaitForMenuText(term));
  Choose(term, 'r', kReceiveTitle);
  AnswerQuitQuestion(term, "n");
  ASSERT_TRUE(WaitForMenuText(term, kTransferTimeout));
  EXPECT_TRUE(Eventually([&] { return sender.Exited().has_value(); })) << "sz has not ended";
  EXPECT_EQ(0, sender.Exited().value_or(-1)) << dir_.ReadFile("sz.log").value_or("");
  EXPECT_EQ(dir_.ReadFile(E() + "/" + name), contents) << "received where the table says";
  term.Send("q");
  ASSERT_EQ(ExitStatus::Exited(0), term.WaitForExit()) << term.Dump();

  const auto lines = LogLines();
  ASSERT_EQ(lines.size(), 1u);
  ASSERT_EQ(lines[0].size(), 9u) << dir_.ReadFile("c/quaymark.log").value_or("");
  EXPECT_EQ(lines[0][1], "Receive");
  EXPECT_EQ(lines[0][3], dir_.Path() + "/\xc3\xa9");
  EXPECT_EQ(lines[0][5], "exit 0");
  EXPECT_EQ(lines[0][7], "r\xc3\xa9sum\xc3\xa9.txt");
  EXPECT_EQ(lines[0][8], std::to_string(contents.size()));
}

INSTANTIATE_TEST_SUITE_P(Locales, EncodingTest, testing::Values(LocaleCase{"Utf8", false}, LocaleCase{"Latin1", true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct TabCase {
  const char* name;
  std::string keys;   // typed at " File # 1 : "
  std::string shown;  // the answer on row 19 afterwards
  int bells;
  std::string argument;  // what the protocol program gets
  std::string note;      // the note row afterwards: the matches a second Tab shows
};
void PrintTo(const TabCase& test_case, std::ostream* out) { *out << test_case.name; }

class TabTest : public TransferTest, public testing::WithParamInterface<TabCase> {};

// The names are those of the protocol's directory, not of the start
// directory, which holds a decoy for each.
TEST_P(TabTest, CompletesANameInTheDirectoryTheCommandRunsIn) {
  const TabCase& run = GetParam();
  WriteRecorder();
  for (const std::string name : {"readme", "report-2026.txt", "report-2027.txt", "my file.txt"}) {
    dir_.WriteFile("b/" + name, "");
  }
  for (const std::string name : {"reaper.txt", "my other file.txt", "zz-in-start-dir"}) dir_.WriteFile("w/" + name, "");
  WriteTable({Protocol("Recorder", bin_dir_, "./record.sh %f", "./record.sh")});
  TerminalSession term(Quaymark());
  ASSERT_TRUE(WaitForMenu(term, 1, "the menu at start"));

  Choose(term, 's', kSendTitle);
  ASSERT_TRUE(term.WaitForRow(kEntryRow, " File # 1 : "));
  term.Send(run.keys);
  const std::string answer = " File # 1 : " + run.shown;
  ASSERT_TRUE(term.WaitFor(
      [&] {
        return term.Text(kEntryRow, kEntryColumn, static_cast<int>(answer.size())) == answer &&
               term.BellCount() == run.bells;
      },
      "\"" + run.shown + "\" and " + std::to_string(run.bells) + " bell(s)"));
  term.Pump(milliseconds(100));
  EXPECT_EQ(run.bells, term.BellCount());
  EXPECT_EQ(run.note, term.RowTrimmed(23));
  term.Press(WalkKey::kEnter);
  TypeFileName(term, 2, "");
  AnswerQuitQuestion(term, "n");
  EXPECT_EQ((Call{bin_dir_, {run.argument}}), TakeCall(term));
  term.Press(WalkKey::kEnter);
  ASSERT_TRUE(WaitForMenu(term, 1, "the menu after the transfer"));
  QuitWithClosingLine(term);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TabTest,
    testing::Values(TabCase{"OneMatch", "rea\t", "readme", 0, "readme", ""},
                    // The second Tab shows the matches on the note row,
                    // until the line changes.
                    TabCase{"SeveralMatches", "rep\t\t", "report-202", 0, "report-202",
                            "report-2026.txt  report-2027.txt"},
                    TabCase{"SeveralMatchesThenAKey", "rep\t\t6", "report-2026", 0, "report-2026", ""},
                    TabCase{"NoMoreToAddThenTheMatches", "re\t\t", "re", 1, "re",
                            "readme  record.sh  report-2026.txt  report-2027.txt"},
                    TabCase{"SeveralMatchesThenOne", "rep\t6\t", "report-2026.txt", 0, "report-2026.txt", ""},
                    // Typed together, the two Tabs' beeps ring once: a bell a frame.
                    TabCase{"NoMatch", "zz\t\t", "zz", 1, "zz", ""},
                    TabCase{"NameWithABlank", "my\t", "\"my file.txt\"", 0, "my file.txt", ""},
                    TabCase{"BackslashedBlank", "my\\ f\t", "my\\ file.txt", 0, "my file.txt", ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quaymark::e2e
