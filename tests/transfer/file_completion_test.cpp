// Tab at the File # prompt, on a fake directory tree.
#include "transfer/file_completion.h"

#include <gtest/gtest.h>

#include "support/fakes.h"

namespace quaymark {
namespace {

using testing::FakeSystem;

class FileCompletionTest : public ::testing::Test {
 protected:
  FileCompletionTest() {
    system_.env["HOME"] = "/home/ann";
    for (const char* name :
         {"report-2026.txt", "report-2027.txt", "readme", "my file.txt", "my notes.txt", "numbers.txt", "it's.txt",
          ".hidden", "a\"b", "caf\xc3\xa9.txt", "caf\xe9-latin1.txt", "~tilde", "one,two", "cost $5.txt"}) {
      system_.AddFile("/xfer", name);
    }
    system_.AddDir("/xfer", "outbox");
    system_.AddDir("/xfer", "big dir");
    system_.AddFile("/xfer/outbox", "sent.bin");
    system_.AddFile("/xfer/big dir", "inner.txt");
    system_.AddFile("/home/ann", "notes.txt");
    system_.AddFile("/home/ann", "my notes.txt");
    system_.AddDir("/", "etc");
    system_.AddFile("/etc", "passwd");
  }

  FileCompletion Found(std::string text, std::size_t cursor = std::string::npos) {
    if (cursor == std::string::npos) cursor = text.size();
    return CompleteFileName(system_, "/xfer", {text, cursor});
  }

  // The line completed with the cursor at its end, "|" marking the cursor
  // when it stands elsewhere; "beep" for none.
  std::string Complete(std::string text, std::size_t cursor = std::string::npos) {
    const auto done = Found(text, cursor).completed;
    if (!done) return "beep";
    std::string shown = done->text;
    if (done->cursor != shown.size()) shown.insert(done->cursor, "|");
    return shown;
  }

  FakeSystem system_;
};

TEST_F(FileCompletionTest, CompletesLikeAShell) {
  struct Case {
    std::string typed, completed;
  } cases[] = {
      // One match whole; several to what they share; then nothing more.
      {"rea", "readme"},
      {"rep", "report-202"},
      {"report-202", "beep"},
      {"x", "beep"},
      {"", "beep"},
      // A directory gets its "/", and the names in it come next.
      {"out", "outbox/"},
      {"outbox/s", "outbox/sent.bin"},
      {"/et", "/etc/"},
      {"/etc/pa", "/etc/passwd"},
      {"~/no", "~/notes.txt"},
      {"nosuchdir/a", "beep"},
      // Hidden names only for a word that asks for them; a name with a
      // double quote cannot be typed in one.
      {".h", ".hidden"},
      {"a", "beep"},
      // The second word of an unquoted line is completed on its own.
      {"a.txt rea", "a.txt readme"},
  };
  for (const Case& c : cases) EXPECT_EQ(Complete(c.typed), c.completed) << c.typed;
}

// A name with blanks or shell characters goes in quotes: the double quotes
// that make the whole line one literal name when it is the line's first
// word, else the shell's single quotes.
TEST_F(FileCompletionTest, QuotesANameThatTheShellWouldNotKeep) {
  struct Case {
    std::string typed, completed;
  } cases[] = {
      {"my", "\"my "},
      // Unquoted, a blank splits two words.
      {"my f", "beep"},
      {"it", "\"it's.txt\""},
      {"one", "\"one,two\""},
      {"~t", "\"~tilde\""},
      {"cost", "\"cost $5.txt\""},
      {"big", "\"big dir/"},
      {"\"big dir/in", "\"big dir/inner.txt\""},
      {"\"my f", "\"my file.txt\""},
      {"~/my", "\"/home/ann/my notes.txt\""},
      {"a.txt my", "a.txt 'my "},
      {"a.txt it", "a.txt 'it'\\''s.txt'"},
      {"a.txt cost", "a.txt 'cost $5.txt'"},
      {"a.txt ~/my", "a.txt ~/'my notes.txt'"},
      // Past the line's first word an unquoted comma ends the item: no quote
      // keeps it there.
      {"a.txt one", "beep"},
  };
  for (const Case& c : cases) EXPECT_EQ(Complete(c.typed), c.completed) << c.typed;
}

// The word is matched as the shell will read it, and completed in the way
// it was begun.
TEST_F(FileCompletionTest, ReadsTheBeginningAsTheShellWill) {
  struct Case {
    std::string typed, completed;
  } cases[] = {
      {"my\\ n", "my\\ notes.txt"},
      {"my\\ f", "my\\ file.txt"},
      {"a.txt my\\ n", "a.txt my\\ notes.txt"},
      {"cost\\ ", "cost\\ \\$5.txt"},
      {"'my n", "'my notes.txt'"},
      {"a.txt 'it", "a.txt 'it'\\''s.txt'"},
      {"a.txt \"my n", "a.txt \"my notes.txt\""},
      {"a.txt \"cost", "a.txt \"cost \\$5.txt\""},
      {"m\"y n\"", "m\"y n\"otes.txt"},
      {"\\.hid", "\\.hidden"},
      // A backslash waits for the character it takes.
      {"my\\", "beep"},
      {"\"my\" x", "beep"},
  };
  for (const Case& c : cases) EXPECT_EQ(Complete(c.typed), c.completed) << c.typed;
}

TEST_F(FileCompletionTest, OnlyNamesThatAreTextOfTheLocaleAndTheCodePage) {
  // In UTF-8 the Latin-1 name is no text; in ISO 8859-1 the UTF-8 one reads
  // as two other letters.
  EXPECT_EQ(Complete("caf"), "caf\x82.txt");
  system_.codeset = "ISO-8859-1";
  EXPECT_EQ(Complete("caf\x82"), "caf\x82-latin1.txt");
  system_.codeset = "ANSI_X3.4-1968";
  EXPECT_EQ(Complete("caf"), "beep");
}

// In BIG5 "ε" is A3 60, and the 60 is a backtick: unquoted, or in the
// shell's double quotes, /bin/sh would run what follows it. Such a name
// goes only where all its bytes stay literal.
TEST_F(FileCompletionTest, ANameWhoseEncodingHoldsAShellByteIsQuotedOrNotOffered) {
  system_.codeset = "BIG5";
  system_.AddFile("/big5", "\xA3\x60x.txt");
  const auto complete = [&](const std::string& typed) {
    const auto done = CompleteFileName(system_, "/big5", {typed, typed.size()}).completed;
    return done ? done->text : "beep";
  };
  EXPECT_EQ(complete("\xEE"), "\"\xEEx.txt\"");
  EXPECT_EQ(complete("\"\xEE"), "\"\xEEx.txt\"");
  EXPECT_EQ(complete("a.txt \xEE"), "a.txt '\xEEx.txt'");
  EXPECT_EQ(complete("a.txt '\xEE"), "a.txt '\xEEx.txt'");
  EXPECT_EQ(complete("a.txt \"\xEE"), "beep");
  EXPECT_EQ(complete("a\\ b \xEE"), "a\\ b '\xEEx.txt'");
  EXPECT_EQ(complete("a\\ \xEE"), "beep");
}

TEST_F(FileCompletionTest, KeepsWhatFollowsTheCursor) {
  EXPECT_EQ(Complete("rea more", 3), "readme| more");
  EXPECT_EQ(Complete("\"my f\"", 5), "\"my file.txt|\"") << "the quote is closed already";
}

TEST_F(FileCompletionTest, ADirectoryThatIsNotThereCompletesNothing) {
  system_.AddFile("/", "root-file");
  EXPECT_EQ(CompleteFileName(system_, "", {"ro", 2}).completed, std::nullopt) << "not the root's names";
  EXPECT_EQ(CompleteFileName(system_, "", {"/ro", 3}).completed, (LineEdit{"/root-file", 10}));
  system_.env.clear();
  EXPECT_EQ(Complete("~/no"), "beep");
}

// What a second Tab shows: how many match and the first of them in order,
// a directory with its "/"; only the names that match are looked up.
TEST_F(FileCompletionTest, TellsTheMatchesAndLooksUpOnlyThem) {
  system_.looked_up.clear();
  const FileCompletion found = Found("re");
  EXPECT_EQ(found.matches, 3u);
  EXPECT_EQ(found.first, (std::vector<std::string>{"readme", "report-2026.txt", "report-2027.txt"}));
  std::sort(system_.looked_up.begin(), system_.looked_up.end());
  EXPECT_EQ(system_.looked_up, (std::vector<std::string>{"readme", "report-2026.txt", "report-2027.txt"}));

  EXPECT_EQ(Found("o").first, (std::vector<std::string>{"one,two", "outbox/"}));
  EXPECT_EQ(Found("x").matches, 0u);

  FakeSystem many;
  for (int i = 0; i < 1000; ++i) many.AddFile("/d", "f" + std::to_string(1000 + (i * 7919) % 1000));
  const FileCompletion all = CompleteFileName(many, "/d", {"f", 1});
  EXPECT_EQ(all.matches, 1000u);
  ASSERT_FALSE(all.first.empty());
  EXPECT_LE(all.first.size(), 26u) << "no more than a row shows";
  EXPECT_EQ(all.first.front(), "f1000");
  EXPECT_EQ(all.first.back(), "f" + std::to_string(999 + all.first.size()));
  EXPECT_EQ(all.completed, (LineEdit{"f1", 2}));
}

// A name the locale or the code page cannot write cannot be typed: Tab
// counts those that begin as the word does, to tell of them.
TEST_F(FileCompletionTest, CountsTheNamesThatCannotBeTyped) {
  FakeSystem system;
  for (const char* name : {"plain.bin", "fw-\xe2\x82\xac.bin", "\xe5\x9b\xba\xe4\xbb\xb6-v2.bin", "fw\xff.bin"})
    system.AddFile("/d", name);
  const auto found = [&](const std::string& typed) { return CompleteFileName(system, "/d", {typed, typed.size()}); };
  EXPECT_EQ(found("f").untypable, 2u);
  EXPECT_EQ(found("f").matches, 0u);
  EXPECT_EQ(found("f").completed, std::nullopt);
  EXPECT_EQ(found("").untypable, 3u);
  EXPECT_EQ(found("").completed, (LineEdit{"plain.bin", 9}));
  EXPECT_EQ(found("p").untypable, 0u);
}

// The note row after Tab: the matches only after a second Tab that added
// nothing; names that cannot be typed after any Tab, with the matches when
// both are to be told.
TEST(TabNote, TellsTheMatchesAndTheNamesThatCannotBeTyped) {
  const std::string two = "2 names here cannot be typed; a wildcard reaches them.";
  struct Case {
    std::uint64_t matches, untypable;
    bool completed, again;
    std::string note;
  } cases[] = {
      {2, 0, false, false, ""}, {2, 0, false, true, "aaaa  bbbb"},
      {1, 0, true, true, ""},   {0, 2, false, false, two},
      {0, 2, false, true, two}, {0, 1, false, true, "1 name here cannot be typed; a wildcard reaches it."},
      {1, 2, true, false, two}, {2, 2, false, true, "aaaa  bbbb  " + two},
  };
  for (const Case& c : cases) {
    FileCompletion found;
    found.matches = c.matches;
    found.untypable = c.untypable;
    if (c.matches == 2) found.first = {"aaaa", "bbbb"};
    if (c.completed) found.completed = LineEdit{"aaaa", 4};
    EXPECT_EQ(TabNote(found, c.again, 78), c.note) << c.matches << " " << c.untypable << " " << c.again;
  }
  FileCompletion crowded;
  crowded.matches = 30;
  crowded.untypable = 2;
  for (int i = 0; i < 26; ++i) crowded.first.push_back("name-" + std::to_string(i));
  const std::string note = TabNote(crowded, true, 78);
  EXPECT_LE(note.size(), 78u) << note;
  EXPECT_TRUE(note.ends_with("more  " + two)) << note;
}

TEST(CandidatesLine, ShowsAsManyAsFitThenHowManyMore) {
  struct Case {
    std::vector<std::string> first;
    std::uint64_t matches;
    std::size_t width;
    std::string line;
  } cases[] = {
      {{"readme", "report.txt"}, 2, 78, "readme  report.txt"},
      {{"aaaa", "bbbb", "cccc"}, 3, 16, "aaaa  bbbb  cccc"},
      {{"aaaa", "bbbb", "cccc"}, 3, 15, "aaaa  +2 more"},
      {{"aaaa", "bbbb", "cccc"}, 5, 24, "aaaa  bbbb  +3 more"},
      {{"aaaa", "bbbb", "cccc"}, 5, 25, "aaaa  bbbb  cccc  +2 more"},
      {{"aaaa", "bbbb"}, 1000, 22, "aaaa  bbbb  +998 more"},
      {{std::string(90, 'x')}, 2, 78, std::string(90, 'x') + "  +1 more"},
  };
  for (const Case& c : cases) {
    FileCompletion found;
    found.first = c.first;
    found.matches = c.matches;
    EXPECT_EQ(CandidatesLine(found, c.width), c.line);
  }
}

}  // namespace
}  // namespace quaymark
