// The settings file, ConfigDir + "quaymark.cfg": the five Settings in file
// order, VideoKind, DefaultPort, DefaultSpeed, SoundChoice, AutoQuitChoice,
// each a line ended by CR LF, and nothing else. For C, 2, 2400, Y and A it
// is the 18 bytes "C\r\n2\r\n2400\r\nY\r\nA\r\n".
#pragma once

#include <string>

#include "records/replacement_file.h"  // ReplaceFileWhole, which writes the file
#include "state/program_state.h"

namespace quaymark {

// The bytes of the file for these settings.
std::string SettingsFileText(const Settings& settings);

// ReplaceFileWhole with the bytes of these settings.
void WriteSettingsFile(const std::string& path, const Settings& settings);

}  // namespace quaymark
