// ALSA's library is loaded when the device is first opened, not with the
// program, so that a run with sound off never maps it; the few functions used
// here are looked up in it then, into one table (Alsa).
//
// The device is opened once and kept: signed 16-bit samples, as many
// channels as the device wants (each carries the same wave), at the rate
// nearest 48 kHz it offers. Each Play writes its notes and waits until the
// device has played them, so sounds come one at a time and a pause starts
// after the tune. Start writes its note without waiting, as much of it as
// the buffer takes, and lets the device play it meanwhile: the buffer holds
// a beep, and a short period keeps the end of a 27 ms click from waiting
// behind a long one. Every sound first drops what still plays.
#include "sound/alsa_tone_device.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "os/fd_io.h"
#include "os/loaded_library.h"

namespace quaymark {

namespace {

constexpr unsigned kWantedRate = 48000;
constexpr unsigned kBufferMicroseconds = 300000;
constexpr unsigned kPeriodMicroseconds = 10000;
// A square wave at full scale is harsh; a quarter of it is plenty.
constexpr std::int16_t kLevel = 8192;
constexpr double kClickSeconds = 0.0005;
constexpr int kRecoveries = 3;

// ALSA's functions used here, each member named as the function it holds.
struct Alsa {
  decltype(&::snd_lib_error_set_handler) snd_lib_error_set_handler;
  decltype(&::snd_pcm_open) snd_pcm_open;
  decltype(&::snd_pcm_close) snd_pcm_close;
  decltype(&::snd_pcm_nonblock) snd_pcm_nonblock;
  decltype(&::snd_pcm_hw_params_malloc) snd_pcm_hw_params_malloc;
  decltype(&::snd_pcm_hw_params_free) snd_pcm_hw_params_free;
  decltype(&::snd_pcm_hw_params_any) snd_pcm_hw_params_any;
  decltype(&::snd_pcm_hw_params_set_access) snd_pcm_hw_params_set_access;
  decltype(&::snd_pcm_hw_params_set_format) snd_pcm_hw_params_set_format;
  decltype(&::snd_pcm_hw_params_set_channels_near) snd_pcm_hw_params_set_channels_near;
  decltype(&::snd_pcm_hw_params_set_rate_near) snd_pcm_hw_params_set_rate_near;
  decltype(&::snd_pcm_hw_params_set_buffer_time_near) snd_pcm_hw_params_set_buffer_time_near;
  decltype(&::snd_pcm_hw_params_set_period_time_near) snd_pcm_hw_params_set_period_time_near;
  decltype(&::snd_pcm_hw_params) snd_pcm_hw_params;
  decltype(&::snd_pcm_prepare) snd_pcm_prepare;
  decltype(&::snd_pcm_writei) snd_pcm_writei;
  decltype(&::snd_pcm_recover) snd_pcm_recover;
  decltype(&::snd_pcm_drain) snd_pcm_drain;
  decltype(&::snd_pcm_drop) snd_pcm_drop;
  decltype(&::snd_pcm_start) snd_pcm_start;
  decltype(&::snd_pcm_state) snd_pcm_state;
};

// ALSA's library and its functions, loaded at the first call; null, then and
// on every later call, when the library or one of the functions is missing.
const Alsa* LoadAlsa() {
  static const std::optional<Alsa> loaded = []() -> std::optional<Alsa> {
    void* library = OpenLibrary("libasound.so.2");
    if (library == nullptr) return std::nullopt;
    Alsa alsa{};
#define QUAYMARK_RESOLVE(function) Resolve(library, #function, alsa.function)
    const bool complete =
        QUAYMARK_RESOLVE(snd_lib_error_set_handler) && QUAYMARK_RESOLVE(snd_pcm_open) &&
        QUAYMARK_RESOLVE(snd_pcm_close) && QUAYMARK_RESOLVE(snd_pcm_nonblock) &&
        QUAYMARK_RESOLVE(snd_pcm_hw_params_malloc) && QUAYMARK_RESOLVE(snd_pcm_hw_params_free) &&
        QUAYMARK_RESOLVE(snd_pcm_hw_params_any) && QUAYMARK_RESOLVE(snd_pcm_hw_params_set_access) &&
        QUAYMARK_RESOLVE(snd_pcm_hw_params_set_format) && QUAYMARK_RESOLVE(snd_pcm_hw_params_set_channels_near) &&
        QUAYMARK_RESOLVE(snd_pcm_hw_params_set_rate_near) && QUAYMARK_RESOLVE(snd_pcm_hw_params_set_buffer_time_near) &&
        QUAYMARK_RESOLVE(snd_pcm_hw_params_set_period_time_near) && QUAYMARK_RESOLVE(snd_pcm_hw_params) &&
        QUAYMARK_RESOLVE(snd_pcm_prepare) && QUAYMARK_RESOLVE(snd_pcm_writei) && QUAYMARK_RESOLVE(snd_pcm_recover) &&
        QUAYMARK_RESOLVE(snd_pcm_drain) && QUAYMARK_RESOLVE(snd_pcm_drop) && QUAYMARK_RESOLVE(snd_pcm_start) &&
        QUAYMARK_RESOLVE(snd_pcm_state);
#undef QUAYMARK_RESOLVE
    if (complete) return alsa;  // the library stays loaded while the program runs
    CloseLibrary(library);
    return std::nullopt;
  }();
  return loaded ? &*loaded : nullptr;
}

struct PcmCloser {
  const Alsa* alsa;
  void operator()(snd_pcm_t* pcm) const { alsa->snd_pcm_close(pcm); }
};
using Pcm = std::unique_ptr<snd_pcm_t, PcmCloser>;

struct Layout {
  unsigned rate = 0;
  unsigned channels = 0;
};

// ALSA writes its complaints to standard error, which is the screen.
void IgnoreAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

// Sets the device up for the samples made here; false when it cannot take them.
bool SetUp(const Alsa& alsa, snd_pcm_t* pcm, Layout& layout) {
  snd_pcm_hw_params_t* allocated = nullptr;
  if (alsa.snd_pcm_hw_params_malloc(&allocated) < 0) return false;
  const std::unique_ptr<snd_pcm_hw_params_t, decltype(alsa.snd_pcm_hw_params_free)> params(allocated,
                                                                                           alsa.snd_pcm_hw_params_free);
  layout = {kWantedRate, 1};
  if (alsa.snd_pcm_hw_params_any(pcm, params.get()) < 0 ||
      alsa.snd_pcm_hw_params_set_access(pcm, params.get(), SND_PCM_ACCESS_RW_INTERLEAVED) < 0 ||
      alsa.snd_pcm_hw_params_set_format(pcm, params.get(), SND_PCM_FORMAT_S16) < 0 ||
      alsa.snd_pcm_hw_params_set_channels_near(pcm, params.get(), &layout.channels) < 0 ||
      alsa.snd_pcm_hw_params_set_rate_near(pcm, params.get(), &layout.rate, nullptr) < 0) {
    return false;
  }
  unsigned buffer = kBufferMicroseconds, period = kPeriodMicroseconds;
  // Not every device offers these; its own sizes then serve.
  alsa.snd_pcm_hw_params_set_buffer_time_near(pcm, params.get(), &buffer, nullptr);
  alsa.snd_pcm_hw_params_set_period_time_near(pcm, params.get(), &period, nullptr);
  return alsa.snd_pcm_hw_params(pcm, params.get()) >= 0 && layout.rate > 0 && layout.channels > 0;
}

// The samples of `notes` at `rate`, one channel: a square wave of kLevel for
// each tone below half the rate, a click for one above, zero for the rests.
std::vector<std::int16_t> Render(std::span<const Note> notes, unsigned rate) {
  // Times are never negative, so adding a half and dropping the fraction
  // rounds. <cmath>'s rounding would add libm to what the program,
  // libstdc++ linked in as it is by default, loads at start.
  const auto frame_at = [rate](double seconds) { return static_cast<std::size_t>(seconds * rate + 0.5); };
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
      // Even half periods are high, odd ones low.
      const auto half_periods = static_cast<std::uint64_t>(2 * (static_cast<double>(i - start) * note.hertz / rate));
      samples[i] = half_periods % 2 == 0 ? kLevel : -kLevel;
    }
  }
  return samples;
}

class AlsaToneDevice : public ToneDevice {
 public:
  AlsaToneDevice(const Alsa& alsa, Pcm pcm, Layout layout) : alsa_(alsa), pcm_(std::move(pcm)), layout_(layout) {}

  bool Play(std::span<const Note> notes) override {
    const std::vector<std::int16_t> frames = Frames(notes);
    if (!Prepare()) return false;
    std::size_t done = 0;
    int recoveries = 0;
    while (done < FrameCount(frames)) {
      const snd_pcm_sframes_t written = RetryOnInterruptCode([&] { return Write(frames, done); });
      if (written >= 0) {
        done += static_cast<std::size_t>(written);
      } else {
        // A few underruns are recovered from; anything worse ends the sound.
        if (++recoveries > kRecoveries || alsa_.snd_pcm_recover(pcm_.get(), static_cast<int>(written), 1) < 0) {
          return false;
        }
      }
    }
    // A signal (a resized window) may cut the wait short; the sound goes on.
    return RetryOnInterruptCode([&] { return alsa_.snd_pcm_drain(pcm_.get()); }) >= 0;
  }

  bool Start(const Note& note) override {
    const std::vector<std::int16_t> frames = Frames({&note, 1});
    if (!Prepare() || alsa_.snd_pcm_nonblock(pcm_.get(), 1) < 0) return false;
    std::size_t done = 0;
    bool failed = false;
    while (done < FrameCount(frames)) {
      const snd_pcm_sframes_t written = RetryOnInterruptCode([&] { return Write(frames, done); });
      // A buffer too short for the whole note (-EAGAIN) plays what it took.
      failed = written < 0 && written != -EAGAIN;
      if (written <= 0) break;
      done += static_cast<std::size_t>(written);
    }
    // A note shorter than the buffer waits for more unless it is started.
    if (!failed && alsa_.snd_pcm_state(pcm_.get()) == SND_PCM_STATE_PREPARED && done > 0) {
      failed = alsa_.snd_pcm_start(pcm_.get()) < 0;
    }
    return alsa_.snd_pcm_nonblock(pcm_.get(), 0) >= 0 && !failed;
  }

 private:
  // The samples of `notes` in every channel.
  std::vector<std::int16_t> Frames(std::span<const Note> notes) const {
    const std::vector<std::int16_t> wave = Render(notes, layout_.rate);
    std::vector<std::int16_t> frames;
    frames.reserve(wave.size() * layout_.channels);
    for (const std::int16_t sample : wave) frames.insert(frames.end(), layout_.channels, sample);
    return frames;
  }

  // Drops what still sounds and readies the device for new samples.
  bool Prepare() {
    alsa_.snd_pcm_drop(pcm_.get());
    return alsa_.snd_pcm_prepare(pcm_.get()) >= 0;
  }

  std::size_t FrameCount(const std::vector<std::int16_t>& frames) const { return frames.size() / layout_.channels; }

  // Writes the frames from frame `done` on: how many were taken, or the error.
  snd_pcm_sframes_t Write(const std::vector<std::int16_t>& frames, std::size_t done) {
    return alsa_.snd_pcm_writei(pcm_.get(), frames.data() + done * layout_.channels, FrameCount(frames) - done);
  }

  const Alsa& alsa_;
  Pcm pcm_;
  Layout layout_;
};

}  // namespace

std::unique_ptr<ToneDevice> OpenAlsaToneDevice() {
  const Alsa* alsa = LoadAlsa();
  if (alsa == nullptr) return nullptr;
  alsa->snd_lib_error_set_handler(IgnoreAlsaMessage);
  snd_pcm_t* opened = nullptr;
  if (alsa->snd_pcm_open(&opened, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) return nullptr;
  Pcm pcm(opened, PcmCloser{alsa});
  Layout layout;
  // The open never waits; the short sounds may, so writes block from here on.
  if (!SetUp(*alsa, pcm.get(), layout) || alsa->snd_pcm_nonblock(pcm.get(), 0) < 0) return nullptr;
  return std::make_unique<AlsaToneDevice>(*alsa, std::move(pcm), layout);
}

}  // namespace quaymark
