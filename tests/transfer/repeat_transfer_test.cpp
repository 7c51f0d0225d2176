// F3's repeat of the last transfer through the fakes: what it runs, where,
// what it asks, and what it says when there is nothing to run.
#include "transfer/transfer_rig.h"

namespace quaymark {
namespace {

using namespace quaymark::testing;

constexpr std::string_view kQuestion = " Automatically quit after transfer? [Y/N]: ";

// The send, from the history alone: the same protocol, names and
// directory, with the command on the note row while the quit question
// waits, so that Enter is the one key it takes.
TEST(RepeatTransfer, RunsTheLastTransferAgainAfterTheQuitQuestion) {
  Rig rig({kKermit, kZmodem});
  rig.fake.system.AddFile("/TOOLS/XFER", "a.txt", 7);
  rig.Script({"a.txt", "\"b c.txt\"", "", "n"}, 2);
  rig.Run(kSend);
  const std::string command = "sz -p2 -s2400 a.txt 'b c.txt'  -q";
  ASSERT_EQ(rig.fake.shell.runs, (std::vector<RunCommand>{{command, "/TOOLS/XFER"}}));

  rig.fake.screen.Clear();
  EXPECT_THROW(RepeatTransfer(rig.console, rig.state, rig.ports), KeysExhausted);
  EXPECT_EQ(rig.EntryField().substr(0, kQuestion.size()), kQuestion);
  EXPECT_EQ(Trimmed(rig.fake.screen, 23), "Command Line: " + command);
  EXPECT_EQ(Trimmed(rig.fake.screen, 8), "") << "no pick list";
  EXPECT_EQ(rig.fake.shell.runs.size(), 1u) << "nothing runs before the answer";

  rig.fake.screen.Clear();
  rig.fake.keys.Add(Enter());
  rig.result = RepeatTransfer(rig.console, rig.state, rig.ports);
  EXPECT_EQ(rig.fake.shell.runs, (std::vector<RunCommand>{{command, "/TOOLS/XFER"}, {command, "/TOOLS/XFER"}}));
  EXPECT_EQ(rig.shell.rows_at_run.at(0), "Command Line: " + command);
  EXPECT_EQ(rig.fake.keys.Remaining(), 0u);
  EXPECT_TRUE(rig.result.chosen);
  EXPECT_EQ(rig.result.QuitAnswer, "");
  ASSERT_TRUE(rig.result.ran);
  EXPECT_EQ(rig.result.note, "Send Zmodem: exit 0, 1.5 s; sent a.txt 7 B.");
  EXPECT_EQ(rig.fake.system.cwd, "/home/user");
  EXPECT_EQ(rig.fake.screen.Attribute(), 0x07);
  EXPECT_EQ(*rig.dir.ReadFile("quaymark.hst"), "Send\tZmodem\ta.txt\t\"b c.txt\"\n") << "the same line once";
}

// A receive without names, the answer "y", and a template changed since:
// the command is built from the record as it is now.
TEST(RepeatTransfer, TakesTheDirectionAndTheRecordAsItIsNow) {
  Rig rig({kZmodem, kKermit});
  rig.Script({"n"}, 2);
  rig.Run(kReceive);
  ASSERT_EQ(rig.fake.shell.runs.size(), 1u);
  EXPECT_EQ(rig.fake.shell.runs[0].command, FitTo("kermit -r", 72));
  rig.dir.WriteFile("proto.cfg", Rig::Encoded({ProtocolRecord::From("Kermit", "/opt/k2", "k -s %f", "k -r -v")}));

  rig.fake.keys.TypeLine("y");
  rig.result = RepeatTransfer(rig.console, rig.state, rig.ports);
  ASSERT_EQ(rig.fake.shell.runs.size(), 2u);
  EXPECT_EQ(rig.fake.shell.runs[1], (RunCommand{FitTo("k -r -v", 72), "/opt/k2"}));
  EXPECT_EQ(rig.result.QuitAnswer, "Y");
  ASSERT_TRUE(rig.result.ran);
  EXPECT_EQ(rig.result.note.substr(0, 16), "Receive Kermit: ");
}

// Nothing in the history, or no protocol of its name among those a list
// offers: the note says so, and nothing is asked, drawn or run.
TEST(RepeatTransfer, TellsWhyNothingRuns) {
  Rig rig({kZmodem});
  DrawMainScreen(rig.console, rig.state);
  const std::string glyphs = DumpGlyphs(rig.fake.screen);
  rig.result = RepeatTransfer(rig.console, rig.state, rig.ports);
  EXPECT_EQ(rig.result.note, "Nothing to repeat.");
  EXPECT_FALSE(rig.result.chosen);
  EXPECT_FALSE(rig.result.ran);

  rig.Script({"", "n"});
  rig.Run(kSend);
  // Renamed, and pushed past the twelve records a list offers.
  std::vector<ProtocolRecord> records(12, kKermit);
  records.push_back(kZmodem);
  rig.dir.WriteFile("proto.cfg", Rig::Encoded(records));
  DrawMainScreen(rig.console, rig.state);
  rig.result = RepeatTransfer(rig.console, rig.state, rig.ports);
  EXPECT_EQ(rig.result.note, "No protocol Zmodem to repeat.");
  EXPECT_FALSE(rig.result.chosen);
  EXPECT_EQ(DumpGlyphs(rig.fake.screen), glyphs);
  EXPECT_EQ(rig.fake.shell.runs.size(), 1u);
  EXPECT_EQ(rig.fake.keys.Remaining(), 0u);
}

// The checks of any transfer: a directory that cannot be entered stops it
// with its notice; Esc at the question runs nothing. Either way the start
// directory is current again.
TEST(RepeatTransfer, ChecksAsAnyTransferAndEscRunsNothing) {
  Rig rig({kKermit});
  rig.Script({"a.txt", "", "n"});
  rig.Run(kSend);
  rig.fake.system.missing.insert("/opt/kermit");
  rig.fake.keys.TypeLine("n");
  rig.fake.keys.Add("x");
  NoticeKeyboard keys(rig.fake);
  Console console{rig.fake.screen, keys, rig.fake.speaker, rig.shell, rig.fake.system};
  rig.result = RepeatTransfer(console, rig.state, rig.ports);
  EXPECT_EQ(keys.rows_24.back(), "Invalid directory /opt/kermit. Press a key...");
  EXPECT_TRUE(rig.result.chosen);
  EXPECT_FALSE(rig.result.ran);

  rig.fake.system.missing.clear();
  rig.fake.keys.Add(Esc());
  rig.result = RepeatTransfer(rig.console, rig.state, rig.ports);
  EXPECT_FALSE(rig.result.ran);
  EXPECT_EQ(rig.fake.shell.runs.size(), 1u);
  EXPECT_EQ(rig.fake.system.cwd, "/home/user");
  EXPECT_EQ(rig.fake.keys.Remaining(), 0u);
}

}  // namespace
}  // namespace quaymark
