#include "sound/sound_speaker.h"

#include <array>
#include <utility>

#include "sound/alsa_tone_device.h"
#include "sound/vt_tone_device.h"

namespace quaymark {

namespace {

// C, D, E, F, G, A and B of octave 4 and C of octave 5, each 1/7 s (a
// fourteenth note at 120 beats a minute), sounding its first 7/8.
constexpr std::array<double, 8> kTuneHertz = {1047, 1175, 1319, 1397, 1568, 1760, 1976, 2093};
constexpr double kTuneNoteSeconds = 1.0 / 7;
constexpr double kTuneSoundPart = 7.0 / 8;

// The PC's beep.
constexpr Note kBeep{800, 0.25, 0};

}  // namespace

SoundSpeaker::SoundSpeaker(Speaker& bell, std::vector<ToneDeviceOpener> openers, Clock clock)
    : bell_(bell), openers_(std::move(openers)), clock_(std::move(clock)) {}

void SoundSpeaker::Beep() {
  const auto now = clock_();
  if (device_ && now < beep_ends_) return;
  if (device_ && device_->Start(kBeep)) {
    beep_ends_ = now + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                           std::chrono::duration<double>(kBeep.sound_seconds));
    return;
  }
  device_.reset();
  bell_.Beep();
}

void SoundSpeaker::Tone(double hertz, double ticks) {
  if (ticks <= 0) return;
  const Note note{hertz, ticks * kSecondsPerTick, 0};
  PlayOn(Device(), {&note, 1});
}

void SoundSpeaker::Tune() {
  std::array<Note, kTuneHertz.size()> notes;
  for (std::size_t i = 0; i < notes.size(); ++i) {
    notes[i] = {kTuneHertz[i], kTuneNoteSeconds * kTuneSoundPart, kTuneNoteSeconds * (1 - kTuneSoundPart)};
  }
  PlayOn(Device(), notes);
}

void SoundSpeaker::Pause() { bell_.Pause(); }

ToneDevice* SoundSpeaker::Device() {
  if (!chosen_) {
    chosen_ = true;
    for (const ToneDeviceOpener& open : openers_) {
      if ((device_ = open())) break;
    }
  }
  return device_.get();
}

bool SoundSpeaker::PlayOn(ToneDevice* device, std::span<const Note> notes) {
  if (device == nullptr) return false;
  // A tone cuts a beep short.
  beep_ends_ = {};
  if (device->Play(notes)) return true;
  device_.reset();
  return false;
}

std::vector<ToneDeviceOpener> SystemToneDevices(int terminal_fd) {
  return {
      [terminal_fd] { return OpenVtToneDevice(terminal_fd); },
      [] { return OpenAlsaToneDevice(); },
  };
}

}  // namespace quaymark
