// Tests of the WAV reader and of sound playback through ALSA's configuration of the "default" PCM.
#include <QtTest>

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#if __has_include(<alsa/asoundlib.h>)
#include <alsa/asoundlib.h>
// Left undefined when the header is absent; #if reads an undefined name as 0, so the checks below
// need no other definition.
#define QITONG_TEST_HAVE_ALSA 1
#endif

#include "ui/icons.h"
#include "ui/sound_player.h"

using namespace qitong::ui;
using namespace std::chrono_literals;

namespace {

// Builds small WAV images in memory for ParseWav(), checks the program's own sounds with the same
// reader, and plays two of them and a third through ALSA devices set up by the tests. Le() writes
// little-endian numbers, Chunk() and Format() build on it, and Riff() wraps the result. The
// playback tests share a temporary home folder, which initTestCase() must put in place before a
// device is opened. Each of them writes its own ALSA settings and waits for the player to become
// idle before it looks at the outcome.
std::string Le(uint32_t value, int width) {
  std::string bytes;
  for (int k = 0; k < width; ++k) bytes += static_cast<char>((value >> (8 * k)) & 0xFF);
  return bytes;
}

// A nonzero claimed length is written in place of the real one, for images that lie about their
// size. An odd body gets a pad byte that the length does not count: "abc" has length 3 but takes 4
// + 4 + 3 + 1 = 12 bytes.
std::string Chunk(const std::string& id, const std::string& body, uint32_t claimed = 0) {
  std::string chunk = id + Le(claimed ? claimed : static_cast<uint32_t>(body.size()), 4) + body;
  if (body.size() % 2 == 1) chunk += '\0';
  return chunk;
}

// Makes the 16-byte PCM form of the chunk. The block size is the bytes of one frame: stereo 8-bit
// gives 2 * 8 / 8 = 2, and at rate 8000 that is 16000 bytes a second.
std::string Format(int format, int channels, int rate, int bits) {
  const int block = channels * bits / 8;
  return Chunk("fmt ", Le(format, 2) + Le(channels, 2) + Le(rate, 4) + Le(rate * block, 4) +
                           Le(block, 2) + Le(bits, 2));
}

// The 4 stands for the "WAVE" tag, which the RIFF length covers along with the chunks.
std::string Riff(const std::string& chunks) {
  return "RIFF" + Le(static_cast<uint32_t>(4 + chunks.size()), 4) + "WAVE" + chunks;
}

// Gives an empty array when the resource cannot be opened, so a missing sound shows up as a wrong
// size.
QByteArray ResourceBytes(const QString& path) {
  EnsureResourcesLoaded();
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class SoundPlayerTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // ALSA reads ~/.asoundrc; give it a HOME of our own before anything opens a device, so that
    // the tests decide what "default" is and never make a sound on the machine running them.
    QVERIFY(home_.isValid());
    qputenv("HOME", QFile::encodeName(home_.path()));
    // ALSA also looks for user settings under the XDG configuration folder, so that has to point
    // into the temporary home as well.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home_.filePath(".config")));
  }

  void readsPcmWaveImages_data() {
    QTest::addColumn<QByteArray>("wav");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("bits");
    QTest::addColumn<QByteArray>("pcm");
    // The defaults serve the rows of invalid images, whose format values are not compared.
    auto row = [](const char* name, const std::string& wav, bool valid, int channels = 0,
                  int rate = 0, int bits = 0, const std::string& pcm = {}) {
      QTest::newRow(name) << QByteArray::fromStdString(wav) << valid << channels << rate << bits
                          << QByteArray::fromStdString(pcm);
    };
    row("mono 16-bit", Riff(Format(1, 1, 22050, 16) + Chunk("data", "abcd")), true, 1, 22050, 16,
        "abcd");
    row("stereo 8-bit", Riff(Format(1, 2, 8000, 8) + Chunk("data", "wxyz")), true, 2, 8000, 8,
        "wxyz");
    row("odd chunk before data is skipped with its pad byte",
        Riff(Format(1, 1, 44100, 16) + Chunk("LIST", "abc") + Chunk("data", "1234")), true, 1,
        44100, 16, "1234");
    // The chunks may come in either order, so the reader cannot give up at a data chunk whose
    // format it does not know yet.
    row("data before fmt", Riff(Chunk("data", "1234") + Format(1, 1, 11025, 16)), true, 1, 11025,
        16, "1234");
    row("data longer than the file is cut to the bytes there",
        Riff(Format(1, 1, 22050, 16) + Chunk("data", "123456", 0x7FFFFFF0)), true, 1, 22050, 16,
        "123456");
    // A stereo 16-bit frame is 4 bytes, so 7 bytes hold one whole frame, "1234", and the other 3
    // go.
    row("half a frame at the end is dropped",
        Riff(Format(1, 2, 22050, 16) + Chunk("data", "1234567")), true, 2, 22050, 16, "1234");
    // Added to a 32-bit position, this length would wrap around; the walk has to end here, which
    // leaves the data chunk behind it unread.
    row("a huge chunk length ends the walk",
        Riff(Format(1, 1, 22050, 16) + Chunk("junk", "", 0xFFFFFFFF) + Chunk("data", "12")), false);
    row("float samples", Riff(Format(3, 1, 22050, 32) + Chunk("data", "1234")), false);
    // Six bytes are two whole 24-bit frames, so the sample width alone is the reason for the
    // refusal.
    row("24-bit", Riff(Format(1, 1, 22050, 24) + Chunk("data", "123456")), false);
    row("three channels", Riff(Format(1, 3, 22050, 16) + Chunk("data", "123456")), false);
    row("rate zero", Riff(Format(1, 1, 0, 16) + Chunk("data", "12")), false);
    row("no data chunk", Riff(Format(1, 1, 22050, 16)), false);
    row("empty data chunk", Riff(Format(1, 1, 22050, 16) + Chunk("data", "")), false);
    row("no fmt chunk", Riff(Chunk("data", "1234")), false);
    row("not RIFF", "RIFX" + Riff("").substr(4), false);
    row("empty", "", false);
  }

  void readsPcmWaveImages() {
    QFETCH(QByteArray, wav);
    QFETCH(bool, valid);
    const std::string bytes = wav.toStdString();
    const std::optional<WavData> parsed = ParseWav(bytes);
    QCOMPARE(parsed.has_value(), valid);
    // An invalid image has no parsed value to read, so the test must stop here.
    if (!valid) return;
    QTEST(parsed->channels, "channels");
    QTEST(parsed->sampleRate, "rate");
    QTEST(parsed->bitsPerSample, "bits");
    QTEST(QByteArray::fromStdString(std::string(parsed->pcm)), "pcm");
  }

  // Each sound keeps its own PCM format and exact length: the file sizes are part of the program.
  void theFiveSoundsHaveTheirFormatsAndSizes() {
    struct Expected {
      const char* path;
      int channels, rate, bits;
      qint64 fileBytes;
    };
    for (const Expected& e : {Expected{":/sounds/list_click.wav", 2, 44100, 16, 11340},
                              Expected{":/sounds/notice.wav", 1, 8000, 16, 25670},
                              Expected{":/sounds/delete.wav", 1, 22050, 16, 22816},
                              Expected{":/sounds/downloaded.wav", 1, 22050, 8, 24637},
                              Expected{":/sounds/uploaded.wav", 2, 22050, 16, 50044}}) {
      const std::string bytes = ResourceBytes(e.path).toStdString();
      QCOMPARE(static_cast<qint64>(bytes.size()), e.fileBytes);
      const std::optional<WavData> wav = ParseWav(bytes);
      QVERIFY2(wav.has_value(), e.path);
      QCOMPARE(wav->channels, e.channels);
      QCOMPARE(wav->sampleRate, e.rate);
      QCOMPARE(wav->bitsPerSample, e.bits);
      // The 44 bytes are the RIFF header (12), the fmt chunk (24) and the data chunk's header (8),
      // so these files hold no other chunks and no trailing bytes.
      QCOMPARE(static_cast<qint64>(wav->pcm.size()), e.fileBytes - 44);
    }
  }

  // Where the "default" device cannot be opened (ALSA would complain about its configuration),
  // a sound is dropped without a word on stderr.
  void withoutAnAudioDeviceNothingIsPrinted() {
    // The "!" replaces the system's own definition of default instead of merging with it. The
    // slave names a device that is not defined, so opening it fails.
    WriteAsoundrc("pcm.!default { type plug; slave.pcm \"qitong_no_such_device\" }\n");
    QTemporaryDir captureDir;
    const QString errPath = captureDir.filePath("stderr.txt");
    // Empties the buffer first, so that earlier output does not end up in the capture file.
    std::fflush(stderr);
    const int savedErr = dup(STDERR_FILENO);
    const int errFile = open(QFile::encodeName(errPath).constData(), O_WRONLY | O_CREAT, 0600);
    QVERIFY(savedErr >= 0 && errFile >= 0);
    // Redirecting the descriptor also catches what the ALSA library prints from C code.
    dup2(errFile, STDERR_FILENO);
    PlaySound(Sound::Notice);
    PlaySound(Sound::ListClick);
    // The result is only kept here and checked after stderr is restored; a failing check returns
    // at once and would leave stderr redirected.
    const bool idle = WaitForSounds(30s);
    std::fflush(stderr);
    dup2(savedErr, STDERR_FILENO);
    close(savedErr);
    close(errFile);
    QVERIFY(idle);
    QCOMPARE(QFileInfo(errPath).size(), qint64{0});
  }

  // With "default" routed into ALSA's file plugin, the capture holds exactly the sound's samples.
  void playsTheSoundsPcmOnTheDefaultDevice() {
#if !QITONG_TEST_HAVE_ALSA
    QSKIP("built without ALSA: sounds are silent");
#endif
    const QString capture = home_.filePath("capture.raw");
    // The file plugin writes the samples to the capture file without a header and passes them to
    // the null device, so nothing is heard.
    WriteAsoundrc(QStringLiteral("pcm.!default { type file; slave.pcm \"null\"; file \"%1\"; "
                                 "format \"raw\" }\n")
                      .arg(capture));
    PlaySound(Sound::Downloaded);
    // The capture can be relied on as complete only once the player is idle.
    QVERIFY(WaitForSounds(30s));
    QFile captured(capture);
    QVERIFY(captured.open(QIODevice::ReadOnly));
    const std::string wavBytes = ResourceBytes(":/sounds/downloaded.wav").toStdString();
    const std::optional<WavData> wav = ParseWav(wavBytes);
    QVERIFY(wav.has_value());
    QCOMPARE(captured.readAll(), QByteArray::fromStdString(std::string(wav->pcm)));
  }

 private:
  // Replaces ~/.asoundrc. ALSA notices changes of its main configuration file only, not of the
  // files that file pulls in, so its cached configuration is dropped too (the player is idle
  // between the tests).
  void WriteAsoundrc(const QString& text) {
    // QSaveFile writes to a temporary file and puts it in place on commit(), so ALSA cannot read
    // half-written settings.
    QSaveFile file(home_.filePath(".asoundrc"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
    QVERIFY(file.commit());
#if QITONG_TEST_HAVE_ALSA
    snd_config_update_free_global();
#endif
  }

  // Holds the tests' .asoundrc and the capture file; the folder is removed along with the test
  // object.
  QTemporaryDir home_;
};

QTEST_MAIN(SoundPlayerTest)
#include "sound_player_test.moc"
