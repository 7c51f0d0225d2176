// The program's speaker. Tones and the tune go to the first tone device that
// opens, tried in order at the first tone or tune: nothing is opened while
// only beeps and pauses are asked for, as when sound is off. The beep sounds
// on that device once it is open, and on the bell speaker until then, or when
// no device opened; pauses are the bell speaker's. A device that fails is
// dropped, and from then on tones are silent and the beep is the bell's; a
// beep that fails rings the bell instead.
//
// A beep on the device sounds while the program goes on, and a beep asked
// for while one sounds is dropped: a paste of many refused keys sounds one
// beep, not one after another for as long as they would last.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "console/speaker.h"
#include "sound/tone_device.h"

namespace quaymark {

// Opens one kind of tone device; null when there is none to be had.
using ToneDeviceOpener = std::function<std::unique_ptr<ToneDevice>()>;

class SoundSpeaker : public Speaker {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // `bell` rings the beep without a device and waits out pauses; `openers`
  // are tried in order, once, when the first tone or tune is asked for;
  // `clock` tells when a beep has ended.
  SoundSpeaker(Speaker& bell, std::vector<ToneDeviceOpener> openers, Clock clock = std::chrono::steady_clock::now);

  void Beep() override;
  void Tone(double hertz, double ticks) override;
  void Tune() override;
  void Pause() override;

 private:
  // The open device, opened at the first call; null when none opened.
  ToneDevice* Device();
  // Plays `notes` on `device`, dropping the device when it fails.
  bool PlayOn(ToneDevice* device, std::span<const Note> notes);

  Speaker& bell_;
  std::vector<ToneDeviceOpener> openers_;
  Clock clock_;
  bool chosen_ = false;
  std::unique_ptr<ToneDevice> device_;
  // When the beep on the device ends; none sounds after it.
  std::chrono::steady_clock::time_point beep_ends_{};
};

// This system's tone devices in the order they are tried: the PC speaker of
// the virtual console on `terminal_fd`, then ALSA's default PCM device when
// the program was built with ALSA and ALSA's library is installed.
std::vector<ToneDeviceOpener> SystemToneDevices(int terminal_fd);

}  // namespace quaymark
