// Tones as square waves on ALSA's default PCM device, made at the rate the
// device plays. A tone at or above half that rate cannot be played and sounds
// as a short click.
#pragma once

#include <memory>

#include "sound/tone_device.h"

namespace quaymark {

// ALSA's default PCM device, its library loaded on the first call; null when
// the program was built without ALSA, the library or one of its functions is
// missing, or the device is missing, busy or unusable. Never waits for a busy
// device.
std::unique_ptr<ToneDevice> OpenAlsaToneDevice();

}  // namespace quaymark
