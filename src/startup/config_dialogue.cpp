// The configuration run: five questions asked one after the other on row 18
// in light grey on black, each answer tested before the next question, and
// the settings file written only once all five are accepted.
//
// Three steps lead a first run on: the directory must take a new file
// before anything is asked, so that no answers are typed in vain; a colour
// system gets the demo's colour file where it has none, since a normal
// start on a colour system needs both files; and without a protocol table,
// where the first Send would end the program, the last words say how to
// start from the demo's.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "console/failure.h"
#include "console/line_input.h"
#include "console/system_text.h"
#include "console/text.h"
#include "records/protocol_table.h"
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
    {"Default Communications Speed (300 to 4000000):", false, IsSpeed, &Settings::DefaultSpeed},
    {"Do you want sound? [Y/N]: ", true, IsYesOrNo, &Settings::SoundChoice},
    {"Automatic Quit after Send/Receive? [Y)es/N)o/A)sk]: ", true, IsAutoQuit, &Settings::AutoQuitChoice},
};

constexpr int kQuestionRow = 18, kQuestionColumn = 5, kQuestionWidth = 74;

// The demo's colours (examples/quayclr.cfg), byte for byte.
constexpr std::string_view kDefaultColourFile =
    "Backdrop=3;1\r\nFrame=11;1\r\nText=15;1\r\nHighlight=1;3\r\nScheme=blue and cyan\r\n";

// A directory that cannot take a new file ends the run before its first
// question, with the directory in the failure's report.
void CheckWritable(Console& console, const std::string& config_dir) {
  const std::string directory = config_dir.empty() ? "." : config_dir;
  if (access(directory.c_str(), W_OK | X_OK) == 0) return;
  // A directory that is not there is "Path not found", as when writing.
  const std::string text = errno == ENOENT ? "Path not found" : FileErrorText(errno);
  const SystemEncoding encoding(console.system.LocaleCodeset());
  throw Failure(text, "configuration of " + encoding.Shown(ConfigDirShown(console.system, config_dir)));
}

// Anything already at the colour file's place, even what the reader would
// not take, is the user's and stays.
bool NothingAt(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) != 0 && errno == ENOENT;
}

// Below the last answer: where the demo's table is and where it goes.
void TellOfTheDemoTable(Console& console, const std::string& config_dir) {
  struct stat info {};
  const std::string table = ProtocolTablePath(config_dir);
  if (stat(table.c_str(), &info) == 0 && info.st_size > 0) return;
  console.screen.PrintLine("No protocol table yet. To start from the demo's, copy its proto.cfg, in");
  console.screen.PrintLine("share/quaymark/examples of the install (man quaymark), beside quaymark.cfg.");
}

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
  CheckWritable(console, state.ConfigDir);
  console.screen.SetColours(7, 0);
  Settings answers;
  for (const Question& question : kQuestions) answers.*question.setting = Ask(console, question);
  WriteSettingsFile(state.ConfigDir + std::string(kSettingsFileName), answers);
  const std::string colour_file = state.ConfigDir + std::string(kColourFileName);
  if (answers.VideoKind == "C" && NothingAt(colour_file))
    ReplaceFileWhole(colour_file, std::string(kDefaultColourFile));
  TellOfTheDemoTable(console, state.ConfigDir);
}

}  // namespace quaymark
