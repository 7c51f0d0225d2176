#include "terminal/shell_words.h"

#include <glob.h>

#include <cctype>
#include <cstdlib>

namespace quaymark {

namespace {

// The blanks the shell splits at: its IFS, which it does not take from the
// environment.
constexpr std::string_view kBlanks = " \t\n";
constexpr std::string_view kWildcards = "*?[";
constexpr std::string_view kGlobSpecial = "*?[]\\";
// What makes the shell run or join more than a list of words.
constexpr std::string_view kRefused = "`|&;<>()";
constexpr std::string_view kQuotedInDouble = "\"\\\n$`";

// One word as it is being made: its text without quotes, and the same as a
// pattern for glob(3), where only wildcards that came bare keep their
// meaning.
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

void AddBare(Word& word, char c) {
  word.text += c;
  word.pattern += c;
  if (kWildcards.find(c) != std::string_view::npos) word.wild = true;
}

bool NameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_'; }
bool NamePart(char c) { return NameStart(c) || std::isdigit(static_cast<unsigned char>(c)) != 0; }

// The variable named at `typed[i]`, just after a "$": "NAME" or "{NAME}",
// with `i` moved to its last character; nothing for any other form.
std::optional<std::string> VariableName(std::string_view typed, std::size_t& i) {
  const bool braced = i < typed.size() && typed[i] == '{';
  std::size_t end = braced ? i + 1 : i;
  if (end >= typed.size() || !NameStart(typed[end])) return std::nullopt;
  while (end < typed.size() && NamePart(typed[end])) ++end;
  std::string name(typed.substr(braced ? i + 1 : i, end - (braced ? i + 1 : i)));
  if (braced) {
    if (end >= typed.size() || typed[end] != '}') return std::nullopt;
    ++end;
  }
  i = end - 1;
  return name;
}

std::string Environment(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value != nullptr ? value : "";
}

// The words of `typed`, their quotes taken off and variables put in;
// nothing for text the shell would do more with.
std::optional<std::vector<Word>> SplitWords(std::string_view typed) {
  std::vector<Word> words;
  std::optional<Word> word;
  const auto end_word = [&] {
    if (word) words.push_back(*word);
    word.reset();
  };
  for (std::size_t i = 0; i < typed.size(); ++i) {
    const char c = typed[i];
    if (kBlanks.find(c) != std::string_view::npos) {
      end_word();
      continue;
    }
    if (!word) {
      if (c == '#') return std::nullopt;
      if (c == '~') {
        // "~" alone or before "/" is $HOME; "~user" would need the
        // password database as the shell reads it.
        const char* home = std::getenv("HOME");
        if (home == nullptr ||
            (i + 1 < typed.size() && kBlanks.find(typed[i + 1]) == std::string_view::npos && typed[i + 1] != '/')) {
          return std::nullopt;
        }
        word.emplace();
        for (const char h : std::string_view(home)) AddQuoted(*word, h);
        continue;
      }
    }
    if (c == '$') {
      const auto name = VariableName(typed, ++i);
      if (!name) return std::nullopt;
      // Unquoted, the value is split at blanks and its wildcards match;
      // an empty one makes no word.
      for (const char v : Environment(*name)) {
        if (kBlanks.find(v) != std::string_view::npos) {
          end_word();
        } else {
          if (!word) word.emplace();
          AddBare(*word, v);
        }
      }
      continue;
    }
    if (!word) word.emplace();
    if (c == '\'') {
      const std::size_t close = typed.find('\'', i + 1);
      if (close == std::string_view::npos) return std::nullopt;
      for (const char quoted : typed.substr(i + 1, close - i - 1)) AddQuoted(*word, quoted);
      i = close;
    } else if (c == '"') {
      for (++i;; ++i) {
        if (i >= typed.size() || typed[i] == '`') return std::nullopt;
        if (typed[i] == '"') break;
        if (typed[i] == '$') {
          const auto name = VariableName(typed, ++i);
          if (!name) return std::nullopt;
          for (const char v : Environment(*name)) AddQuoted(*word, v);
          continue;
        }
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
      AddBare(*word, c);
    }
  }
  end_word();
  return words;
}

// The names `word` matches in the current directory, sorted as the shell
// sorts them; the word's own text when it matches none.
std::vector<std::string> Matches(const Word& word) {
  if (!word.wild) return {word.text};
  glob_t found{};
  std::vector<std::string> names;
  if (glob(word.pattern.c_str(), 0, nullptr, &found) == 0) {
    for (std::size_t i = 0; i < found.gl_pathc; ++i) names.emplace_back(found.gl_pathv[i]);
  }
  globfree(&found);
  if (names.empty()) names.push_back(word.text);
  return names;
}

}  // namespace

std::optional<std::vector<std::string>> ShellWords(std::string_view typed) {
  const std::optional<std::vector<Word>> words = SplitWords(typed);
  if (!words) return std::nullopt;
  std::vector<std::string> expanded;
  for (const Word& word : *words) {
    for (std::string& name : Matches(word)) expanded.push_back(std::move(name));
  }
  return expanded;
}

}  // namespace quaymark
