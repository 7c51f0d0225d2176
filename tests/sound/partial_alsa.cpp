// A libasound.so.2 with ALSA's two functions that open a device, and none of
// those that set it up or play on it: a library the program must take for no
// ALSA at all. It says on standard error that it was loaded.
#include <alsa/asoundlib.h>

#include <cstdio>

namespace {

[[gnu::constructor]] void SayLoaded() { std::fputs("partial ALSA library loaded; ", stderr); }

}  // namespace

int snd_lib_error_set_handler(snd_lib_error_handler_t) { return 0; }

// Opens a device that nothing else here can use.
int snd_pcm_open(snd_pcm_t** pcm, const char*, snd_pcm_stream_t, int) {
  static int device;
  *pcm = reinterpret_cast<snd_pcm_t*>(&device);
  return 0;
}
