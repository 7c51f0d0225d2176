// The two ways of reading a typed line. Both write the prompt at the cursor,
// echo and let the user edit the line (insert at the cursor, Backspace and
// Delete remove, Left, Right, Home and End move), take at most 255
// characters or the field's own width (a further key beeps) and end with
// Enter, after which the cursor goes to column 1 of the next row.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "console/console.h"

namespace quaymark {

inline constexpr std::size_t kMaxLineLength = 255;

// A line being edited and the place of its cursor in it.
struct LineEdit {
  std::string text;
  std::size_t cursor = 0;
  bool operator==(const LineEdit&) const = default;
};

// What Tab makes of a line: the line completed, or nothing for a beep.
// `again` tells that the key before was Tab too.
using LineCompletion = std::function<std::optional<LineEdit>(const LineEdit& line, bool again)>;

// What Up (`older`) or Down puts in the place of the line: the text, or
// nothing for a beep.
using LineRecall = std::function<std::optional<std::string>(bool older)>;

// How one line is read.
struct LineRules {
  std::size_t max_length = kMaxLineLength;
  // Esc ends the input without a value; otherwise it is ignored.
  bool esc_abandons = false;
  // Tab completes through this; without one, Tab is ignored. A completion
  // longer than `max_length` beeps.
  LineCompletion complete;
  // Up and Down recall through this; without one, they are ignored. The
  // text recalled stands as if typed, cut to `max_length`; a text holding
  // what typing refuses (IsTypable) beeps instead.
  LineRecall recall;
  // The line as if typed before the first key, the cursor at its end; none
  // when it holds what typing refuses.
  std::string initial;
  // Told each time a key other than Tab has changed the line.
  std::function<void()> edited;
};

// The line exactly as typed.
std::string LineInput(Console& console, std::string_view prompt, std::size_t max_length = kMaxLineLength);

// The line exactly as typed, read by `rules`; nothing when Esc abandoned it.
std::optional<std::string> EditLine(Console& console, std::string_view prompt, const LineRules& rules);

// One item of the line: leading blanks, tabs and line feeds skipped; a
// double quote runs to the next one; else to the first comma, trailing
// blanks removed. Anything but blanks after the item writes "Redo from
// start" on the following row and asks again on the row after it.
std::string ItemInput(Console& console, std::string_view prompt);

// The same, telling also whether the item was typed in double quotes, and
// the line as it was typed.
struct TypedItem {
  std::string value;
  bool quoted = false;
  std::string typed;
};
TypedItem ReadTypedItem(Console& console, std::string_view prompt);

// The same, each line read by `rules`; nothing when Esc abandoned it.
std::optional<TypedItem> ReadTypedItem(Console& console, std::string_view prompt, const LineRules& rules);

// The item rule on a typed line: the value, or nothing when the line holds
// more than one item.
std::optional<TypedItem> ParseTypedItem(std::string_view line);

}  // namespace quaymark
