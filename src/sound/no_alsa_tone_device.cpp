// Built when ALSA was not found: there is no audio device to open.
#include "sound/alsa_tone_device.h"

namespace quaymark {

std::unique_ptr<ToneDevice> OpenAlsaToneDevice() { return nullptr; }

}  // namespace quaymark
