// The names as typed, made into words as /bin/sh would and matched in the
// protocol's directory: each case is checked against what the shell itself
// passes, and text only running something could expand gives no words and
// runs nothing.
#include "progress/typed_names.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace quaymark {
namespace {

using quaymark::testing::TempDir;

// The words /bin/sh makes of `typed` in `directory`, one a line, from a
// script written at `script`.
std::vector<std::string> ShellWords(const std::string& typed, const std::string& directory, const std::string& script) {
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

class TypedNamesTest : public ::testing::Test {
 protected:
  TypedNamesTest() : dir_(temp_.MakeDir("send")) {
    for (const char* name : {"a.img", "b.img", "my file.bin", "c.txt", ".hidden.img", "star*.bin", "starry.bin"}) {
      temp_.WriteFile(std::string("send/") + name, std::string(10, 'x'));
    }
    temp_.MakeDir("send/sub");
    temp_.WriteFile("send/sub/d.img", "dd");
  }
  TempDir temp_;
  std::string dir_;
};

TEST_F(TypedNamesTest, WordsAreTheShellsOwn) {
  const std::vector<std::string> cases = {
      "*.img",                // a wildcard, sorted, no hidden file
      "'my file.bin'",        // quoted blanks
      "my\\ file.bin c.txt",  // a backslash
      "\"my file.bin\"  a.img\tc.txt",
      "nothing*.zip",       // matches nothing: stays as typed
      "'*.img'",            // a quoted wildcard is a name
      "star\\*.bin",        //
      "\"star*\".bin",      //
      "'star*'*.bin",       // a quoted wildcard beside a bare one
      "sub/*.img ?.img",    //
      "[ab].img",           //
      "a\"b c\"d",          // quotes inside a word
      "\"back\\\\slash\"",  //
      "",                   //
  };
  for (const std::string& typed : cases) {
    SCOPED_TRACE(typed);
    const auto words = ExpandTypedNames(typed, dir_);
    ASSERT_TRUE(words);
    EXPECT_EQ(*words, ShellWords(typed, dir_, temp_.PathOf("words.sh")));
  }
  EXPECT_EQ(*ExpandTypedNames("*.img", dir_), (std::vector<std::string>{"a.img", "b.img"}));
  EXPECT_EQ(*ExpandTypedNames("'my file.bin'", dir_), (std::vector<std::string>{"my file.bin"}));
  EXPECT_EQ(*ExpandTypedNames("'star*'*", dir_), (std::vector<std::string>{"star*.bin"}));
  EXPECT_EQ(*ExpandTypedNames("nothing*.zip", dir_), (std::vector<std::string>{"nothing*.zip"}));
}

TEST_F(TypedNamesTest, DirectoryWithWildcardsInItsNameMatchesOnlyItself) {
  const std::string odd = temp_.MakeDir("d[1]*");
  temp_.WriteFile("d[1]*/x.img", "x");
  temp_.MakeDir("d1x");
  temp_.WriteFile("d1x/y.img", "y");
  EXPECT_EQ(*ExpandTypedNames("*.img", odd), (std::vector<std::string>{"x.img"}));
}

TEST_F(TypedNamesTest, TextOnlyTheShellCanExpandGivesNoWordsAndRunsNothing) {
  const std::string ran = temp_.PathOf("ran");
  for (const std::string& typed : std::vector<std::string>{
           "$(touch " + ran + ")",
           "a.img `touch " + ran + "`",
           "\"$(touch " + ran + ")\"",
           "$HOME/a.img",
           "~/a.img",
           "a.img; touch " + ran,
           "a.img && touch " + ran,
           "a.img > " + ran,
           "'unclosed",
       }) {
    SCOPED_TRACE(typed);
    EXPECT_FALSE(ExpandTypedNames(typed, dir_));
  }
  EXPECT_FALSE(std::filesystem::exists(ran));
  // Quoted, they are names.
  EXPECT_EQ(*ExpandTypedNames("'$(x)' \\$HOME \"\\$y\"", dir_), (std::vector<std::string>{"$(x)", "$HOME", "$y"}));
}

TEST_F(TypedNamesTest, BatchHoldsTheRegularFilesByRealPathWithTheirSizes) {
  std::filesystem::create_symlink("a.img", dir_ + "/link.img");
  const std::vector<BatchFile> batch = BatchOfWords({"b.img", "nothing.zip", "sub", "link.img", "sub/d.img"}, dir_);
  const std::string real = std::filesystem::canonical(dir_).string();
  ASSERT_EQ(batch.size(), 3u);
  EXPECT_EQ(batch[0].path, real + "/b.img");
  EXPECT_EQ(batch[0].size, 10);
  EXPECT_EQ(batch[1].path, real + "/a.img");
  EXPECT_EQ(batch[2].path, real + "/sub/d.img");
  EXPECT_EQ(batch[2].size, 2);
}

}  // namespace
}  // namespace quaymark
