// The batch of a send from the words the shell made of the typed names.
#include "progress/typed_names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace quaymark {
namespace {

TEST(TypedNamesTest, BatchHoldsTheRegularFilesByRealPathWithTheirSizes) {
  const quaymark::testing::TempDir temp;
  const std::string dir = temp.MakeDir("send");
  temp.WriteFile("send/a.img", std::string(10, 'x'));
  temp.WriteFile("send/b.img", std::string(10, 'x'));
  temp.MakeDir("send/sub");
  temp.WriteFile("send/sub/d.img", "dd");
  std::filesystem::create_symlink("a.img", dir + "/link.img");
  const std::vector<DirEntry> words = {{.name = "b.img", .regular = true, .size = 10},
                                       {.name = "nothing.zip"},
                                       {.name = "sub", .directory = true},
                                       {.name = "link.img", .regular = true, .size = 10},
                                       {.name = "sub/d.img", .regular = true, .size = 2}};
  const std::vector<BatchFile> batch = BatchOfWords(words, dir);
  const std::string real = std::filesystem::canonical(dir).string();
  ASSERT_EQ(batch.size(), 3u);
  EXPECT_EQ(batch[0].path, real + "/b.img");
  EXPECT_EQ(batch[0].size, 10);
  EXPECT_EQ(batch[1].path, real + "/a.img");
  EXPECT_EQ(batch[2].path, real + "/sub/d.img");
  EXPECT_EQ(batch[2].size, 2);
}

}  // namespace
}  // namespace quaymark
