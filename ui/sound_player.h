// The program's five short sounds, played from memory on a background thread without waiting.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace qitong::ui {

enum class Sound {
  ListClick,   // a folder listing finished
  Notice,      // rows queued, a link copied
  Delete,      // a task or a completed file removed
  Downloaded,  // a download finished
  Uploaded,    // an upload finished
};

// Most sounds that wait behind the one playing. Sounds play one after another, each to its end,
// in the order asked; when one more arrives while this many wait, the oldest waiting one is
// dropped, so a burst (many rows deleted at once) never leaves a long tail of sound behind.
inline constexpr int kMaxWaitingSounds = 2;

// Queues `sound` and returns at once; never blocks on audio. Thread-safe: callable from the GUI
// thread and from workers. The first call starts the player's thread, which reads the sound
// from the compiled-in resources and writes it to ALSA's "default" device. Where no audio device
// exists (or the program was built without ALSA) the call does nothing, and no error is printed.
void PlaySound(Sound sound);

// Waits until every sound asked for so far has been played (or dropped) and the device closed,
// or until `timeout` passes; true when the player is idle. For tests and tools; the GUI never
// needs to wait for a sound.
bool WaitForSounds(std::chrono::milliseconds timeout);

// PCM sound data found in a RIFF WAVE file held in memory.
struct WavData {
  int channels = 0;       // 1 or 2
  int sampleRate = 0;     // frames per second
  int bitsPerSample = 0;  // 8 (unsigned) or 16 (signed little-endian)
  std::string_view pcm;   // the sample bytes: a view into the parsed buffer, whole frames only
};

// Reads the "fmt " and "data" chunks of a RIFF WAVE image. Accepts uncompressed PCM (format 1)
// with 1 or 2 channels of 8 or 16 bits at 1,000 to 192,000 frames per second; other chunks are
// skipped. A data chunk that claims more bytes than the buffer holds is cut to what is there
// (and to whole frames). nullopt for anything else, including a file without sound data.
std::optional<WavData> ParseWav(std::string_view bytes);

}  // namespace qitong::ui
