// MIDI through FluidSynth: one synthesizer for the process (the sound font loaded once), the
// file checked by our reader first, rendered as PCM into our output.
#include "media/backends.h"
#include "media/mci/errors.h"
#include "media/midi_file.h"
#include "media/mixer.h"
#include "media/pcm_output.h"

#include <QFile>

#include <fluidsynth.h>

namespace rivaze::media {

// Device types other than the sequencer are made by this function.
std::unique_ptr<MediaDevice> makeQtDevice(DeviceType type);

namespace {

// The process's synthesizer; the device that renders holds it.
struct Synth {
  fluid_settings_t* settings = nullptr;
  fluid_synth_t* synth = nullptr;
  bool ready = false;
  // The device now rendering through the shared synthesizer; another device takes it over by
  // stopping this one.
  class MidiDevice* owner = nullptr;

  Synth() {
    // Null handlers silence FluidSynth's warning, info and debug messages.
    fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
    fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
    fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
    settings = new_fluid_settings();
    // The synthesizer renders at the output's rate, so the frames written play at the right speed.
    fluid_settings_setnum(settings, "synth.sample-rate", PcmOutput::kRate);
    // The MIDI player advances with the samples rendered rather than by the clock, so its timing
    // follows render() calls.
    fluid_settings_setstr(settings, "player.timing-source", "sample");
    fluid_settings_setint(settings, "synth.lock-memory", 0);
    synth = new_fluid_synth(settings);
    // ready needs both a synthesizer and a loaded sound font. Devices open without it and fail
    // with kCannotLoadDriver.
    ready = synth && fluid_synth_sfload(synth, soundFontPath().c_str(), 1) != FLUID_FAILED;
  }
  ~Synth() {
    if (synth) delete_fluid_synth(synth);
    if (settings) delete_fluid_settings(settings);
  }
};

Synth& synth() {
  // Built on first use and shared by every MidiDevice in the process.
  static Synth s;
  return s;
}

class MidiDevice : public MediaDevice {
 public:
  ~MidiDevice() override {
    // ended is cleared before stopping, so the output cannot call reachedEnd() on a device being
    // destroyed.
    out_.ended = nullptr;
    out_.stop();
    dropPlayer();
    if (synth().owner == this) synth().owner = nullptr;
  }

  bool open(const std::string& path, int& error) override {
    QFile f(QString::fromStdString(path));
    std::string why;
    // Unreadable files and files over 16 MiB are rejected. The comma expression sets error and
    // then returns false.
    if (!f.open(QIODevice::ReadOnly) || f.size() > (16 << 20)) return error = mci::kInvalidFile, false;
    const QByteArray bytes = f.readAll();
    if (!parseMidi(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), file_, why))
      return error = mci::kInvalidFile, false;
    // The file is checked before the synthesizer, so a bad file reports kInvalidFile even when no
    // sound font loaded.
    if (!synth().ready) return error = mci::kCannotLoadDriver, false;
    state_ = PlayState::Stopped;
    out_.ended = [this] { reachedEnd(); };
    return true;
  }
  long long lengthMs() const override { return file_.lengthMs(); }
  long long positionMs() const override {
    // While playing, the position is the start position plus the time the output has played. For
    // example, base_ 2000 and 1500 ms played give 3500, capped at the length.
    return state_ == PlayState::Playing ? std::min(lengthMs(), base_ + out_.playedMs()) : pos_;
  }
  PlayState state() const override { return state_; }
  bool hasVideo() const override { return false; }

  void play(long long endMs) override {
    takeSynth();
    // A negative end plays to the length of the file.
    end_ = endMs < 0 ? lengthMs() : endMs;
    base_ = pos_;
    rendered_ = 0;
    // A new player is made for each play; halt() and reachedEnd() delete it.
    player_ = new_fluid_player(synth().synth);
    fluid_player_add_mem(player_, file_.smf.data(), file_.smf.size());
    fluid_player_play(player_);
    // A resumed or sought play starts at the tick for the saved position.
    if (pos_ > 0) fluid_player_seek(player_, static_cast<int>(file_.tickAtMs(pos_)));
    state_ = PlayState::Playing;
    out_.setVolume(muted_ ? 0.0 : midiVolume());
    out_.start([this](char* data, qint64 max) { return render(data, max); });
  }
  void pause() override {
    halt();
    state_ = PlayState::Paused;
  }
  void stop() override {
    halt();
    state_ = PlayState::Stopped;
  }
  void seek(long long ms) override {
    halt();
    pos_ = std::clamp(ms, 0LL, lengthMs());
    state_ = PlayState::Stopped;
  }
  void setMuted(bool m) override {
    muted_ = m;
    out_.setVolume(m ? 0.0 : midiVolume());
  }

 private:
  // Renders frames while the player has events and the end is not reached.
  qint64 render(char* data, qint64 max) {
    // The frames allowed from this play's start to its end. For example, end_ 10000 and base_ 4000
    // give 6 × kRate frames.
    const long long endFrame = (end_ - base_) * PcmOutput::kRate / 1000;
    const long long frames = std::min<long long>(max / PcmOutput::kFrameBytes, endFrame - rendered_);
    // Returns 0 once the end frame is reached, no player exists, or the player has no more events.
    if (frames <= 0 || !player_ || fluid_player_get_status(player_) != FLUID_PLAYER_PLAYING) return 0;
    auto* s = reinterpret_cast<short*>(data);
    // Writes interleaved stereo into one buffer: left samples at offset 0 and right at offset 1,
    // each with a stride of 2.
    fluid_synth_write_s16(synth().synth, static_cast<int>(frames), s, 0, 2, s, 1, 2);
    rendered_ += frames;
    return frames * PcmOutput::kFrameBytes;
  }
  void takeSynth() {
    // Another device using the synthesizer is stopped, which saves its position and drops its
    // player.
    if (synth().owner && synth().owner != this) synth().owner->stop();
    synth().owner = this;
  }
  void halt() {
    // The position is saved before the output stops, because positionMs() reads the time the
    // output has played.
    if (state_ == PlayState::Playing) pos_ = positionMs();
    out_.stop();
    dropPlayer();
  }
  void dropPlayer() {
    if (!player_) return;
    fluid_player_stop(player_);
    delete_fluid_player(player_);
    player_ = nullptr;
    // Sounds on every channel (-1) are cut, so notes still held do not sound into the next play.
    fluid_synth_all_sounds_off(synth().synth, -1);
  }
  void reachedEnd() {
    dropPlayer();
    // The position rests at the end of this play, which may be before the file's end when an end
    // was given.
    pos_ = end_;
    state_ = PlayState::Stopped;
    if (finished) finished(true);
  }

  MidiFile file_;
  PcmOutput out_;
  fluid_player_t* player_ = nullptr;
  PlayState state_ = PlayState::NotReady;
  long long pos_ = 0, base_ = 0, end_ = 0, rendered_ = 0;
  bool muted_ = false;
};

}  // namespace

std::string soundFontPath() {
  // The RIVAZE_SOUNDFONT environment variable overrides the default sound font path.
  const QByteArray env = qgetenv("RIVAZE_SOUNDFONT");
  return env.isEmpty() ? std::string("/usr/share/sounds/sf2/TimGM6mb.sf2") : env.toStdString();
}

std::unique_ptr<MediaDevice> makeDevice(DeviceType type) {
  selectMediaBackend();
  // Only the sequencer type gets the FluidSynth device.
  if (type == DeviceType::Sequencer) return std::make_unique<MidiDevice>();
  return makeQtDevice(type);
}

}  // namespace rivaze::media
