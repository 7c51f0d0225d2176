// A libasound.so.2 for the end-to-end tests, found through LD_LIBRARY_PATH:
// a device that always opens and takes whatever it is set up for, one
// channel at 48 kHz. QUAYMARK_FAKE_ALSA_WRITES says how many writes of
// samples it takes before it fails as an unplugged device does (unset: no
// end), and each write is noted as "write FRAMES" in the file that
// QUAYMARK_FAKE_ALSA_LOG names.
#include <alsa/asoundlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

int g_device;
int g_params;
long g_writes = 0;

bool Fails() {
  const char* limit = std::getenv("QUAYMARK_FAKE_ALSA_WRITES");
  return limit != nullptr && g_writes >= std::atol(limit);
}

void Note(const char* what, long frames) {
  const char* log = std::getenv("QUAYMARK_FAKE_ALSA_LOG");
  if (log == nullptr) return;
  if (std::FILE* file = std::fopen(log, "a")) {
    std::fprintf(file, "%s %ld\n", what, frames);
    std::fclose(file);
  }
}

}  // namespace

extern "C" {

int snd_lib_error_set_handler(snd_lib_error_handler_t) { return 0; }

int snd_pcm_open(snd_pcm_t** pcm, const char*, snd_pcm_stream_t, int) {
  *pcm = reinterpret_cast<snd_pcm_t*>(&g_device);
  return 0;
}

int snd_pcm_close(snd_pcm_t*) { return 0; }
int snd_pcm_nonblock(snd_pcm_t*, int) { return 0; }

int snd_pcm_hw_params_malloc(snd_pcm_hw_params_t** params) {
  *params = reinterpret_cast<snd_pcm_hw_params_t*>(&g_params);
  return 0;
}
void snd_pcm_hw_params_free(snd_pcm_hw_params_t*) {}
int snd_pcm_hw_params_any(snd_pcm_t*, snd_pcm_hw_params_t*) { return 0; }
int snd_pcm_hw_params_set_access(snd_pcm_t*, snd_pcm_hw_params_t*, snd_pcm_access_t) { return 0; }
int snd_pcm_hw_params_set_format(snd_pcm_t*, snd_pcm_hw_params_t*, snd_pcm_format_t) { return 0; }
int snd_pcm_hw_params_set_channels_near(snd_pcm_t*, snd_pcm_hw_params_t*, unsigned int* channels) {
  *channels = 1;
  return 0;
}
int snd_pcm_hw_params_set_rate_near(snd_pcm_t*, snd_pcm_hw_params_t*, unsigned int* rate, int*) {
  *rate = 48000;
  return 0;
}
int snd_pcm_hw_params_set_buffer_time_near(snd_pcm_t*, snd_pcm_hw_params_t*, unsigned int*, int*) { return 0; }
int snd_pcm_hw_params_set_period_time_near(snd_pcm_t*, snd_pcm_hw_params_t*, unsigned int*, int*) { return 0; }
int snd_pcm_hw_params(snd_pcm_t*, snd_pcm_hw_params_t*) { return 0; }

int snd_pcm_prepare(snd_pcm_t*) { return 0; }
int snd_pcm_drop(snd_pcm_t*) { return 0; }
int snd_pcm_start(snd_pcm_t*) { return 0; }
int snd_pcm_drain(snd_pcm_t*) { return 0; }
snd_pcm_state_t snd_pcm_state(snd_pcm_t*) { return SND_PCM_STATE_RUNNING; }
int snd_pcm_recover(snd_pcm_t*, int error, int) { return error; }

snd_pcm_sframes_t snd_pcm_writei(snd_pcm_t*, const void*, snd_pcm_uframes_t frames) {
  if (Fails()) {
    Note("failed", static_cast<long>(frames));
    return -ENODEV;
  }
  ++g_writes;
  Note("write", static_cast<long>(frames));
  return static_cast<snd_pcm_sframes_t>(frames);
}

}  // extern "C"
