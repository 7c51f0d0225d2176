// The names as typed, made into words as /bin/sh would and matched in the
// current directory (the protocol's, when a transfer runs): each case is
// checked against what the shell itself passes, and text only running
// something could expand gives no words and runs nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "terminal/posix_system.h"

namespace quaymark {
namespace {

using quaymark::testing::TempDir;

// The words /bin/sh makes of `typed` in `directory`, one a line, from a
// script written at `script`.
std::vector<std::string> WordsOfSh(const std::string& typed, const std::string& directory, const std::string& script) {
  quaymark::testing::WriteBytes(script,
                                "cd '" + directory + "' && for w in " + typed + "; do printf '%s\\n' \"$w\"; done\n");
  std::vector<std::string> words;
  FILE* out = popen(("/bin/sh '" + script + "'").c_str(), "r");
  if (!out) return words;
  std::string line;
  for (int c; (c = std::fgetc(out)) != EOF;) {
    if (c == '\n') {
      words.push_back(line);
      line.clear();
    } else {
      line += static_cast<char>(c);
    }
  }
  pclose(out);
  return words;
}

class ExpandWordsTest : public ::testing::Test {
 protected:
  ExpandWordsTest() : dir_(temp_.MakeDir("send")), start_(std::filesystem::current_path()) {
    for (const char* name : {"a.img", "b.img", "my file.bin", "c.txt", ".hidden.img", "star*.bin", "starry.bin"}) {
      temp_.WriteFile(std::string("send/") + name, std::string(10, 'x'));
    }
    temp_.MakeDir("send/sub");
    temp_.WriteFile("send/sub/d.img", "dd");
    std::filesystem::current_path(dir_);
  }
  ~ExpandWordsTest() override { std::filesystem::current_path(start_); }

  // The names of the words `typed` gives, or nothing.
  std::optional<std::vector<std::string>> Names(const std::string& typed) {
    const auto entries = system_.ExpandWords(typed);
    if (!entries) return std::nullopt;
    std::vector<std::string> names;
    for (const DirEntry& entry : *entries) names.push_back(entry.name);
    return names;
  }

  TempDir temp_;
  std::string dir_;
  std::filesystem::path start_;
  PosixSystem system_;
};

TEST_F(ExpandWordsTest, WordsAreTheShellsOwn) {
  setenv("QUAYMARK_TEST_WORDS", " c.txt  [ab].img ", 1);
  unsetenv("QUAYMARK_TEST_UNSET");
  const std::vector<std::string> cases = {
      "*.img",                // a wildcard, sorted, no hidden file
      "'my file.bin'",        // quoted blanks
      "my\\ file.bin c.txt",  // a backslash
      "\"my file.bin\"  a.img\tc.txt",
      "nothing*.zip",                                         // matches nothing: stays as typed
      "'*.img'",                                              // a quoted wildcard is a name
      "star\\*.bin",                                          //
      "\"star*\".bin",                                        //
      "'star*'*.bin",                                         // a quoted wildcard beside a bare one
      "sub/*.img ?.img",                                      //
      "[ab].img",                                             //
      "a\"b c\"d",                                            // quotes inside a word
      "\"back\\\\slash\"",                                    //
      "$HOME/a.img",                                          // the environment the command inherits
      "~/a.img ~",                                            //
      "$QUAYMARK_TEST_WORDS",                                 // split at blanks, then matched
      "\"$QUAYMARK_TEST_WORDS\"",                             // quoted: one word, no match
      "${QUAYMARK_TEST_WORDS}x a.img",                        //
      "$QUAYMARK_TEST_UNSET a.img \"$QUAYMARK_TEST_UNSET\"",  // unset: no word, or an empty one
      "",                                                     //
  };
  for (const std::string& typed : cases) {
    SCOPED_TRACE(typed);
    const auto words = Names(typed);
    ASSERT_TRUE(words);
    EXPECT_EQ(*words, WordsOfSh(typed, dir_, temp_.PathOf("words.sh")));
  }
  EXPECT_EQ(*Names("*.img"), (std::vector<std::string>{"a.img", "b.img"}));
  EXPECT_EQ(*Names("'my file.bin'"), (std::vector<std::string>{"my file.bin"}));
  EXPECT_EQ(*Names("'star*'*"), (std::vector<std::string>{"star*.bin"}));
  EXPECT_EQ(*Names("nothing*.zip"), (std::vector<std::string>{"nothing*.zip"}));
}

TEST_F(ExpandWordsTest, DirectoryWithWildcardsInItsNameMatchesOnlyItself) {
  const std::string odd = temp_.MakeDir("d[1]*");
  temp_.WriteFile("d[1]*/x.img", "x");
  temp_.MakeDir("d1x");
  temp_.WriteFile("d1x/y.img", "y");
  std::filesystem::current_path(odd);
  EXPECT_EQ(*Names("*.img"), (std::vector<std::string>{"x.img"}));
}

TEST_F(ExpandWordsTest, TextOnlyTheShellCanExpandGivesNoWordsAndRunsNothing) {
  const std::string ran = temp_.PathOf("ran");
  for (const std::string& typed : std::vector<std::string>{
           "$(touch " + ran + ")",
           "a.img `touch " + ran + "`",
           "\"$(touch " + ran + ")\"",
           "a.img; touch " + ran,
           "a.img && touch " + ran,
           "a.img > " + ran,
           "'unclosed",
           "a.img #comment",
           "$1 $$ ${QUAYMARK_TEST_UNSET-a.img}",
           "~root",
       }) {
    SCOPED_TRACE(typed);
    EXPECT_FALSE(system_.ExpandWords(typed));
  }
  EXPECT_FALSE(std::filesystem::exists(ran));
  // Quoted, they are names.
  EXPECT_EQ(*Names("'$(x)' \\$HOME \"\\$y\""), (std::vector<std::string>{"$(x)", "$HOME", "$y"}));
}

}  // namespace
}  // namespace quaymark
