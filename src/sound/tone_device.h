// A device that sounds tones: the PC speaker of a virtual console or an audio
// device. The speaker turns its beep, tones and tune into notes, each a tone
// of `hertz` for `sound_seconds` followed by `rest_seconds` of silence; a
// note of 0 hertz or less is a rest.
#pragma once

#include <span>

namespace quaymark {

struct Note {
  double hertz = 0;
  double sound_seconds = 0;
  double rest_seconds = 0;
};

class ToneDevice {
 public:
  virtual ~ToneDevice() = default;
  // Plays `notes` one after another and returns when the last has ended;
  // false when the device failed and can sound nothing more. A sound that
  // Start began is cut short.
  virtual bool Play(std::span<const Note> notes) = 0;
  // Begins to sound `note` and returns at once, while it sounds; false
  // when the device failed and can sound nothing more.
  virtual bool Start(const Note& note) = 0;
};

}  // namespace quaymark
