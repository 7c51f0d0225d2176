// Arbitrary bytes as a typed line, a cursor and the names of a directory
// for Tab at the File # prompt: the word before the cursor is read in any
// quoting, and what Tab makes of the line only adds to it, keeps what
// stands after the cursor, puts the cursor just before that, and shows no
// more names than there are matches or one row holds.
//
// The input: a byte for the cursor, a byte for the locale, then the line
// (code page 437) up to the first NUL, then the directory's names (the
// system's bytes) separated by NULs, a name ending in "/" a directory.
#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/system.h"
#include "fuzz_target.h"
#include "transfer/file_completion.h"

namespace quaymark::fuzz {

namespace {

class ListingSystem : public System {
 public:
  ListingSystem(std::string codeset, std::vector<std::string> names)
      : codeset_(std::move(codeset)), names_(std::move(names)) {}
  std::string GetEnv(const std::string& name) override { return name == "HOME" ? "/home/u" : ""; }
  std::string Today() override { return "01-04-2027"; }
  std::optional<std::string> CurrentDir() override { return "/work"; }
  bool ChangeDir(const std::string&) override { return true; }
  std::string LocaleCodeset() override { return codeset_; }
  std::optional<std::vector<DirEntry>> ListDir(const std::string&, const DirFilter& filter) override {
    std::vector<DirEntry> kept;
    for (std::string name : names_) {
      DirEntry entry;
      entry.directory = name.size() > 1 && name.ends_with('/');
      if (entry.directory) name.pop_back();
      if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) continue;
      entry.regular = !entry.directory;
      entry.name = name;
      if (filter.name && !filter.name(name)) continue;
      if (!filter.keep || filter.keep(entry)) kept.push_back(entry);
    }
    return kept;
  }
  // Tab never expands words; only a finished send does.
  std::optional<std::vector<DirEntry>> ExpandWords(const std::string&) override { return std::nullopt; }
  Moment Now() override { return {}; }
  std::int64_t FileTimeNow() override { return 0; }

 private:
  std::string codeset_;
  std::vector<std::string> names_;
};

}  // namespace

void TestOneInput(std::string_view bytes) {
  if (bytes.size() < 2) return;
  const auto cursor_byte = static_cast<unsigned char>(bytes[0]);
  constexpr const char* kCodesets[] = {"UTF-8", "ISO-8859-1", "ANSI_X3.4-1968", "BIG5"};
  const std::string codeset = kCodesets[static_cast<unsigned char>(bytes[1]) % 4];
  bytes.remove_prefix(2);
  const std::size_t end = std::min(bytes.find('\0'), bytes.size());
  LineEdit line{std::string(bytes.substr(0, end)), 0};
  line.cursor = cursor_byte % (line.text.size() + 1);
  std::vector<std::string> names;
  for (std::size_t at = end + 1; at < bytes.size();) {
    const std::size_t next = std::min(bytes.find('\0', at), bytes.size());
    names.emplace_back(bytes.substr(at, next - at));
    at = next + 1;
  }
  ListingSystem system(codeset, names);

  const FileCompletion found = CompleteFileName(system, "/work", line);
  QUAYMARK_PROPERTY(found.first.size() <= found.matches);
  QUAYMARK_PROPERTY(found.matches <= names.size());
  QUAYMARK_PROPERTY(found.first.size() <= 26);
  if (found.completed) {
    const LineEdit& done = *found.completed;
    QUAYMARK_PROPERTY(done.cursor <= done.text.size());
    QUAYMARK_PROPERTY(done.text.size() >= line.text.size());
    QUAYMARK_PROPERTY(done.text.ends_with(line.text.substr(line.cursor)));
    QUAYMARK_PROPERTY(done.text.size() - done.cursor == line.text.size() - line.cursor);
  }
}

}  // namespace quaymark::fuzz
