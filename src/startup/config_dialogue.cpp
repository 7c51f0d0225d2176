// The configuration run: five questions asked one after the other on row 18
// in light grey on black, each answer tested before the next question, and
// the settings file written only once all five are accepted.
#include <string_view>

#include "console/line_input.h"
#include "console/text.h"
#include "startup/config_file.h"
#include "startup/parameters.h"
#include "startup/settings_file.h"
#include "startup/startup.h"

namespace quaymark {

namespace {

bool IsVideoKind(const std::string& answer) { return answer == "C" || answer == "M"; }
bool IsPort(const std::string& answer) { return answer.size() == 1 && IsPortDigit(answer[0]); }
bool IsSpeed(const std::string& answer) { return SpeedPasses(answer); }
bool IsYesOrNo(const std::string& answer) { return answer == "Y" || answer == "N"; }
bool IsAutoQuit(const std::string& answer) { return answer == "Y" || answer == "N" || answer == "A"; }

struct Question {
  std::string_view prompt;
  bool upper_case;
  bool (*accepts)(const std::string& answer);
  std::string Settings::*setting;
};

constexpr Question kQuestions[] = {
    {"Is your system C)olor or M)onochrome:", true, IsVideoKind, &Settings::VideoKind},
    {"Default Communications Port (1 to 8):", false, IsPort, &Settings::DefaultPort},
    {"Default Communications Speed (300 to 19200):", false, IsSpeed, &Settings::DefaultSpeed},
    {"Do you want sound? [Y/N]: ", true, IsYesOrNo, &Settings::SoundChoice},
    {"Automatic Quit after Send/Receive? [Y)es/N)o/A)sk]: ", true, IsAutoQuit, &Settings::AutoQuitChoice},
};

constexpr int kQuestionRow = 18, kQuestionColumn = 5, kQuestionWidth = 74;

std::string Ask(Console& console, const Question& question) {
  for (;;) {
    console.screen.Locate(kQuestionRow, kQuestionColumn);
    console.screen.PrintRun(' ', kQuestionWidth);
    console.screen.Locate(kQuestionRow, kQuestionColumn);
    std::string answer = ItemInput(console, question.prompt);
    if (question.upper_case) answer = ToUpper(answer);
    if (question.accepts(answer)) return answer;
    console.speaker.Beep();
  }
}

}  // namespace

void ConfigDialogue(Console& console, const ProgramState& state) {
  console.screen.SetColours(7, 0);
  Settings answers;
  for (const Question& question : kQuestions) answers.*question.setting = Ask(console, question);
  WriteSettingsFile(state.ConfigDir + std::string(kSettingsFileName), answers);
}

}  // namespace quaymark
