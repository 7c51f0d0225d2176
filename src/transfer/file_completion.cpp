// The typed line is code page 437 and the names in a directory are the
// system's bytes. The directory is read once; each name is compared with
// the beginning as bytes before anything else is done with it, and only a
// name that matches is converted and its kind taken, from the listing
// where the file system tells it. Of the matches nothing is kept but their
// count, what they all share and the first few names, so that Tab in a
// directory of a million files costs little more than reading its names.
#include "transfer/file_completion.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "console/system_text.h"

namespace quaymark {

namespace {

// The blank and what the shell reads as its own; the comma ends an item
// typed without quotes, so it is kept only by quotes that begin the line.
constexpr std::string_view kSpecial = " \t\"'\\$`*?[]{}()<>|&;#!,";
// As many names as one row of 78 columns could show, a letter and two
// blanks each.
constexpr std::size_t kMaxShown = 26;

bool SpecialByte(char ch) {
  const auto byte = static_cast<unsigned char>(ch);
  return byte < 0x20 || byte == 0x7F || kSpecial.find(ch) != std::string_view::npos;
}

std::size_t CountSpecial(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), SpecialByte));
}

bool NeedsQuotes(std::string_view text) { return CountSpecial(text) > 0; }

// Where the cursor stands, as the item input and then the shell read it.
enum class Context {
  kItem,     // in the double quotes that begin the line: all literal
  kPlain,    // unquoted, in a word typed without quotes or backslashes
  kEscaped,  // unquoted, in a word that holds quotes or backslashes
  kSingle,   // in the shell's single quotes
  kDouble,   // in the shell's double quotes
};

// The word being completed.
struct Word {
  std::size_t start = 0;  // where it starts in the line
  std::string value;      // what it reads as
  Context context = Context::kPlain;
  bool first = true;  // the line's first word, whose opening quote would be the item's
  bool home = false;  // begins with an unquoted "~/"
};

Word WordAt(std::size_t start, bool first) {
  Word word;
  word.start = start;
  word.first = first;
  return word;
}

// The word before the cursor, or nothing when there is none to complete
// (the line's quotes closed before the cursor, a backslash waiting for the
// character it takes).
std::optional<Word> WordBefore(std::string_view before) {
  const std::size_t lead = before.find_first_not_of(' ');
  if (lead == std::string_view::npos) return WordAt(before.size(), true);
  if (before[lead] == '"') {
    const std::string_view rest = before.substr(lead + 1);
    if (rest.find('"') != std::string_view::npos) return std::nullopt;
    return Word{lead, std::string(rest), Context::kItem, true, false};
  }
  Word word = WordAt(lead, true);
  enum { kOut, kInSingle, kInDouble } state = kOut;
  bool escaped = false;
  for (std::size_t i = lead; i < before.size(); ++i) {
    const char ch = before[i];
    const bool last = i + 1 == before.size();
    if (state == kInSingle) {
      if (ch == '\'')
        state = kOut;
      else
        word.value += ch;
    } else if (state == kInDouble) {
      if (ch == '"') {
        state = kOut;
      } else if (ch == '\\' && last) {
        return std::nullopt;
      } else if (ch == '\\' && std::string_view("$`\"\\").find(before[i + 1]) != std::string_view::npos) {
        word.value += before[++i];
      } else {
        word.value += ch;
      }
    } else if (ch == ' ') {
      word = WordAt(i + 1, false);
      escaped = false;
    } else if (ch == '\\') {
      if (last) return std::nullopt;
      word.value += before[++i];
      escaped = true;
    } else if (ch == '\'' || ch == '"') {
      state = ch == '\'' ? kInSingle : kInDouble;
      escaped = true;
    } else {
      if (ch == '~' && word.value.empty() && !escaped && !last && before[i + 1] == '/') word.home = true;
      word.value += ch;
    }
  }
  word.context = state == kInSingle   ? Context::kSingle
                 : state == kInDouble ? Context::kDouble
                 : escaped            ? Context::kEscaped
                                      : Context::kPlain;
  return word;
}

// `text` as it is typed where `context` stands, to be read back as itself.
std::string Escaped(std::string_view text, Context context) {
  std::string typed;
  for (const char ch : text) {
    if (context == Context::kSingle && ch == '\'') {
      typed += "'\\''";
      continue;
    }
    const bool escape =
        (context == Context::kDouble && std::string_view("$`\\\"").find(ch) != std::string_view::npos) ||
        (context == Context::kEscaped && SpecialByte(ch));
    if (escape) typed += '\\';
    typed += ch;
  }
  return typed;
}

// Whether the bytes `bytes` of the code page 437 text `text` hold a byte the
// shell takes for its own that the text does not show: the second byte of
// a BIG5 letter, say. Such a byte is literal only in single quotes, which
// the shell ends at nothing but a quote, never a part of a letter.
bool Hidden(std::string_view text, std::string_view bytes) { return CountSpecial(bytes) != CountSpecial(text); }

bool HiddenSpecial(const SystemEncoding& encoding, std::string_view text) {
  const auto bytes = encoding.FromCp437(text);
  return !bytes || Hidden(text, *bytes);
}

// Whether the match `name`, whose bytes for the system are `bytes`, can be
// written where the word stands so that it stays one literal name.
bool Offered(const Word& word, std::string_view name, std::string_view bytes) {
  const bool hidden = Hidden(name, bytes);
  const bool comma = name.find(',') != std::string_view::npos;
  switch (word.context) {
    case Context::kItem:
      return true;
    case Context::kPlain:
      return word.first || !comma;
    case Context::kSingle:
      return !comma;
    case Context::kEscaped:
    case Context::kDouble:
      return !hidden && !comma;
  }
  return false;
}

// What the matches share, and the first of them to show.
class Matches {
 public:
  void Add(std::string name, bool directory) {
    ++count_;
    if (count_ == 1) {
      common_ = name;
      directory_ = directory;
    } else {
      const auto differ = std::mismatch(common_.begin(), common_.end(), name.begin(), name.end());
      common_.erase(differ.first, common_.end());
    }
    if (first_.size() == kMaxShown && !(name < first_.back().first)) return;
    const auto at = std::lower_bound(first_.begin(), first_.end(), std::pair{name, false});
    first_.insert(at, {std::move(name), directory});
    if (first_.size() > kMaxShown) first_.pop_back();
  }
  std::uint64_t Count() const { return count_; }
  // What they all begin with; for one match, the whole name.
  const std::string& Common() const { return common_; }
  // The one match's kind.
  bool Directory() const { return directory_; }
  std::vector<std::string> First() const {
    std::vector<std::string> names;
    for (const auto& [name, directory] : first_) names.push_back(directory ? name + "/" : name);
    return names;
  }

 private:
  std::uint64_t count_ = 0;
  std::string common_;
  bool directory_ = false;
  std::vector<std::pair<std::string, bool>> first_;
};

}  // namespace

FileCompletion CompleteFileName(System& system, const std::string& directory, const LineEdit& line) {
  FileCompletion found;
  const SystemEncoding encoding(system.LocaleCodeset());
  const auto word = WordBefore(std::string_view(line.text).substr(0, line.cursor));
  if (!word) return found;

  // The directory part of the word, up to its last "/", and the name begun.
  const std::size_t slash = word->value.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : word->value.substr(0, slash + 1);
  const std::string begun = word->value.substr(folder.size());
  const std::string home = system.GetEnv("HOME");
  if (word->home && home.empty()) return found;
  const auto folder_bytes = encoding.FromCp437(word->home ? folder.substr(1) : folder);
  const auto begun_bytes = encoding.FromCp437(begun);
  if (!folder_bytes || !begun_bytes) return found;
  // A directory that could not be worked out holds nothing to complete.
  const bool relative = !word->home && !folder.starts_with("/");
  if (relative && directory.empty()) return found;
  std::string listed = word->home                 ? home + *folder_bytes
                       : !relative                ? *folder_bytes
                       : directory.ends_with("/") ? directory + *folder_bytes
                                                  : directory + "/" + *folder_bytes;
  if (listed.size() > 1 && listed.ends_with('/')) listed.pop_back();

  // Where the locale's encoding writes ASCII as ASCII, a name of ASCII
  // alone is its own code page 437 text, without a conversion.
  std::string ascii;
  for (int byte = 1; byte < 0x80; ++byte) ascii.push_back(static_cast<char>(byte));
  const bool ascii_as_is = encoding.ToCp437(ascii) == ascii;

  Matches matches;
  std::string name;  // the code page 437 text of the name the name test took last
  DirFilter filter;
  filter.sizes = false;
  filter.name = [&](std::string_view bytes) {
    if (!bytes.starts_with(*begun_bytes) || (bytes.starts_with('.') && !begun.starts_with('.'))) return false;
    const bool plain = ascii_as_is && std::all_of(bytes.begin(), bytes.end(),
                                                  [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
    const auto cp437 = plain ? std::optional<std::string>(bytes) : encoding.ToCp437(bytes);
    if (!cp437) ++found.untypable;
    if (!cp437 || !cp437->starts_with(begun) || cp437->find('"') != std::string::npos) return false;
    if (!Offered(*word, *cp437, bytes)) return false;
    name = *cp437;
    return true;
  };
  filter.keep = [&](const DirEntry& entry) {
    matches.Add(std::move(name), entry.directory);
    return false;
  };
  if (!system.ListDir(listed, filter)) return found;
  found.matches = matches.Count();
  found.first = matches.First();
  if (found.matches == 0) return found;

  const bool single = found.matches == 1;
  std::string completed = matches.Common();
  if (!single && completed == begun) return found;
  const bool file = single && !matches.Directory();
  if (single && matches.Directory()) completed += '/';

  const std::string after = line.text.substr(line.cursor);
  std::string replacement;         // for the word, from its start
  std::size_t keep = line.cursor;  // of the line, what stays before it
  const bool wrap =
      word->context == Context::kPlain && (NeedsQuotes(folder + completed) || HiddenSpecial(encoding, completed) ||
                                           (folder.empty() && completed.starts_with('~')));
  if (wrap && word->first) {
    // The whole word in the quotes that make the line one literal name;
    // "~" means nothing inside them.
    std::string typed_folder = folder;
    if (word->home) {
      const auto home_cp437 = encoding.ToCp437(home);
      if (!home_cp437) return found;
      typed_folder = *home_cp437 + folder.substr(1);
    }
    keep = word->start;
    replacement = "\"" + typed_folder + completed;
    if (file && !after.starts_with('"')) replacement += '"';
  } else if (wrap) {
    // In the shell's single quotes, after a "~/" that stays outside them.
    const std::string tilde = word->home ? "~/" : "";
    keep = word->start;
    replacement = tilde + "'" + Escaped(folder.substr(tilde.size()) + completed, Context::kSingle);
    if (file && !after.starts_with('\'')) replacement += '\'';
  } else {
    replacement = Escaped(completed.substr(begun.size()), word->context);
    const char close = word->context == Context::kSingle ? '\'' : '"';
    const bool quoted =
        word->context == Context::kItem || word->context == Context::kSingle || word->context == Context::kDouble;
    if (file && quoted && !after.starts_with(close)) replacement += close;
  }
  LineEdit done;
  done.text = line.text.substr(0, keep) + replacement + after;
  done.cursor = keep + replacement.size();
  found.completed = done;
  return found;
}

std::string CandidatesLine(const FileCompletion& found, std::size_t width) {
  // The line with the first `shown` names: the most that fit, but one at
  // the least, which the row then cuts.
  const auto line = [&](std::size_t shown) {
    std::string text;
    for (std::size_t i = 0; i < shown; ++i) text += (i > 0 ? "  " : "") + found.first[i];
    if (shown < found.matches) text += (shown > 0 ? "  +" : "+") + std::to_string(found.matches - shown) + " more";
    return text;
  };
  std::size_t shown = found.first.size();
  while (shown > 1 && line(shown).size() > width) --shown;
  return line(shown);
}

std::string TabNote(const FileCompletion& found, bool again, std::size_t width) {
  std::string untypable = found.untypable == 0   ? ""
                          : found.untypable == 1 ? "1 name here cannot be typed; a wildcard reaches it."
                                                 : std::to_string(found.untypable) +
                                                       " names here cannot be typed; a wildcard reaches them.";
  if (found.completed || !again || found.matches < 2) return untypable;
  if (untypable.empty()) return CandidatesLine(found, width);
  const std::size_t room = width > untypable.size() + 2 ? width - untypable.size() - 2 : 0;
  return CandidatesLine(found, room) + "  " + untypable;
}

}  // namespace quaymark
