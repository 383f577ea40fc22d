// Sound playback: a queue served by one background thread that writes PCM to ALSA.
#include "ui/sound_player.h"

#include <QFile>
#include <QString>

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "ui/icons.h"

#ifdef QITONG_HAVE_ALSA
#include <alsa/asoundlib.h>
#endif

namespace qitong::ui {

namespace {

uint32_t ReadLe(std::string_view bytes, size_t at, int width) {
  uint32_t value = 0;
  for (int k = width - 1; k >= 0; --k) {
    value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<size_t>(k)]);
  }
  return value;
}

}  // namespace

std::optional<WavData> ParseWav(std::string_view bytes) {
  if (bytes.size() < 12 || bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "WAVE") {
    return std::nullopt;
  }
  bool haveFormat = false;
  bool haveData = false;
  uint32_t format = 0;
  WavData wav;
  // 64-bit positions: chunk lengths come from the file and may be anything.
  uint64_t pos = 12;
  while (pos + 8 <= bytes.size() && !(haveFormat && haveData)) {
    const std::string_view id = bytes.substr(pos, 4);
    const uint64_t length = ReadLe(bytes, pos + 4, 4);
    const uint64_t body = pos + 8;
    if (id == "fmt " && length >= 16 && body + 16 <= bytes.size()) {
      format = ReadLe(bytes, body, 2);
      wav.channels = static_cast<int>(ReadLe(bytes, body + 2, 2));
      wav.sampleRate = static_cast<int>(ReadLe(bytes, body + 4, 4));
      wav.bitsPerSample = static_cast<int>(ReadLe(bytes, body + 14, 2));
      haveFormat = true;
    } else if (id == "data") {
      const uint64_t available = bytes.size() - body;
      wav.pcm = bytes.substr(body, length < available ? length : available);
      haveData = true;
    }
    pos = body + length + (length & 1);  // chunks are padded to even lengths
  }
  if (!haveFormat || !haveData || format != 1 || wav.channels < 1 || wav.channels > 2 ||
      (wav.bitsPerSample != 8 && wav.bitsPerSample != 16) || wav.sampleRate < 1000 ||
      wav.sampleRate > 192000) {
    return std::nullopt;
  }
  const size_t frameBytes = static_cast<size_t>(wav.channels * wav.bitsPerSample / 8);
  wav.pcm = wav.pcm.substr(0, wav.pcm.size() - wav.pcm.size() % frameBytes);
  if (wav.pcm.empty()) return std::nullopt;
  return wav;
}

#ifdef QITONG_HAVE_ALSA

namespace {

constexpr std::array<const char*, 5> kSoundPaths = {
    ":/sounds/list_click.wav", ":/sounds/notice.wav",   ":/sounds/delete.wav",
    ":/sounds/downloaded.wav", ":/sounds/uploaded.wav",
};

// ALSA prints its configuration errors (no card, unknown PCM) to stderr by default; a machine
// without sound is normal for this program, so they are swallowed.
void QuietAlsaErrors(const char*, int, const char*, int, const char*, ...) {}

// One queue and one thread for the whole process.
//
// The player is created on first use and deliberately never destroyed, and its thread is
// detached: the process may end while a sound is being written, and neither waiting for the
// device nor tearing the queue down under a running thread is acceptable at exit. The thread
// touches nothing but the player and ALSA.
class Player {
 public:
  static Player& Instance() {
    static Player* const player = new Player();
    return *player;
  }

  void Enqueue(Sound sound) {
    std::lock_guard lock(mutex_);
    if (!started_) {
      started_ = true;
      std::thread([this] { Run(); }).detach();
    }
    if (waiting_.size() >= static_cast<size_t>(kMaxWaitingSounds)) waiting_.pop_front();
    waiting_.push_back(sound);
    wake_.notify_one();
  }

  bool WaitIdle(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return idle_.wait_for(lock, timeout, [this] { return waiting_.empty() && !playing_; });
  }

 private:
  Player() = default;

  void Run() {
    snd_lib_error_set_handler(QuietAlsaErrors);
    LoadSounds();
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return !waiting_.empty(); });
      const Sound sound = waiting_.front();
      waiting_.pop_front();
      playing_ = true;
      lock.unlock();
      Play(sounds_[static_cast<size_t>(sound)]);
      lock.lock();
      playing_ = false;
      if (waiting_.empty()) idle_.notify_all();
    }
  }

  // Copies the sounds out of the resources once, on the player's thread.
  void LoadSounds() {
    EnsureResourcesLoaded();
    for (size_t k = 0; k < kSoundPaths.size(); ++k) {
      QFile file(QString::fromLatin1(kSoundPaths[k]));
      if (!file.open(QIODevice::ReadOnly)) continue;
      const QByteArray bytes = file.readAll();
      sounds_[k].assign(bytes.constData(), static_cast<size_t>(bytes.size()));
    }
  }

  // Writes one sound to the default device and waits for it to finish. The device is opened
  // per sound so that it is free for other programs in between.
  static void Play(const std::string& wavBytes) {
    const std::optional<WavData> wav = ParseWav(wavBytes);
    if (!wav) return;
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0) < 0) return;
    const snd_pcm_format_t format =
        wav->bitsPerSample == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE;
    constexpr unsigned kLatencyMicroseconds = 100000;
    if (snd_pcm_set_params(pcm, format, SND_PCM_ACCESS_RW_INTERLEAVED,
                           static_cast<unsigned>(wav->channels),
                           static_cast<unsigned>(wav->sampleRate), 1, kLatencyMicroseconds) < 0) {
      snd_pcm_close(pcm);
      return;
    }
    const size_t frameBytes = static_cast<size_t>(wav->channels * wav->bitsPerSample / 8);
    const char* data = wav->pcm.data();
    snd_pcm_uframes_t remaining = wav->pcm.size() / frameBytes;
    while (remaining > 0) {
      const snd_pcm_sframes_t written = snd_pcm_writei(pcm, data, remaining);
      if (written < 0) {
        // An underrun or a suspend: recover once per error; give the sound up otherwise.
        if (snd_pcm_recover(pcm, static_cast<int>(written), 1) < 0) break;
        continue;
      }
      data += static_cast<size_t>(written) * frameBytes;
      remaining -= static_cast<snd_pcm_uframes_t>(written);
    }
    snd_pcm_drain(pcm);
    snd_pcm_close(pcm);
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<Sound> waiting_;
  bool playing_ = false;
  bool started_ = false;
  std::array<std::string, kSoundPaths.size()> sounds_;  // the player's thread only
};

}  // namespace

void PlaySound(Sound sound) { Player::Instance().Enqueue(sound); }

bool WaitForSounds(std::chrono::milliseconds timeout) {
  return Player::Instance().WaitIdle(timeout);
}

#else  // built without ALSA: sounds are silent

void PlaySound(Sound) {}

bool WaitForSounds(std::chrono::milliseconds) { return true; }

#endif

}  // namespace qitong::ui
