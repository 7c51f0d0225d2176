// How the program ends when something it does not handle goes wrong, and how
// an action ends the program on purpose.
//
// Failure carries the text a user sees ("Illegal function call", "Input past
// end of file") and the operation it happened in; the report on screen reads
// "TEXT in WHERE". ProgramExit unwinds to main with the exit status, so that
// every open file is closed on the way out.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace quaymark {

class Failure : public std::runtime_error {
 public:
  explicit Failure(std::string text, std::string where = {})
      : std::runtime_error(text), text_(std::move(text)), where_(std::move(where)) {}

  const std::string& Text() const { return text_; }
  const std::string& Where() const { return where_; }
  void SetWhere(std::string where) { where_ = std::move(where); }

  // The line the user sees: "TEXT in WHERE", or TEXT alone when no
  // operation has claimed it.
  std::string Report() const { return where_.empty() ? text_ : text_ + " in " + where_; }

 private:
  std::string text_;
  std::string where_;
};

// Thrown to end the program with an exit status; caught only by main.
struct ProgramExit {
  int status;
};

// Runs body; a Failure escaping from it that no inner operation has named
// is named `where`.
template <typename Body>
decltype(auto) InOperation(std::string_view where, Body&& body) {
  try {
    return std::forward<Body>(body)();
  } catch (Failure& failure) {
    if (failure.Where().empty()) failure.SetWhere(std::string(where));
    throw;
  }
}

// The text for a failed system call, as the DOS program named its errors.
std::string FileErrorText(int error_number);

}  // namespace quaymark
