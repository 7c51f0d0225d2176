// Fakes of the console services for unit tests: a scripted keyboard, a
// recording speaker, a shell that records what it was asked to run and
// where, and a system with a chosen environment, date and directory.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/console.h"

namespace quaymark::testing {

// Thrown when the code under test wants a key the script does not have, so
// a test that would wait forever fails instead.
struct KeysExhausted : std::runtime_error {
  KeysExhausted() : std::runtime_error("the scripted keys ran out") {}
};

// Key scripts: Keys("abc") types three keys; Enter(), Esc(), Up() ...
std::string Up();
std::string Down();
std::string Left();
std::string Right();
std::string Home();
std::string End();
std::string Del();
std::string F1();
inline std::string Enter() { return "\r"; }
inline std::string Esc() { return "\x1b"; }
inline std::string Backspace() { return "\b"; }

class ScriptedKeyboard : public Keyboard {
 public:
  // Each string is one key text.
  void Add(std::string key) { keys_.push_back(std::move(key)); }
  // Each character of `text` is one key; a line adds Enter.
  void Type(const std::string& text);
  void TypeLine(const std::string& text) {
    Type(text);
    Add(Enter());
  }
  std::size_t Remaining() const { return keys_.size(); }

  std::string ReadKey() override;
  bool WaitForKey(std::chrono::milliseconds limit) override;
  std::vector<std::chrono::milliseconds> waits;

 private:
  std::deque<std::string> keys_;
};

// Keeps what was asked of it: "beep", "tone 550 0.5", "tune", "pause".
class RecordingSpeaker : public Speaker {
 public:
  void Beep() override { sounds.push_back("beep"); }
  void Tone(double hertz, double ticks) override;
  void Tune() override { sounds.push_back("tune"); }
  void Pause() override { sounds.push_back("pause"); }
  std::vector<std::string> sounds;
};

class FakeSystem : public System {
 public:
  std::string GetEnv(const std::string& name) override;
  std::string Today() override { return today; }
  std::optional<std::string> CurrentDir() override { return cwd; }
  bool ChangeDir(const std::string& path) override;
  std::string LocaleCodeset() override { return codeset; }
  std::optional<std::vector<DirEntry>> ListDir(const std::string& path, const DirFilter& filter) override;
  // The words split at blanks, each looked up in `dirs` (from `cwd`, or
  // whole when it starts with "/"); `expansions` gives the words of a text
  // the shell would expand otherwise, or nothing for one it refuses.
  std::optional<std::vector<DirEntry>> ExpandWords(const std::string& words) override;
  // `now`, which then moves on by `tick`.
  Moment Now() override;
  // `now` on the wall clock.
  std::int64_t FileTimeNow() override;

  // Puts a regular file of `size` bytes, changed now unless `changed_ns`
  // says when, or a directory, into `directory` (made when missing),
  // replacing one of the same name.
  void AddFile(const std::string& directory, const std::string& name, std::uint64_t size = 0,
               std::optional<std::int64_t> changed_ns = std::nullopt);
  void AddDir(const std::string& directory, const std::string& name);
  // The names whose entries the listings looked up, as the real system
  // would with a status call: those the name test of a filter took.
  std::vector<std::string> looked_up;

  std::map<std::string, std::string> env;
  std::string today = "12-22-2026";
  std::optional<std::string> cwd = std::string("/home/user");
  // Directories that cannot be entered; every other one can.
  std::set<std::string> missing;
  std::vector<std::string> changes;
  std::string codeset = "UTF-8";
  // What each directory that can be listed holds.
  std::map<std::string, std::vector<DirEntry>> dirs;
  std::map<std::string, std::optional<std::vector<std::string>>> expansions;
  // The texts ExpandWords was asked to expand.
  std::vector<std::string> expanded;
  Moment now{std::chrono::system_clock::time_point(std::chrono::seconds(1797931800)), {}};
  std::chrono::milliseconds tick{1500};
};

struct RunCommand {
  std::string command;
  std::string directory;
  bool operator==(const RunCommand&) const = default;
};

// Runs nothing: notes each command and the directory it would run in,
// gives `status` back, and tells it to the command's AtEnd, noting the
// notice that would then wait for a key.
class FakeShell : public Shell {
 public:
  explicit FakeShell(FakeSystem& system) : system_(system) {}
  int Run(const std::string& command, const AtEnd& at_end) override;
  // Watched runs are recorded as runs too; `watched` scripts them (what the
  // command writes, the ticks), and without it the command is not watched.
  std::optional<int> RunWatched(const std::string& command, const Watch& watch) override;
  void Interactive() override { ++interactive_runs; }

  std::vector<RunCommand> runs;
  std::function<void(const Watch& watch)> watched;
  int watched_runs = 0;
  std::vector<std::string> notices;
  int interactive_runs = 0;
  int status = 0;

 private:
  FakeSystem& system_;
};

// A complete fake console, for tests that need all of it.
struct FakeConsole {
  Screen screen;
  ScriptedKeyboard keys;
  RecordingSpeaker speaker;
  FakeSystem system;
  FakeShell shell{system};
  Console console{screen, keys, speaker, shell, system};
};

// The screen as 25 lines of glyphs (UTF-8), and as 25 lines of colours of
// two characters a cell: the foreground 0-9, a-f, or g-v when blinking
// (16 to 31), then the background 0-7.
std::string DumpGlyphs(const Screen& screen);
std::string DumpColours(const Screen& screen);
// Row `row` as UTF-8, trailing blanks kept.
std::string RowGlyphs(const Screen& screen, int row);

// Compares `actual` with the file tests/<relative_path>; with the
// environment variable QUAYMARK_UPDATE_GOLDEN set, writes it instead.
void ExpectGolden(const std::string& relative_path, const std::string& actual);

}  // namespace quaymark::testing
