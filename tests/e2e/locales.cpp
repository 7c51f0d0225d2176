/*
 * Runs localedef through the shell on the first request for a locale name and answers later
 * requests from a shared table of outcomes.
 */
#include "e2e/locales.h"

#include <cstdlib>
#include <mutex>

#include "e2e/temp_dir.h"

namespace quaymark::e2e {

std::optional<std::map<std::string, std::string>> MadeLocale(const std::string& source, const std::string& charmap,
                                                             const std::string& name) {
  // One directory for all the locales a test program makes, removed at its end.
  static TempDir dir;
  static std::map<std::string, bool> made;
  static std::mutex lock;
  // Held while localedef runs, so a concurrent caller never sees a half-made locale.
  const std::lock_guard<std::mutex> hold(lock);
  // The name alone is the key: the same name with another charmap gets the first outcome, and a
  // failure stays false and is not retried.
  const auto [at, fresh] = made.try_emplace(name, false);
  if (fresh) {
    const std::string command =
        "localedef -i " + source + " -f " + charmap + " '" + dir.PathOf(name) + "' >/dev/null 2>&1";
    at->second = std::system(command.c_str()) == 0;
  }
  if (!at->second) return std::nullopt;
  // The C library looks under LOCPATH for a directory named as LANG says, hence `name` in both
  // places.
  return std::map<std::string, std::string>{{"LOCPATH", dir.Path()}, {"LANG", name}};
}

std::optional<std::map<std::string, std::string>> Latin1Locale(std::string& why) {
  auto locale = MadeLocale("en_US", "ISO-8859-1", "en_US.ISO-8859-1");
  if (!locale) why = "localedef could not make an ISO 8859-1 locale (package locales)";
  return locale;
}

}  // namespace quaymark::e2e
