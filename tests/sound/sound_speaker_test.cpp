// The speaker's choice of tone device: devices that count how often they are
// opened and keep the notes they are given.
#include "sound/sound_speaker.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <vector>

#include "sound/alsa_test_config.h"
#include "support/fakes.h"

namespace quaymark {
namespace {

using namespace quaymark::testing;

// Keeps the notes it plays and those it starts; fails to play, or to start,
// where told to.
class FakeToneDevice : public ToneDevice {
 public:
  FakeToneDevice(std::vector<Note>& played, bool play_fails, bool start_fails)
      : played_(played), play_fails_(play_fails), start_fails_(start_fails) {}
  bool Play(std::span<const Note> notes) override {
    played_.insert(played_.end(), notes.begin(), notes.end());
    return !play_fails_;
  }
  bool Start(const Note& note) override {
    played_.push_back(note);
    return !start_fails_;
  }

 private:
  std::vector<Note>& played_;
  bool play_fails_, start_fails_;
};

class SoundSpeakerTest : public ::testing::Test {
 protected:
  // kFailing fails at once; kBeepFails plays tones and fails at a beep.
  enum Kind { kAbsent, kWorking, kFailing, kBeepFails };

  // A speaker trying one device of each kind given, in order, on a clock
  // the test moves.
  SoundSpeaker Speaker(std::vector<Kind> kinds) {
    std::vector<ToneDeviceOpener> openers;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
      openers.push_back([this, i, kind = kinds[i]]() -> std::unique_ptr<ToneDevice> {
        ++opens[i];
        if (kind == kAbsent) return nullptr;
        return std::make_unique<FakeToneDevice>(played, kind == kFailing, kind == kFailing || kind == kBeepFails);
      });
    }
    return SoundSpeaker(bell, std::move(openers), [this] { return now; });
  }

  RecordingSpeaker bell;
  std::array<int, 3> opens{};
  std::vector<Note> played;
  std::chrono::steady_clock::time_point now{};
};

void ExpectNote(const Note& note, double hertz, double sound_seconds, double rest_seconds) {
  EXPECT_EQ(note.hertz, hertz);
  EXPECT_NEAR(note.sound_seconds, sound_seconds, 1e-9);
  EXPECT_NEAR(note.rest_seconds, rest_seconds, 1e-9);
}

TEST_F(SoundSpeakerTest, OpensNothingForBeepsAndPauses) {
  SoundSpeaker speaker = Speaker({kWorking, kWorking});
  speaker.Beep();
  speaker.Pause();
  speaker.Beep();
  EXPECT_EQ(opens, (std::array<int, 3>{0, 0, 0}));
  EXPECT_EQ(bell.sounds, (std::vector<std::string>{"beep", "pause", "beep"}));
}

TEST_F(SoundSpeakerTest, OpensTheFirstDeviceThatOpensAtTheFirstToneAndKeepsIt) {
  SoundSpeaker speaker = Speaker({kAbsent, kWorking, kWorking});
  speaker.Tone(550, 0.5);
  speaker.Tone(32763, 0.5);
  speaker.Beep();
  speaker.Pause();
  EXPECT_EQ(opens, (std::array<int, 3>{1, 1, 0}));
  ASSERT_EQ(played.size(), 3u);
  ExpectNote(played[0], 550, 0.5 / 18.2, 0);
  ExpectNote(played[1], 32763, 0.5 / 18.2, 0);
  ExpectNote(played[2], 800, 0.25, 0);
  EXPECT_EQ(bell.sounds, std::vector<std::string>{"pause"}) << "the device beeps; the bell pauses";
}

TEST_F(SoundSpeakerTest, PlaysTheTuneAsEightNotesOfOneSeventhSecondSoundingTheirFirstSevenEighths) {
  SoundSpeaker speaker = Speaker({kWorking});
  speaker.Tune();
  const double hertz[] = {1047, 1175, 1319, 1397, 1568, 1760, 1976, 2093};
  ASSERT_EQ(played.size(), 8u);
  for (int i = 0; i < 8; ++i) ExpectNote(played[i], hertz[i], 1.0 / 8, 1.0 / 56);
}

TEST_F(SoundSpeakerTest, WithoutADeviceIsSilentAndBeepsWithTheBell) {
  SoundSpeaker speaker = Speaker({kAbsent, kAbsent});
  speaker.Tone(550, 0.5);
  speaker.Tune();
  speaker.Beep();
  speaker.Tone(550, 0.5);
  EXPECT_EQ(opens, (std::array<int, 3>{1, 1, 0})) << "each is tried once";
  EXPECT_EQ(bell.sounds, std::vector<std::string>{"beep"});
}

TEST_F(SoundSpeakerTest, DropsAFailedDeviceForGood) {
  SoundSpeaker speaker = Speaker({kFailing, kWorking});
  speaker.Tone(550, 0.5);
  speaker.Tune();
  speaker.Beep();
  EXPECT_EQ(opens, (std::array<int, 3>{1, 0, 0}));
  EXPECT_EQ(played.size(), 1u) << "nothing is sent after the failure";
  EXPECT_EQ(bell.sounds, std::vector<std::string>{"beep"});
}

TEST_F(SoundSpeakerTest, ABeepAskedForWhileOneSoundsIsDropped) {
  using std::chrono::milliseconds;
  SoundSpeaker speaker = Speaker({kWorking});
  speaker.Tone(550, 0.5);
  played.clear();
  for (const int at : {0, 1, 100, 249, 250, 300, 499, 500}) {
    now = std::chrono::steady_clock::time_point(milliseconds(1000 + at));
    speaker.Beep();
  }
  EXPECT_EQ(played.size(), 3u) << "at 0, 250 and 500 ms";
  // A tone cuts the beep short; the next beep sounds.
  speaker.Tone(550, 0.5);
  speaker.Beep();
  EXPECT_EQ(played.size(), 5u);
  EXPECT_TRUE(bell.sounds.empty());
}

TEST_F(SoundSpeakerTest, TheBellRingsForEveryBeepWhileThereIsNoDevice) {
  SoundSpeaker speaker = Speaker({kAbsent});
  speaker.Tone(550, 0.5);
  for (int i = 0; i < 3; ++i) speaker.Beep();
  EXPECT_EQ(bell.sounds, (std::vector<std::string>{"beep", "beep", "beep"}));
}

// The two ways a device fails the beep: there is none, or it opened and
// fails, at a tone before the beep or at the beep itself. Each time the bell
// rings, and rings from then on.
TEST_F(SoundSpeakerTest, EveryWayTheDeviceFailsTheBeepRingsTheBell) {
  struct Case {
    const char* what;
    Kind kind;
  } cases[] = {{"no device", kAbsent}, {"fails at a tone", kFailing}, {"fails at the beep", kBeepFails}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bell.sounds.clear();
    played.clear();
    SoundSpeaker speaker = Speaker({c.kind});
    speaker.Tone(550, 0.5);
    speaker.Beep();
    speaker.Tone(550, 0.5);
    speaker.Beep();
    EXPECT_EQ(bell.sounds, (std::vector<std::string>{"beep", "beep"}));
    EXPECT_LE(played.size(), 2u) << "nothing is sent after the failure";
  }
}

// The system's devices where the terminal is no virtual console and ALSA's
// default device is missing: tones fall silent, the beep is the bell's.
TEST(SystemToneDevices, FallBackToTheBell) {
  AlsaTestConfig config;
  config.SetDefaultDevice(kMissingAlsaDevice);
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  RecordingSpeaker bell;
  {
    SoundSpeaker speaker(bell, SystemToneDevices(pipe_fds[1]));
    speaker.Tone(550, 0.5);
    speaker.Tune();
    speaker.Beep();
    speaker.Pause();
  }
  close(pipe_fds[0]);
  close(pipe_fds[1]);
  EXPECT_EQ(bell.sounds, (std::vector<std::string>{"beep", "pause"}));
}

}  // namespace
}  // namespace quaymark
