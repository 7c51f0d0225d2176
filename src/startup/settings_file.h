// The settings file, ConfigDir + "quaymark.cfg": the five Settings in file
// order, VideoKind, DefaultPort, DefaultSpeed, SoundChoice, AutoQuitChoice,
// each a line ended by CR LF, and nothing else. For C, 2, 2400, Y and A it
// is the 18 bytes "C\r\n2\r\n2400\r\nY\r\nA\r\n".
#pragma once

#include <string>

#include "state/program_state.h"

namespace quaymark {

// The bytes of the file for these settings.
std::string SettingsFileText(const Settings& settings);

// Writes `bytes` as the file at `path` whole or not at all: into a temporary
// file in the same directory, flushed to disk, then renamed over `path`. A
// failure is Failure(its file error text) and leaves `path` as it was and
// no temporary file behind.
void ReplaceFileWhole(const std::string& path, const std::string& bytes);

// ReplaceFileWhole with the bytes of these settings.
void WriteSettingsFile(const std::string& path, const Settings& settings);

}  // namespace quaymark
