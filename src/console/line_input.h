// The two ways of reading a typed line. Both write the prompt at the cursor,
// echo and let the user edit the line (insert at the cursor, Backspace and
// Delete remove, Left, Right, Home and End move), take at most 255
// characters (a further key beeps) and end with Enter, after which the
// cursor goes to column 1 of the next row.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "console/console.h"

namespace quaymark {

inline constexpr std::size_t kMaxLineLength = 255;

// The line exactly as typed.
std::string LineInput(Console& console, std::string_view prompt);

// One item of the line: leading blanks, tabs and line feeds skipped; a
// double quote runs to the next one; else to the first comma, trailing
// blanks removed. Anything but blanks after the item writes "Redo from
// start" on the following row and asks again on the row after it.
std::string ItemInput(Console& console, std::string_view prompt);

// The same, telling also whether the item was typed in double quotes.
struct TypedItem {
  std::string value;
  bool quoted = false;
};
TypedItem ReadTypedItem(Console& console, std::string_view prompt);

// The item rule on a typed line: the value, or nothing when the line holds
// more than one item.
std::optional<TypedItem> ParseTypedItem(std::string_view line);

}  // namespace quaymark
