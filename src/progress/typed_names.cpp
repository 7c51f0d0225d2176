#include "progress/typed_names.h"

#include <filesystem>
#include <system_error>

namespace quaymark {

std::vector<BatchFile> BatchOfWords(const std::vector<DirEntry>& words, const std::string& directory) {
  std::vector<BatchFile> batch;
  for (const DirEntry& word : words) {
    if (!word.regular) continue;
    std::error_code error;
    const std::filesystem::path real = std::filesystem::canonical(std::filesystem::path(directory) / word.name, error);
    if (error) continue;
    batch.push_back({real.string(), static_cast<std::int64_t>(word.size)});
  }
  return batch;
}

}  // namespace quaymark
