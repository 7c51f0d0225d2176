// Locales the system may not carry, compiled for the tests with localedef
// into a directory of their own, once a test program.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace quaymark::e2e {

// The environment that runs a program in the locale `name` (say
// "en_US.ISO-8859-1") made from `source` and `charmap` (say "en_US" and
// "ISO-8859-1"): LOCPATH and LANG; nothing when localedef cannot make it.
std::optional<std::map<std::string, std::string>> MadeLocale(const std::string& source, const std::string& charmap,
                                                             const std::string& name);

// An ISO 8859-1 locale, en_US.ISO-8859-1, or nothing (with the reason in
// `why`) when it cannot be made.
std::optional<std::map<std::string, std::string>> Latin1Locale(std::string& why);

}  // namespace quaymark::e2e
