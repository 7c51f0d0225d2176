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
    for (const char* name : {"report-2026.txt", "report-2027.txt", "readme", "my file.txt", "it's.txt", ".hidden",
                             "a\"b", "caf\xc3\xa9.txt", "caf\xe9-latin1.txt", "~tilde", "one,two"}) {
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

  // The line completed with the cursor at its end, "|" marking the cursor
  // when it stands elsewhere; "beep" for none.
  std::string Complete(std::string text, std::size_t cursor = std::string::npos) {
    if (cursor == std::string::npos) cursor = text.size();
    const auto done = CompleteFileName(system_, "/xfer", {text, cursor});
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
      // One match whole; several to what they share; then a beep.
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
      // Names with blanks and shell characters go in double quotes.
      {"my", "\"my file.txt\""},
      {"it", "\"it's.txt\""},
      {"one", "\"one,two\""},
      {"~t", "\"~tilde\""},
      {"big", "\"big dir/"},
      {"\"big dir/in", "\"big dir/inner.txt\""},
      {"\"my f", "\"my file.txt\""},
      {"~/my", "\"/home/ann/my notes.txt\""},
      // Hidden names only for a word that asks for them; a name with a
      // double quote cannot be typed in one.
      {".h", ".hidden"},
      {"a", "beep"},
      // The second word of an unquoted line is completed on its own.
      {"a.txt rea", "a.txt readme"},
      {"a.txt my", "a.txt \"my file.txt\""},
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

TEST_F(FileCompletionTest, KeepsWhatFollowsTheCursor) {
  EXPECT_EQ(Complete("rea more", 3), "readme| more");
  EXPECT_EQ(Complete("\"my\"", 3), "\"my file.txt|\"") << "the quote is closed already";
}

TEST_F(FileCompletionTest, ADirectoryThatIsNotThereCompletesNothing) {
  system_.AddFile("/", "root-file");
  EXPECT_EQ(CompleteFileName(system_, "", {"ro", 2}), std::nullopt) << "not the root's names";
  EXPECT_EQ(CompleteFileName(system_, "", {"/ro", 3}), (LineEdit{"/root-file", 10}));
  system_.env.clear();
  EXPECT_EQ(Complete("~/no"), "beep");
}

}  // namespace
}  // namespace quaymark
