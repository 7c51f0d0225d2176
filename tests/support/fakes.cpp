#include "support/fakes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "console/cp437.h"

namespace quaymark::testing {

std::string Up() { return ExtendedKey(scan::kUp); }
std::string Down() { return ExtendedKey(scan::kDown); }
std::string Left() { return ExtendedKey(scan::kLeft); }
std::string Right() { return ExtendedKey(scan::kRight); }
std::string Home() { return ExtendedKey(scan::kHome); }
std::string End() { return ExtendedKey(scan::kEnd); }
std::string Del() { return ExtendedKey(scan::kDelete); }
std::string F1() { return ExtendedKey(scan::kF1); }

void ScriptedKeyboard::Type(const std::string& text) {
  for (char ch : text) keys_.push_back(std::string(1, ch));
}

std::string ScriptedKeyboard::ReadKey() {
  if (keys_.empty()) throw KeysExhausted();
  std::string key = keys_.front();
  keys_.pop_front();
  return key;
}

bool ScriptedKeyboard::WaitForKey(std::chrono::milliseconds limit) {
  waits.push_back(limit);
  return !keys_.empty();
}

void RecordingSpeaker::Tone(double hertz, double ticks) {
  std::ostringstream text;
  text << "tone " << hertz << " " << ticks;
  sounds.push_back(text.str());
}

std::string FakeSystem::GetEnv(const std::string& name) {
  auto it = env.find(name);
  return it == env.end() ? std::string() : it->second;
}

bool FakeSystem::ChangeDir(const std::string& path) {
  changes.push_back(path);
  if (missing.count(path)) return false;
  cwd = path;
  return true;
}

std::optional<std::vector<DirEntry>> FakeSystem::ListDir(const std::string& path, const DirFilter& filter) {
  auto it = dirs.find(path);
  if (it == dirs.end()) return std::nullopt;
  std::vector<DirEntry> kept;
  for (const DirEntry& entry : it->second) {
    if (filter.name && !filter.name(entry.name)) continue;
    looked_up.push_back(entry.name);
    if (filter.keep && !filter.keep(entry)) continue;
    kept.push_back(entry);
  }
  return kept;
}

std::optional<std::vector<DirEntry>> FakeSystem::ExpandWords(const std::string& words) {
  expanded.push_back(words);
  std::vector<std::string> split;
  if (const auto it = expansions.find(words); it != expansions.end()) {
    if (!it->second) return std::nullopt;
    split = *it->second;
  } else {
    std::size_t at = 0;
    while ((at = words.find_first_not_of(' ', at)) != std::string::npos) {
      const std::size_t end = std::min(words.find(' ', at), words.size());
      split.push_back(words.substr(at, end - at));
      at = end;
    }
  }
  std::vector<DirEntry> entries;
  for (const std::string& word : split) {
    const std::string path = word.starts_with('/') ? word : cwd.value_or("") + "/" + word;
    const std::size_t slash = path.rfind('/');
    DirEntry entry{.name = word};
    if (const auto dir = dirs.find(slash == 0 ? "/" : path.substr(0, slash)); dir != dirs.end()) {
      for (const DirEntry& file : dir->second) {
        if (file.name != path.substr(slash + 1)) continue;
        entry.regular = file.regular;
        entry.directory = file.directory;
        entry.size = file.size;
      }
    }
    entries.push_back(entry);
  }
  return entries;
}

Moment FakeSystem::Now() {
  const Moment moment = now;
  now.wall += tick;
  now.steady += tick;
  return moment;
}

std::int64_t FakeSystem::FileTimeNow() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(now.wall.time_since_epoch()).count();
}

namespace {

void PutEntry(std::vector<DirEntry>& entries, DirEntry entry) {
  std::erase_if(entries, [&](const DirEntry& old) { return old.name == entry.name; });
  entries.push_back(std::move(entry));
}

}  // namespace

void FakeSystem::AddFile(const std::string& directory, const std::string& name, std::uint64_t size,
                         std::optional<std::int64_t> changed_ns) {
  PutEntry(dirs[directory],
           {.name = name, .regular = true, .size = size, .changed_ns = changed_ns.value_or(FileTimeNow())});
}

void FakeSystem::AddDir(const std::string& directory, const std::string& name) {
  PutEntry(dirs[directory], {.name = name, .directory = true});
}

int FakeShell::Run(const std::string& command, const AtEnd& at_end) {
  runs.push_back({command, system_.cwd.value_or("")});
  if (at_end) {
    if (std::string notice = at_end(status); !notice.empty()) notices.push_back(std::move(notice));
  }
  return status;
}

std::optional<int> FakeShell::RunWatched(const std::string& command, const Watch& watch) {
  if (!watched) return std::nullopt;
  runs.push_back({command, system_.cwd.value_or("")});
  ++watched_runs;
  watched(watch);
  if (watch.ended) watch.ended(status);
  return status;
}

std::string RowGlyphs(const Screen& screen, int row) { return Cp437ToUtf8(screen.RowText(row)); }

std::string DumpGlyphs(const Screen& screen) {
  std::string out;
  for (int row = 1; row <= Screen::kRows; ++row) out += RowGlyphs(screen, row) + "\n";
  return out;
}

std::string DumpColours(const Screen& screen) {
  static const char kForeground[] = "0123456789abcdefghijklmnopqrstuv";
  std::string out;
  for (int row = 1; row <= Screen::kRows; ++row) {
    for (int column = 1; column <= Screen::kColumns; ++column) {
      const std::uint8_t attribute = screen.At(row, column).attribute;
      out.push_back(kForeground[(attribute & 0x0F) | ((attribute & 0x80) ? 16 : 0)]);
      out.push_back(static_cast<char>('0' + ((attribute >> 4) & 7)));
    }
    out.push_back('\n');
  }
  return out;
}

void ExpectGolden(const std::string& relative_path, const std::string& actual) {
  const std::string path = std::string(QUAYMARK_TESTS_DIR) + "/" + relative_path;
  if (std::getenv("QUAYMARK_UPDATE_GOLDEN")) {
    std::ofstream(path, std::ios::binary) << actual;
    return;
  }
  std::ifstream file(path, std::ios::binary);
  ASSERT_TRUE(file) << "no golden file " << path << " (set QUAYMARK_UPDATE_GOLDEN=1 to write it)";
  std::stringstream expected;
  expected << file.rdbuf();
  EXPECT_EQ(expected.str(), actual) << "differs from " << path;
}

}  // namespace quaymark::testing
