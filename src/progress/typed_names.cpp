#include "progress/typed_names.h"

#include <glob.h>

#include <filesystem>
#include <system_error>

namespace quaymark {

namespace {

constexpr std::string_view kBlanks = " \t\n";
constexpr std::string_view kWildcards = "*?[";
constexpr std::string_view kGlobSpecial = "*?[]\\";
// What makes the shell run, read or join more than a list of words.
constexpr std::string_view kRefused = "$`|&;<>()";
constexpr std::string_view kQuotedInDouble = "\"\\\n$`";

// One word as it was typed: its text without quotes, and the same as a
// pattern for glob(3), where only wildcards typed bare keep their meaning.
struct Word {
  std::string text;
  std::string pattern;
  bool wild = false;
};

void AddQuoted(Word& word, char c) {
  word.text += c;
  if (kGlobSpecial.find(c) != std::string_view::npos) word.pattern += '\\';
  word.pattern += c;
}

// The words of `typed` with their quotes taken off; nothing for text the
// shell would do more with.
std::optional<std::vector<Word>> SplitWords(std::string_view typed) {
  std::vector<Word> words;
  std::optional<Word> word;
  for (std::size_t i = 0; i < typed.size(); ++i) {
    const char c = typed[i];
    if (kBlanks.find(c) != std::string_view::npos) {
      if (word) words.push_back(*word);
      word.reset();
      continue;
    }
    if (!word) {
      if (c == '~' || c == '#') return std::nullopt;
      word.emplace();
    }
    if (c == '\'') {
      const std::size_t end = typed.find('\'', i + 1);
      if (end == std::string_view::npos) return std::nullopt;
      for (const char quoted : typed.substr(i + 1, end - i - 1)) AddQuoted(*word, quoted);
      i = end;
    } else if (c == '"') {
      for (++i;; ++i) {
        if (i >= typed.size()) return std::nullopt;
        if (typed[i] == '"') break;
        if (typed[i] == '$' || typed[i] == '`') return std::nullopt;
        // Inside double quotes a backslash quotes only these, and takes a
        // line end away.
        if (typed[i] == '\\' && i + 1 < typed.size() && kQuotedInDouble.find(typed[i + 1]) != std::string_view::npos) {
          if (typed[++i] == '\n') continue;
        }
        AddQuoted(*word, typed[i]);
      }
    } else if (c == '\\') {
      if (++i >= typed.size()) return std::nullopt;
      if (typed[i] != '\n') AddQuoted(*word, typed[i]);
    } else if (kRefused.find(c) != std::string_view::npos) {
      return std::nullopt;
    } else {
      word->text += c;
      word->pattern += c;
      if (kWildcards.find(c) != std::string_view::npos) word->wild = true;
    }
  }
  if (word) words.push_back(*word);
  return words;
}

// `directory` with a "/" at its end, or nothing for the current one.
std::string DirectoryPart(const std::string& directory) {
  if (directory.empty() || directory.back() == '/') return directory;
  return directory + '/';
}

// The names `word` matches in `directory`, sorted as the shell sorts them;
// the word's own text when it matches none.
std::vector<std::string> Matches(const Word& word, const std::string& directory) {
  if (!word.wild) return {word.text};
  const std::string base = word.text.front() == '/' ? "" : DirectoryPart(directory);
  // The directory matches only itself, whatever it holds.
  std::string pattern;
  for (const char c : base) {
    if (kGlobSpecial.find(c) != std::string_view::npos) pattern += '\\';
    pattern += c;
  }
  pattern += word.pattern;
  glob_t found{};
  std::vector<std::string> names;
  if (glob(pattern.c_str(), 0, nullptr, &found) == 0) {
    for (std::size_t i = 0; i < found.gl_pathc; ++i)
      names.emplace_back(std::string(found.gl_pathv[i]).substr(base.size()));
  }
  globfree(&found);
  if (names.empty()) names.push_back(word.text);
  return names;
}

}  // namespace

std::optional<std::vector<std::string>> ExpandTypedNames(std::string_view typed, const std::string& directory) {
  const std::optional<std::vector<Word>> words = SplitWords(typed);
  if (!words) return std::nullopt;
  std::vector<std::string> expanded;
  for (const Word& word : *words) {
    for (std::string& name : Matches(word, directory)) expanded.push_back(std::move(name));
  }
  return expanded;
}

std::vector<BatchFile> BatchOfWords(const std::vector<std::string>& words, const std::string& directory) {
  std::vector<BatchFile> batch;
  for (const std::string& word : words) {
    std::error_code error;
    const std::filesystem::path path = std::filesystem::path(directory) / word;
    const std::filesystem::path real = std::filesystem::canonical(path, error);
    if (error || !std::filesystem::is_regular_file(real, error)) continue;
    const std::uintmax_t size = std::filesystem::file_size(real, error);
    if (error) continue;
    batch.push_back({real.string(), static_cast<std::int64_t>(size)});
  }
  return batch;
}

}  // namespace quaymark
