#include "support/temp_dir.h"

#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace quaymark::testing {

TempDir::TempDir() {
  // /tmp rather than TMPDIR: end-to-end tests store these paths in the
  // protocol table's 30-byte path field, so they must stay short.
  std::string pattern = "/tmp/quaymark-test-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "mkdtemp");
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::PathOf(std::string_view name) const {
  return name.empty() ? path_ : path_ + "/" + std::string(name);
}

std::string TempDir::MakeDir(std::string_view name) const {
  const std::string path = PathOf(name);
  std::filesystem::create_directories(path);
  return path;
}

void TempDir::WriteFile(std::string_view name, std::string_view bytes) const { WriteBytes(PathOf(name), bytes); }

std::optional<std::string> TempDir::ReadFile(std::string_view name) const { return ReadBytes(PathOf(name)); }

std::vector<std::string> TempDir::List(std::string_view name) const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(PathOf(name))) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<std::string> ReadBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, std::string_view bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  file.close();
  if (!file) throw std::runtime_error("cannot write " + path);
}

}  // namespace quaymark::testing
