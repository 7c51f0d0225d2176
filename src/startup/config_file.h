// The two files every normal start reads from ConfigDir, and the one way a
// failed open of either is handled.
#pragma once

#include <fstream>
#include <string>
#include <string_view>

#include "console/console.h"

namespace quaymark {

inline constexpr std::string_view kSettingsFileName = "quaymark.cfg";
inline constexpr std::string_view kColourFileName = "quayclr.cfg";

// `path` opened for reading in binary mode; when it cannot be opened (or is
// a directory) the program ends through MissingConfigExit.
std::ifstream OpenConfigFile(Console& console, const std::string& path);

}  // namespace quaymark
