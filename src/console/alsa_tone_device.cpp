// The device is opened once and kept: signed 16-bit samples, as many
// channels as the device wants (each carries the same wave), at the rate
// nearest 48 kHz it offers. Each Play writes its notes and waits until the
// device has played them, so sounds come one at a time and a pause starts
// after the tune. A short buffer and period keep a 27 ms click from waiting
// behind a long buffer or a long period.
#include "console/alsa_tone_device.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace quaymark {

namespace {

constexpr unsigned kWantedRate = 48000;
constexpr unsigned kBufferMicroseconds = 60000;
constexpr unsigned kPeriodMicroseconds = 10000;
// A square wave at full scale is harsh; a quarter of it is plenty.
constexpr std::int16_t kLevel = 8192;
constexpr double kClickSeconds = 0.0005;
constexpr int kRecoveries = 3;

struct PcmCloser {
  void operator()(snd_pcm_t* pcm) const { snd_pcm_close(pcm); }
};
using Pcm = std::unique_ptr<snd_pcm_t, PcmCloser>;

struct Layout {
  unsigned rate = 0;
  unsigned channels = 0;
};

// ALSA writes its complaints to standard error, which is the screen.
void IgnoreAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

// Sets the device up for the samples made here; false when it cannot take them.
bool SetUp(snd_pcm_t* pcm, Layout& layout) {
  snd_pcm_hw_params_t* params = nullptr;
  snd_pcm_hw_params_alloca(&params);
  layout = {kWantedRate, 1};
  if (snd_pcm_hw_params_any(pcm, params) < 0 ||
      snd_pcm_hw_params_set_access(pcm, params, SND_PCM_ACCESS_RW_INTERLEAVED) < 0 ||
      snd_pcm_hw_params_set_format(pcm, params, SND_PCM_FORMAT_S16) < 0 ||
      snd_pcm_hw_params_set_channels_near(pcm, params, &layout.channels) < 0 ||
      snd_pcm_hw_params_set_rate_near(pcm, params, &layout.rate, nullptr) < 0) {
    return false;
  }
  unsigned buffer = kBufferMicroseconds, period = kPeriodMicroseconds;
  // Not every device offers these; its own sizes then serve.
  snd_pcm_hw_params_set_buffer_time_near(pcm, params, &buffer, nullptr);
  snd_pcm_hw_params_set_period_time_near(pcm, params, &period, nullptr);
  return snd_pcm_hw_params(pcm, params) >= 0 && layout.rate > 0 && layout.channels > 0;
}

// The samples of `notes` at `rate`, one channel: a square wave of kLevel for
// each tone below half the rate, a click for one above, zero for the rests.
std::vector<std::int16_t> Render(std::span<const Note> notes, unsigned rate) {
  const auto frame_at = [rate](double seconds) { return static_cast<std::size_t>(std::lround(seconds * rate)); };
  std::vector<std::int16_t> samples;
  double elapsed = 0;
  for (const Note& note : notes) {
    // Frames are counted from the start, so rounding never drifts.
    const std::size_t start = frame_at(elapsed);
    const std::size_t sound_end = frame_at(elapsed + note.sound_seconds);
    elapsed += note.sound_seconds + note.rest_seconds;
    samples.resize(frame_at(elapsed), 0);
    if (!(note.hertz > 0)) continue;
    if (2 * note.hertz >= rate) {
      const std::size_t click_end = std::min(sound_end, start + std::max<std::size_t>(1, frame_at(kClickSeconds)));
      std::fill(samples.begin() + start, samples.begin() + click_end, kLevel);
      continue;
    }
    for (std::size_t i = start; i < sound_end; ++i) {
      const double phase = std::fmod((i - start) * note.hertz / rate, 1.0);
      samples[i] = phase < 0.5 ? kLevel : -kLevel;
    }
  }
  return samples;
}

class AlsaToneDevice : public ToneDevice {
 public:
  AlsaToneDevice(Pcm pcm, Layout layout) : pcm_(std::move(pcm)), layout_(layout) {}

  bool Play(std::span<const Note> notes) override {
    const std::vector<std::int16_t> wave = Render(notes, layout_.rate);
    std::vector<std::int16_t> frames;
    frames.reserve(wave.size() * layout_.channels);
    for (const std::int16_t sample : wave) frames.insert(frames.end(), layout_.channels, sample);

    if (snd_pcm_prepare(pcm_.get()) < 0) return false;
    std::size_t done = 0;
    int recoveries = 0;
    while (done < wave.size()) {
      const snd_pcm_sframes_t written =
          snd_pcm_writei(pcm_.get(), frames.data() + done * layout_.channels, wave.size() - done);
      if (written >= 0) {
        done += static_cast<std::size_t>(written);
      } else if (written != -EINTR) {
        // A few underruns are recovered from; anything worse ends the sound.
        if (++recoveries > kRecoveries || snd_pcm_recover(pcm_.get(), static_cast<int>(written), 1) < 0) {
          return false;
        }
      }
    }
    // A signal (a resized window) may cut the wait short; the sound goes on.
    int drained = 0;
    while ((drained = snd_pcm_drain(pcm_.get())) == -EINTR) {
    }
    return drained >= 0;
  }

 private:
  Pcm pcm_;
  Layout layout_;
};

}  // namespace

std::unique_ptr<ToneDevice> OpenAlsaToneDevice() {
  snd_lib_error_set_handler(IgnoreAlsaMessage);
  snd_pcm_t* opened = nullptr;
  if (snd_pcm_open(&opened, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) return nullptr;
  Pcm pcm(opened);
  Layout layout;
  // The open never waits; the short sounds may, so writes block from here on.
  if (!SetUp(pcm.get(), layout) || snd_pcm_nonblock(pcm.get(), 0) < 0) return nullptr;
  return std::make_unique<AlsaToneDevice>(std::move(pcm), layout);
}

}  // namespace quaymark
