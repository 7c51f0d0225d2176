#include "console/line_input.h"

#include "console/cp437.h"
#include "console/text.h"

namespace quaymark {

namespace {

constexpr int kCells = Screen::kWindowRows * Screen::kColumns;

// Edits one line in place on the screen. The line's first cell is kept as an
// offset from row 1, column 1 so that a line that scrolls the window keeps
// its place.
class LineEditor {
 public:
  LineEditor(Console& console, const LineRules& rules) : console_(console), rules_(rules) {
    Screen& screen = console_.screen;
    start_ = (screen.Row() - 1) * Screen::kColumns + (screen.Column() - 1);
    if (!rules_.initial.empty() && IsTypableText(rules_.initial)) Replace(rules_.initial);
  }

  std::optional<std::string> Run() {
    for (bool tab_before = false;;) {
      const std::string key = console_.keys.ReadKey();
      if (key.empty()) continue;
      const KeyCodes codes = CodesOf(key);
      const bool tab = codes.Is(kTabCode);
      const std::size_t changes = changes_;
      if (codes.IsExtended()) {
        Extended(codes.last);
      } else if (codes.Is(kEnterCode)) {
        PlaceCursor(text_.size());
        console_.screen.NewLine();
        return text_;
      } else if (codes.Is(kEscCode)) {
        if (rules_.esc_abandons) return std::nullopt;
      } else if (tab) {
        if (rules_.complete) Complete(tab_before);
      } else if (codes.Is(kBackspaceCode)) {
        if (cursor_ > 0) Erase(--cursor_);
      } else if (key.size() == 1 && IsTypable(codes.first)) {
        Insert(key[0]);
      }
      if (!tab && changes_ != changes && rules_.edited) rules_.edited();
      tab_before = tab;
    }
  }

 private:
  void Extended(unsigned char scan_code) {
    if (scan_code == scan::kUp || scan_code == scan::kDown) {
      if (!rules_.recall) return;
      // Recalled text passes the test typed text passes.
      if (const auto recalled = rules_.recall(scan_code == scan::kUp); recalled && IsTypableText(*recalled)) {
        Replace(*recalled);
      } else {
        console_.speaker.Beep();
      }
      return;
    }
    switch (scan_code) {
      case scan::kLeft:
        if (cursor_ > 0) --cursor_;
        break;
      case scan::kRight:
        if (cursor_ < text_.size()) ++cursor_;
        break;
      case scan::kHome:
        cursor_ = 0;
        break;
      case scan::kEnd:
        cursor_ = text_.size();
        break;
      case scan::kDelete:
        if (cursor_ < text_.size()) Erase(cursor_);
        return;
      default:
        return;
    }
    PlaceCursor(cursor_);
  }

  void Insert(char ch) {
    if (text_.size() >= rules_.max_length) {
      console_.speaker.Beep();
      return;
    }
    text_.insert(cursor_, 1, ch);
    ++cursor_;
    Redraw(cursor_ - 1, text_.size());
  }

  // A completion only ever adds to the line, so the line is written again
  // from the first character that changed.
  void Complete(bool again) {
    const auto completed = rules_.complete(LineEdit{text_, cursor_}, again);
    if (!completed || completed->text.size() > rules_.max_length || completed->text.size() < text_.size() ||
        completed->cursor > completed->text.size()) {
      console_.speaker.Beep();
      return;
    }
    std::size_t from = 0;
    while (from < text_.size() && from < completed->text.size() && text_[from] == completed->text[from]) ++from;
    text_ = completed->text;
    cursor_ = completed->cursor;
    Redraw(from, text_.size());
  }

  // The line becomes `text`, the cursor at its end.
  void Replace(std::string_view text) {
    const std::size_t shown = text_.size();
    text_ = std::string(text.substr(0, rules_.max_length));
    cursor_ = text_.size();
    Redraw(0, shown);
  }

  void Erase(std::size_t at) {
    text_.erase(at, 1);
    Redraw(at, text_.size() + 1);
  }

  // Writes the line from `from` to its end, and blanks over the cells of a
  // line that was `shown` long, then puts the cursor back. Every change of
  // the line comes through here.
  void Redraw(std::size_t from, std::size_t shown) {
    ++changes_;
    Screen& screen = console_.screen;
    const std::size_t blanks = shown > text_.size() ? shown - text_.size() : 0;
    const std::size_t last = start_ + text_.size() + blanks;
    if (last > static_cast<std::size_t>(kCells)) {
      // The text runs past row 24: the window scrolls up under it.
      const std::size_t rows = (last - kCells + Screen::kColumns - 1) / Screen::kColumns;
      screen.Locate(Screen::kWindowRows, 1);
      for (std::size_t i = 0; i < rows; ++i) screen.NewLine();
      start_ -= static_cast<long>(rows * Screen::kColumns);
    }
    Locate(start_ + static_cast<long>(from));
    screen.Print(std::string_view(text_).substr(from));
    screen.Print(std::string(blanks, ' '));
    PlaceCursor(cursor_);
  }

  void PlaceCursor(std::size_t index) { Locate(start_ + index); }

  void Locate(long offset) {
    if (offset >= kCells) offset = kCells - 1;
    if (offset < 0) offset = 0;
    console_.screen.Locate(static_cast<int>(offset / Screen::kColumns) + 1,
                           static_cast<int>(offset % Screen::kColumns) + 1);
  }

  Console& console_;
  const LineRules& rules_;
  long start_ = 0;
  std::string text_;
  std::size_t cursor_ = 0;
  std::size_t changes_ = 0;
};

}  // namespace

std::optional<std::string> EditLine(Console& console, std::string_view prompt, const LineRules& rules) {
  console.screen.Print(prompt);
  return LineEditor(console, rules).Run();
}

std::string LineInput(Console& console, std::string_view prompt, std::size_t max_length) {
  LineRules rules;
  rules.max_length = max_length;
  return *EditLine(console, prompt, rules);
}

std::optional<TypedItem> ParseTypedItem(std::string_view line) {
  const std::size_t at = line.find_first_not_of(" \t\n");
  TypedItem item;
  item.typed = std::string(line);
  if (at == std::string_view::npos) return item;
  std::string_view rest;
  if (line[at] == '"') {
    item.quoted = true;
    const std::size_t close = line.find('"', at + 1);
    item.value = std::string(line.substr(at + 1, close == line.npos ? line.npos : close - at - 1));
    if (close != line.npos) rest = line.substr(close + 1);
  } else {
    const std::size_t comma = line.find(',', at);
    item.value = TrimRight(line.substr(at, comma == line.npos ? line.npos : comma - at));
    if (comma != line.npos) rest = line.substr(comma);
  }
  if (rest.find_first_not_of(' ') != std::string_view::npos) return std::nullopt;
  return item;
}

std::optional<TypedItem> ReadTypedItem(Console& console, std::string_view prompt, const LineRules& rules) {
  for (;;) {
    const auto line = EditLine(console, prompt, rules);
    if (!line) return std::nullopt;
    if (auto item = ParseTypedItem(*line)) return *item;
    console.screen.PrintLine("Redo from start");
  }
}

TypedItem ReadTypedItem(Console& console, std::string_view prompt) { return *ReadTypedItem(console, prompt, {}); }

std::string ItemInput(Console& console, std::string_view prompt) { return ReadTypedItem(console, prompt).value; }

}  // namespace quaymark
