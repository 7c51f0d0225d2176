// RunTransfer as the user goes through it: the command, its directory, the
// questions on row 19, the sounds and the ends.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "support/other_user.h"
#include "transfer/transfer_rig.h"

namespace quaymark {
namespace {

using namespace quaymark::testing;

TEST(RunTransfer, SendsTheChosenProtocolsCommandInItsDirectory) {
  Rig rig({kKermit, kZmodem});
  rig.Script({"   a.txt", "B.TXT  ", "", "n"}, 2);
  rig.Run(kSend);

  const std::string command = "sz -p2 -s2400 a.txt B.TXT  -q";
  EXPECT_EQ(rig.fake.shell.runs, (std::vector<RunCommand>{{command, "/TOOLS/XFER"}}));
  EXPECT_EQ(rig.shell.rows_at_run, (std::vector<std::string>{"Command Line: " + command, ""}));
  EXPECT_EQ(rig.fake.system.changes, (std::vector<std::string>{"/TOOLS/XFER", "/home/user"}));
  EXPECT_EQ(rig.fake.system.cwd, "/home/user");
  EXPECT_EQ(rig.fake.keys.Remaining(), 0u);
  // What it tells the menu.
  EXPECT_TRUE(rig.result.chosen);
  EXPECT_EQ(rig.result.QuitAnswer, "N");
  ASSERT_TRUE(rig.result.ran);
  EXPECT_EQ(rig.result.ran->command, command);
  EXPECT_EQ(rig.result.ran->directory, "/TOOLS/XFER");
  EXPECT_EQ(rig.result.ran->end, (CommandEnd{CommandEnd::Kind::kExit, 0}));
  EXPECT_EQ(rig.result.note, "Send Zmodem: exit 0, 1.5 s.");

  // Afterwards: the list (rows 7 to 10) and the entry field are backdrop
  // again, the command line stays, and light grey on black is in force.
  EXPECT_TRUE(rig.ShowsBackdrop(7, 10, 3, 27));
  EXPECT_TRUE(rig.ShowsBackdrop(19, 19, 20, 78));
  EXPECT_EQ(Trimmed(rig.fake.screen, 23), "Command Line: " + command);
  EXPECT_EQ(rig.fake.screen.Attribute(), 0x07);
}

// Another user who may read the log holds a shared lock on it (`flock -s`)
// for as long as the transfer runs: the line is not written, and the note
// row says so, where it said nothing before.
TEST(RunTransfer, ALogAnotherUserKeepsLockedIsToldNotLogged) {
  Rig rig({kKermit, kZmodem});
  const std::string log = rig.dir.PathOf("quaymark.log");
  rig.dir.WriteFile("quaymark.log", "");
  ASSERT_EQ(chmod(rig.dir.Path().c_str(), 0755), 0);
  ASSERT_EQ(chmod(log.c_str(), 0644), 0);
  int ready[2], release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  bool held = false;
  {
    // The other user's process holds the lock until `release` is closed.
    struct Holder {
      std::thread thread;
      int release_end;
      ~Holder() {
        close(release_end);
        thread.join();
      }
    } holder{std::thread([&] {
               RunUnprivileged([&] {
                 const int fd = ::open(log.c_str(), O_RDONLY);
                 const bool locked = fd >= 0 && ::flock(fd, LOCK_SH) == 0;
                 ::close(release[1]);
                 (void)!::write(ready[1], locked ? "x" : "!", 1);
                 char byte = 0;
                 (void)!::read(release[0], &byte, 1);
                 return 0;
               });
             }),
             release[1]};
    char byte = 0;
    held = read(ready[0], &byte, 1) == 1 && byte == 'x';
    if (held) {
      rig.Script({"a.txt", "", "n"}, 2);
      const auto start = std::chrono::steady_clock::now();
      rig.Run(kSend);
      EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << "the lock was not waited for";
    }
  }
  for (const int fd : {ready[0], ready[1], release[0]}) close(fd);
  ASSERT_TRUE(held) << "the other user could not lock the log";
  EXPECT_EQ(rig.result.note, "Send Zmodem: exit 0, 1.5 s; not logged.");
  EXPECT_EQ(rig.dir.ReadFile("quaymark.log"), "");
  // Once it is free again, the next line goes in and nothing is said.
  rig.Script({"a.txt", "", "n"}, 2);
  rig.Run(kSend);
  EXPECT_EQ(rig.result.note, "Send Zmodem: exit 0, 1.5 s.");
  EXPECT_NE(rig.dir.ReadFile("quaymark.log"), "");
}

TEST(RunTransfer, ReceivesWithoutNamesAndKeepsTheTemplatesFillingBlanks) {
  Rig rig({kZmodem});
  rig.Script({"n"});
  rig.Run(kReceive);
  // "rz -p%P %S" at 72 characters: one shorter for the port, two longer
  // for the speed, blanks and all.
  ASSERT_EQ(rig.fake.shell.runs.size(), 1u);
  EXPECT_EQ(rig.fake.shell.runs[0].command, FitTo("rz -p2 2400", 73));
  ASSERT_TRUE(rig.result.ran);
  EXPECT_EQ(rig.result.ran->command, "rz -p2 2400") << "told without them";
}

TEST(RunTransfer, AsksOnRow19) {
  const std::string send_title = "\xC9\xCD\xCD[ Send File(s) ]\xCD\xCD\xCD\xCD\xCD\xBB";
  const std::string receive_title = "\xC9\xCD\xCD[ Receive File(s) ]\xCD\xCD\xBB";
  const std::string quit = " Automatically quit after transfer? [Y/N]: ";
  struct Case {
    TemplateField template_field;
    std::vector<std::string> lines;
    std::string title, field;
  } cases[] = {
      {kSend, {}, send_title, " File # 1 : " + std::string(47, kShade)},
      {kSend, {"a"}, send_title, " File # 2 : " + std::string(47, kShade)},
      {kSend, {""}, send_title, quit + std::string(16, kShade)},
      // No "%f" in the DownloadCommand: the quit question straight away.
      {kReceive, {}, receive_title, quit + std::string(16, kShade)},
  };
  for (const auto& c : cases) {
    Rig rig({kZmodem});
    rig.Script({});
    for (const auto& line : c.lines) rig.fake.keys.TypeLine(line);
    rig.RunUntilKeysRunOut(c.template_field);
    EXPECT_EQ(rig.fake.screen.RowText(8).substr(2, 25), c.title);
    EXPECT_EQ(rig.EntryField(), c.field);
    EXPECT_TRUE(rig.fake.shell.runs.empty());
    const bool names = c.field.starts_with(" File");
    // Names in a field of 59 in the text colours; the answer in one of 44.
    EXPECT_EQ(rig.fake.screen.At(19, 78).attribute, names ? kText : kBackdrop);
    EXPECT_EQ(rig.fake.screen.At(19, 63).attribute, kText);
  }
}

TEST(RunTransfer, ARefusedNameIsAskedAgainUnderTheSameNumber) {
  Rig rig({kKermit});
  rig.Script({"a,b", "c"});
  rig.RunUntilKeysRunOut(kSend);
  EXPECT_EQ(Trimmed(rig.fake.screen, 20), "Redo from start");
  EXPECT_EQ(rig.EntryField().substr(0, 12), " File # 2 : ");

  Rig whole({kKermit});
  whole.Script({"a,b", "c", "\"d\" e", "", "n"});
  whole.Run(kSend);
  EXPECT_EQ(whole.fake.shell.runs.at(0).command, "kermit -s c");
}

TEST(RunTransfer, AQuotedNameIsOneLiteralWordAndAnUnquotedOneIsAsTyped) {
  Rig rig({kKermit});
  // The empty quoted name ends the list, as an empty one does.
  rig.Script({"\"my file $HOME.txt\"", "*.txt", " \"it's\"  ", "~/x", "\"\"", "n"});
  rig.Run(kSend);
  EXPECT_EQ(rig.fake.shell.runs.at(0).command, "kermit -s 'my file $HOME.txt' *.txt 'it'\\''s' ~/x");
}

TEST(RunTransfer, ALongCommandRuns) {
  const std::string name(200, 'x');
  Rig rig({kKermit});
  rig.Script({name, "", "n"});
  rig.Run(kSend);
  EXPECT_EQ(rig.fake.shell.runs.at(0).command, "kermit -s " + name);
}

TEST(RunTransfer, SoundsOnChoiceAndAfterTheCommandOnlyWhenSoundIsOn) {
  for (const bool sound : {true, false}) {
    Rig rig({kZmodem});
    rig.state.SoundOn = sound;
    rig.Script({"n"});
    rig.Run(kReceive);
    const std::vector<std::string> heard =
        sound ? std::vector<std::string>{"tone 550 0.5", "shell", "tune", "pause"} : std::vector<std::string>{"shell"};
    EXPECT_EQ(rig.fake.speaker.sounds, heard);
  }
}

// The notice below a failed program's last words is read from the record
// the moment the command ends; the transfer then ends as any other.
TEST(RunTransfer, TellsAFailedProtocolProgramBelowItsLastWords) {
  struct Case {
    int status;  // as waitpid gives it
    CommandEnd end;
    std::string notice;  // empty: none
  } cases[] = {
      {0, {CommandEnd::Kind::kExit, 0}, ""},
      {1 << 8, {CommandEnd::Kind::kExit, 1}, "Protocol program ended with exit status 1. Press a key..."},
      {126 << 8,
       {CommandEnd::Kind::kExit, 126},
       "Protocol program ended with exit status 126 (not executable). Press a key..."},
      {127 << 8,
       {CommandEnd::Kind::kExit, 127},
       "Protocol program ended with exit status 127 (not found). Press a key..."},
      {9, {CommandEnd::Kind::kSignal, 9}, "Protocol program was stopped by signal SIGKILL. Press a key..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    Rig rig({kZmodem});
    rig.state.SoundOn = true;
    rig.fake.shell.status = c.status;
    rig.Script({"n"});
    rig.Run(kReceive);
    ASSERT_EQ(rig.fake.shell.runs.size(), 1u);
    EXPECT_EQ(rig.fake.shell.notices, c.notice.empty() ? std::vector<std::string>{} : std::vector{c.notice});
    ASSERT_TRUE(rig.result.ran);
    EXPECT_EQ(rig.result.ran->end, c.end);
    EXPECT_EQ(rig.fake.speaker.sounds, (std::vector<std::string>{"tone 550 0.5", "shell", "tune", "pause"}));
    EXPECT_EQ(rig.fake.system.cwd, "/home/user");
    EXPECT_TRUE(rig.ShowsBackdrop(8, 10, 3, 27));
  }
}

// The answer is the menu's to act on: the transfer returns it, upper-cased,
// and ends nothing itself.
TEST(RunTransfer, ReturnsTheQuitAnswer) {
  struct Case {
    std::string typed, answer;
  } cases[] = {
      {"Y", "Y"}, {"y", "Y"}, {"\"y\"", "Y"}, {"yes", "YES"}, {"N", "N"}, {"", ""},
  };
  for (const auto& c : cases) {
    Rig rig({kZmodem});
    rig.Script({"", c.typed});
    EXPECT_EQ(rig.ExitStatus(kSend), -1) << c.typed;
    EXPECT_EQ(rig.result.QuitAnswer, c.answer);
    EXPECT_TRUE(rig.result.ran);
    EXPECT_EQ(rig.fake.shell.runs.size(), 1u);
    EXPECT_EQ(rig.fake.system.cwd, "/home/user");
    EXPECT_EQ(Trimmed(rig.fake.screen, 23), "Command Line: sz -p2 -s2400  -q") << "left for the menu to clear";
  }
}

TEST(RunTransfer, EscRunsNothingAndRestoresTheStartDirectory) {
  // Thirteen records: twelve listed, so the list fills rows 2 to 15.
  Rig rig(std::vector<ProtocolRecord>(13, kZmodem));
  rig.state.SoundOn = true;
  rig.fake.system.cwd = "/elsewhere";
  rig.fake.keys.Add(Esc());
  rig.Run(kSend);
  EXPECT_TRUE(rig.fake.shell.runs.empty());
  EXPECT_EQ(rig.fake.system.changes, std::vector<std::string>{"/home/user"});
  EXPECT_FALSE(rig.result.chosen);
  EXPECT_FALSE(rig.result.ran);
  EXPECT_TRUE(rig.fake.speaker.sounds.empty());
  EXPECT_TRUE(rig.ShowsBackdrop(2, 15, 3, 27));
  EXPECT_EQ(rig.fake.screen.At(16, 3), Cell{}) << "nothing below the list";
  EXPECT_EQ(rig.fake.screen.Attribute(), 0x07);
}

TEST(RunTransfer, AnEmptyTableEndsTheProgramAfterAKey) {
  Rig rig({});
  rig.fake.system.cwd = "/elsewhere";
  rig.fake.keys.Add("x");
  EXPECT_EQ(rig.ExitStatus(kSend), 0);
  EXPECT_EQ(Trimmed(rig.fake.screen, 18), "    No protocols installed. Consult Documentation. Press a key...");
  EXPECT_EQ(rig.fake.keys.Remaining(), 0u);
  EXPECT_TRUE(rig.fake.shell.runs.empty());
  EXPECT_TRUE(rig.fake.system.changes.empty()) << "nothing is restored";
}

}  // namespace
}  // namespace quaymark

namespace quaymark {
namespace {

using namespace quaymark::testing;

// Up at "File # 1 :" puts back the names last given to this protocol in
// this direction, one prompt each, as if typed; Up again goes one transfer
// further back. Only transfers whose command ran are remembered.
TEST(RunTransfer, UpAtTheFirstNameRecallsTheNamesLastGiven) {
  Rig rig({kKermit, kZmodem});
  rig.Script({"a.txt", "\"b c.txt\"", "", "n"});
  rig.Run(kSend);
  rig.Script({"old.bin", "", "n"});
  rig.Run(kSend);
  rig.Script({"left.txt"});
  rig.fake.keys.Add(Esc());
  rig.Run(kSend);
  rig.Script({"z.txt", "", "n"}, 2);
  rig.Run(kSend);

  // Up, Enter; the second prompt starts empty, as the last transfer had
  // one name.
  rig.fake.keys.Add(Enter());
  rig.fake.keys.Add(Up());
  for (const char* line : {"", "", "n"}) rig.fake.keys.TypeLine(line);
  rig.Run(kSend);
  EXPECT_EQ(rig.fake.shell.runs.back().command, "kermit -s old.bin");

  // Up twice: the transfer before, its second name at the second prompt.
  rig.fake.keys.Add(Enter());
  rig.fake.keys.Add(Up());
  rig.fake.keys.Add(Up());
  rig.fake.keys.Add(Enter());
  rig.RunUntilKeysRunOut(kSend);
  EXPECT_EQ(rig.EntryField(), FitTo(" File # 2 : \"b c.txt\"", 59, kShade));
  EXPECT_EQ(rig.fake.screen.Column(), 20 + 21) << "the cursor after it, as if typed";

  // Edited, as if typed; Down comes forward again, and past the newest
  // to an empty line.
  Rig edit({kKermit});
  edit.Script({"a.txt", "b.txt", "", "n"});
  edit.Run(kSend);
  edit.Script({"c.txt", "", "n"});
  edit.Run(kSend);
  edit.fake.keys.Add(Enter());
  for (const std::string& key : {Up(), Up(), Up(), Down(), Down(), Down(), Up(), Up()}) edit.fake.keys.Add(key);
  edit.fake.keys.Add(Backspace());
  edit.fake.keys.TypeLine("X");
  edit.fake.keys.Add(Home());
  edit.fake.keys.TypeLine("#");
  for (const char* line : {"", "n"}) edit.fake.keys.TypeLine(line);
  edit.Run(kSend);
  EXPECT_EQ(edit.fake.shell.runs.back().command, "kermit -s a.txX #b.txt");
  EXPECT_EQ(edit.fake.speaker.sounds, (std::vector<std::string>{"shell", "shell", "beep", "beep", "shell"}))
      << "past the oldest and past the newest";
}

// The names a terminal program started the run with (--line) wait at
// "File # 1 :", "File # 2 :" ... as if recalled: Enter takes each, and the
// command is the one typing them makes. Up goes on to the history, and
// Down comes back to them.
TEST(RunTransfer, TheNamesTheRunWasGivenAreOfferedAsIfRecalled) {
  Rig typed({kKermit});
  typed.Script({"fw.bin", "\"b c.txt\"", "", "n"});
  typed.Run(kSend);

  Rig given({kKermit});
  given.state.line_names = {"fw.bin", "\"b c.txt\""};
  given.dir.WriteFile("quaymark.hst", "Send\tKermit\told.txt\n");
  chmod(given.dir.PathOf("quaymark.hst").c_str(), 0600);
  given.fake.keys.Add(Enter());
  for (const std::string& key : {Up(), Down()}) given.fake.keys.Add(key);
  for (const char* line : {"", "", "", "n"}) given.fake.keys.TypeLine(line);
  given.Run(kSend);
  ASSERT_EQ(given.fake.shell.runs.size(), 1u);
  EXPECT_EQ(given.fake.shell.runs.back().command, typed.fake.shell.runs.back().command);

  // The names taken are now the newest of the history; the older ones lie
  // behind them.
  given.fake.keys.Add(Enter());
  given.fake.keys.Add(Up());
  given.fake.keys.Add(Up());
  for (const char* line : {"", "", "n"}) given.fake.keys.TypeLine(line);
  given.Run(kSend);
  EXPECT_EQ(given.fake.shell.runs.back().command, "kermit -s old.txt") << "Up reaches the history behind them";
}

// A history line planted with the picture of a line feed in a name is not
// recalled: Up offers the line before it, and the shell never gets a line
// feed.
TEST(RunTransfer, UpPassesOverANameHoldingAControlCodesPicture) {
  Rig rig({kKermit});
  rig.dir.WriteFile("quaymark.hst",
                    "Send\tKermit\tsafe.txt\n"
                    "Send\tKermit\tnotes\xe2\x97\x99touch /tmp/PWNED\n");
  chmod(rig.dir.PathOf("quaymark.hst").c_str(), 0600);
  rig.fake.keys.Add(Enter());
  rig.fake.keys.Add(Up());
  for (const char* line : {"", "", "n"}) rig.fake.keys.TypeLine(line);
  rig.Run(kSend);
  ASSERT_EQ(rig.fake.shell.runs.size(), 1u);
  EXPECT_EQ(rig.fake.shell.runs.back().command, "kermit -s safe.txt");
}

TEST(RunTransfer, UpFindsNothingForAnotherProtocolOrDirection) {
  Rig rig({kKermit, kZmodem});
  rig.Script({"a.txt", "", "n"});
  rig.Run(kSend);
  rig.fake.keys.Add(Down());
  rig.fake.keys.Add(Enter());
  rig.fake.keys.Add(Up());
  for (const char* line : {"", "n"}) rig.fake.keys.TypeLine(line);
  rig.Run(kSend);
  EXPECT_EQ(rig.fake.shell.runs.back().command, "sz -p2 -s2400  -q");
  EXPECT_EQ(rig.fake.speaker.sounds, (std::vector<std::string>{"shell", "beep", "shell"}));
}

// A second Tab shows the matches on the note row in the text colours; the
// row is blanked again once the names are done.
TEST(RunTransfer, ASecondTabShowsTheMatchesOnTheNoteRow) {
  const auto files = [](Rig& rig) {
    for (const char* name : {"report-2026.txt", "report-2027.txt", "report-2028-with-a-long-name.txt"})
      rig.fake.system.AddFile("/opt/kermit", name);
  };
  const std::string matches = "report-2026.txt  report-2027.txt  report-2028-with-a-long-name.txt";
  Rig waiting({kKermit});
  files(waiting);
  waiting.fake.keys.Add(Enter());
  waiting.fake.keys.Type("rep\t\t");
  waiting.RunUntilKeysRunOut(kSend);
  EXPECT_EQ(Trimmed(waiting.fake.screen, 23), matches);
  EXPECT_EQ(waiting.fake.screen.At(23, 1).attribute, kText);
  EXPECT_EQ(waiting.EntryField().substr(0, 22), " File # 1 : report-202");
  EXPECT_EQ(waiting.fake.speaker.sounds, std::vector<std::string>{}) << "no beep: the matches are shown";

  Rig done({kKermit});
  files(done);
  done.fake.keys.Add(Enter());
  done.fake.keys.TypeLine("rep\t\t6");
  for (const char* line : {"", "n"}) done.fake.keys.TypeLine(line);
  done.Run(kSend);
  EXPECT_EQ(done.shell.rows_at_run.at(0), "Command Line: kermit -s report-2026");
}

// A log and a history that are hard links to another file of the user (as
// another user may make them where fs.protected_hardlinks is 0) are
// neither cut nor added to.
TEST(RunTransfer, ALogOrHistoryOfMoreThanOneLinkIsLeftAlone) {
  Rig rig({kZmodem});
  const std::string notes(100'893, 'n');
  rig.dir.WriteFile("notes.txt", notes);
  for (const char* name : {"quaymark.log", "quaymark.hst"})
    std::filesystem::create_hard_link(rig.dir.PathOf("notes.txt"), rig.dir.PathOf(name));
  rig.Script({"a.txt", "", "n"});
  rig.Run(kSend);
  EXPECT_EQ(rig.dir.ReadFile("notes.txt"), notes);
  EXPECT_EQ(rig.result.note, "Send Zmodem: exit 0, 1.5 s; not logged.");
}

// A protocol table that another user planted, mode 0666, in a shared
// sticky directory is a file that may not be read: no template of it runs.
TEST(RunTransfer, APlantedProtocolTableMayNotBeReadAndNothingOfItRuns) {
  if (!RunningAsRoot()) GTEST_SKIP() << "only root may make files that other users own";
  Rig rig({ProtocolRecord::From("Zmodem", "", "touch PWNED %f", "touch PWNED")});
  ASSERT_EQ(::chmod(rig.dir.Path().c_str(), 01777), 0);
  const std::string table = rig.dir.PathOf("proto.cfg");
  ASSERT_EQ(::chmod(table.c_str(), 0666), 0);
  ASSERT_EQ(::chown(table.c_str(), 4321, 4321), 0);
  rig.Script({"a.txt", "", "n"});
  const int outcome = RunUnprivileged([&] {
    try {
      rig.Run(kSend);
    } catch (const Failure& failure) {
      return failure.Text() == "Permission denied" && rig.fake.shell.runs.empty() ? 0 : 1;
    }
    return 2;
  });
  EXPECT_EQ(outcome, 0) << "1: another failure or a command ran; 2: the planted table was used";
}

// The matches go from the note row as soon as the line changes otherwise:
// a key typed, Backspace, a name recalled, the next prompt.
TEST(RunTransfer, TheMatchesGoWhenTheLineChanges) {
  const std::string matches = "bar.bin  baz.bin";
  struct Case {
    const char* name;
    std::vector<std::string> keys;  // at "File # 1 :" after "b" Tab Tab
    std::string note;
  } cases[] = {
      {"Tab again", {"\t"}, matches},
      {"Left", {Left()}, matches},
      {"a key", {"a"}, ""},
      {"Backspace", {Backspace()}, ""},
      {"Backspace and another Tab", {Backspace(), "f", "i", "\t"}, ""},
      {"Up", {Up()}, ""},
      {"Enter", {Enter()}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig({kKermit});
    for (const char* name : {"bar.bin", "baz.bin", "file.bin"}) rig.fake.system.AddFile("/opt/kermit", name);
    rig.Script({"old.bin", "", "n"});
    rig.Run(kSend);
    rig.fake.keys.Add(Enter());
    rig.fake.keys.Type("b\t\t");
    for (const std::string& key : c.keys) rig.fake.keys.Add(key);
    rig.RunUntilKeysRunOut(kSend);
    EXPECT_EQ(Trimmed(rig.fake.screen, 23), c.note);
  }
}

// Names that the locale or the code page cannot write are not offered,
// but Tab says they are there, and how many, for a wildcard to reach them.
TEST(RunTransfer, TabTellsOfNamesThatCannotBeTyped) {
  struct Case {
    std::string keys, field, note;
    std::vector<std::string> sounds;
  } cases[] = {
      {"f\t\t", " File # 1 : f", "1 name here cannot be typed; a wildcard reaches it.", {"beep", "beep"}},
      {"\t", " File # 1 : plain.bin", "2 names here cannot be typed; a wildcard reaches them.", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Rig rig({kKermit});
    for (const char* name : {"plain.bin", "fw-\xe2\x82\xac.bin", "\xe5\x9b\xba\xe4\xbb\xb6-v2.bin"})
      rig.fake.system.AddFile("/opt/kermit", name);
    rig.fake.keys.Add(Enter());
    rig.fake.keys.Type(c.keys);
    rig.RunUntilKeysRunOut(kSend);
    EXPECT_EQ(rig.EntryField().substr(0, c.field.size() + 1), c.field + kShade);
    EXPECT_EQ(Trimmed(rig.fake.screen, 23), c.note);
    EXPECT_EQ(rig.fake.screen.At(23, 1).attribute, kText);
    EXPECT_EQ(rig.fake.speaker.sounds, c.sounds);
  }
}

}  // namespace
}  // namespace quaymark
