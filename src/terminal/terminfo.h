// A terminal's description from the terminfo database, kept as text: the
// capabilities the program uses are copied out when the entry is read, so
// that nothing afterwards depends on ncurses' current terminal, and several
// descriptions can live side by side (as in the tests).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

namespace quaymark {

class Terminfo {
 public:
  // The entry named `name` (the value of TERM), read through ncurses'
  // terminfo level; none, with `error` saying why, when it cannot be had.
  static std::optional<Terminfo> Load(const std::string& name, std::string& error);
  // A description made of the given capabilities alone, for tests.
  Terminfo(std::map<std::string, std::string> strings, std::map<std::string, int> numbers);

  // A string capability, without its padding; null when the entry lacks it.
  const std::string* String(std::string_view name) const;
  bool Has(std::string_view name) const { return String(name) != nullptr; }
  // A boolean capability (a number of 1 in the map).
  bool Flag(std::string_view name) const { return Number(name) > 0; }
  // A numeric capability; -1 when the entry lacks it.
  int Number(std::string_view name) const;

  // A capability with its parameters filled in (tiparm); empty when the
  // entry lacks it.
  std::string Expand(std::string_view name, int p1 = 0, int p2 = 0) const;

 private:
  std::map<std::string, std::string, std::less<>> strings_;
  // Expansions made so far, as a frame asks for the same moves and colours
  // again and again; bounded, since every cell has a cursor address.
  // Keyed by the capability's text, so that a copy of the description stays
  // right.
  mutable std::map<std::tuple<std::string, int, int>, std::string, std::less<>> expanded_;
  std::map<std::string, int, std::less<>> numbers_;
};

// The capabilities copied from an entry: the string ones, and the numeric
// and boolean ones (booleans as 1).
inline constexpr const char* kStringCapabilities[] = {
    "cup",  "hpa",   "vpa",   "cr",    "cud1",  "cuu1",  "cub1",  "cuf1",  "cud",   "cuu",   "cuf",
    "cub",  "home",  "clear", "ed",    "el",    "ech",   "rep",   "sgr0",  "bold",  "blink", "rev",
    "setaf", "setab", "setf", "setb",  "smacs", "rmacs", "enacs", "acsc",  "civis", "cnorm", "csr",
    "smkx", "rmkx",  "smcup", "rmcup", "bel",   "sc",    "rc",    "XM",    "BD",    "ind",   "smam",    "kcuu1", "kcud1",
    "kcub1", "kcuf1", "khome", "kend", "kpp",   "knp",   "kich1", "kdch1", "kf1",   "kf2",   "kf3",
    "kf4",  "kf5",   "kf6",   "kf7",   "kf8",   "kf9",   "kf10",  "kf11",  "kf12",  "kcbt",  "ka1",
    "ka3",  "kc1",   "kc3",   "kfnd",  "kslt",  "kent",  "kbs",
};
inline constexpr const char* kNumberCapabilities[] = {"colors", "lines", "cols"};
inline constexpr const char* kFlagCapabilities[] = {"am", "xenl", "bce", "msgr", "xon"};

}  // namespace quaymark
