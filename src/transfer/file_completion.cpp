// The typed line is code page 437 and the names in a directory are the
// system's bytes: a name is a candidate only when it converts to the code
// page and back exactly, so that what is typed names the file ls shows.
#include "transfer/file_completion.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "console/system_text.h"

namespace quaymark {

namespace {

// Characters that a name typed without quotes would not keep: the shell's
// own, the blank, and the comma that ends a typed item.
bool NeedsQuotes(std::string_view name) {
  constexpr std::string_view kSpecial = " \t\"'\\$`*?[]{}()<>|&;#!,";
  return std::any_of(name.begin(), name.end(), [&](char ch) {
    const auto byte = static_cast<unsigned char>(ch);
    return byte < 0x20 || byte == 0x7F || kSpecial.find(ch) != std::string_view::npos;
  });
}

// The word being completed: where it starts in the line, and whether it
// was opened with a double quote (which is not part of `text`).
struct Word {
  std::size_t start = 0;
  bool quoted = false;
  std::string text;
};

// The word before the cursor, or nothing when it holds a quote that is
// not its opening one.
std::optional<Word> WordBefore(std::string_view before) {
  std::size_t start = 0;
  bool in_quotes = false;
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (before[i] == '"') in_quotes = !in_quotes;
    if (before[i] == ' ' && !in_quotes) start = i + 1;
  }
  Word word{start, false, std::string(before.substr(start))};
  if (word.text.starts_with('"')) {
    word.quoted = true;
    word.text.erase(0, 1);
  }
  if (word.text.find('"') != std::string::npos) return std::nullopt;
  return word;
}

struct Candidate {
  std::string name;  // code page 437
  bool directory = false;
};

std::string CommonBeginning(const std::vector<Candidate>& candidates) {
  std::string common = candidates.front().name;
  for (const Candidate& candidate : candidates) {
    const auto differ = std::mismatch(common.begin(), common.end(), candidate.name.begin(), candidate.name.end());
    common.erase(differ.first, common.end());
  }
  return common;
}

}  // namespace

std::optional<LineEdit> CompleteFileName(System& system, const std::string& directory, const LineEdit& line) {
  const SystemEncoding encoding(system.LocaleCodeset());
  const auto word = WordBefore(std::string_view(line.text).substr(0, line.cursor));
  if (!word) return std::nullopt;

  // The directory part of the word, up to its last "/", and the name begun.
  const std::size_t slash = word->text.rfind('/');
  std::string folder = slash == std::string::npos ? "" : word->text.substr(0, slash + 1);
  const std::string begun = word->text.substr(folder.size());
  const bool from_home = !word->quoted && folder.starts_with("~/");
  const std::string home = system.GetEnv("HOME");
  if (from_home && home.empty()) return std::nullopt;
  const auto folder_bytes = encoding.FromCp437(from_home ? folder.substr(1) : folder);
  if (!folder_bytes) return std::nullopt;
  // A directory that could not be worked out holds nothing to complete.
  const bool relative = !from_home && !folder.starts_with("/");
  if (relative && directory.empty()) return std::nullopt;
  std::string listed = from_home               ? home + *folder_bytes
                       : folder.starts_with("/") ? *folder_bytes
                       : directory.ends_with("/") ? directory + *folder_bytes
                                                  : directory + "/" + *folder_bytes;
  if (listed.size() > 1 && listed.ends_with('/')) listed.pop_back();

  const auto entries = system.ListDir(listed);
  if (!entries) return std::nullopt;
  std::vector<Candidate> candidates;
  for (const DirEntry& entry : *entries) {
    const auto name = encoding.ToCp437(entry.name);
    if (!name || !name->starts_with(begun) || name->find('"') != std::string::npos) continue;
    if (name->starts_with('.') && !begun.starts_with('.')) continue;
    candidates.push_back({*name, entry.directory});
  }
  if (candidates.empty()) return std::nullopt;

  const bool single = candidates.size() == 1;
  std::string completed = single ? candidates.front().name : CommonBeginning(candidates);
  if (!single && completed == begun) return std::nullopt;
  if (single && candidates.front().directory) completed += '/';

  // Quotes where the name needs them; "~" means nothing inside them.
  std::string typed_folder = folder;
  bool quoted = word->quoted;
  const bool tilde_name = folder.empty() && completed.starts_with('~');
  if (!quoted && (NeedsQuotes(folder + completed) || tilde_name)) {
    const auto home_cp437 = encoding.ToCp437(home);
    if (from_home && !home_cp437) return std::nullopt;
    if (from_home) typed_folder = *home_cp437 + folder.substr(1);
    quoted = true;
  }
  const std::string after = line.text.substr(line.cursor);
  std::string replacement = (quoted ? "\"" : "") + typed_folder + completed;
  if (quoted && single && !candidates.front().directory && !after.starts_with('"')) replacement += '"';

  LineEdit done;
  done.text = line.text.substr(0, word->start) + replacement + after;
  done.cursor = word->start + replacement.size();
  return done;
}

}  // namespace quaymark
