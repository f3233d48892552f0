// The MCI commands over the open devices.
#include "media/mci/interpreter.h"

#include "media/mci/errors.h"
#include "platform/codepage.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QThread>

#include <algorithm>

namespace rivaze::media::mci {

// One open device. The id is what open answers and what device() and notifications use. The name
// is how commands address it, compared without case. The entry owns the device, so closing the
// entry destroys it.
struct Interpreter::Entry {
  int id = 0;
  std::string name;     // alias, else the element as written
  std::string element;  // host path
  DeviceType type = DeviceType::WaveAudio;
  // Set by "set time format", which turns it on only for video types. toFormat and fromFormat
  // convert every time given to or read from the device through it.
  bool frames = false;  // time format frames (else milliseconds)
  // True from a command given with "notify" until endNotify sends its code; endNotify clears it,
  // so each pending notification is sent once.
  bool notifyPending = false;
  std::unique_ptr<MediaDevice> device;
};

// A row of the command table: the verb, the member it calls, whether "all" may stand for the
// device, and the phrases accepted after the device name.
struct Interpreter::Command {
  const char* name;
  Handler handler;
  bool allowsAll;
  std::vector<Phrase> phrases;
};

namespace {

// Every command's phrase list holds these two; send and open refuse a command that carries both.
const Phrase kWait{"wait", Arg::None};
const Phrase kNotify{"notify", Arg::None};

// Device type words and the file extensions each plays.
struct TypeEntry {
  const char* word;
  DeviceType type;
  // The dots on both sides make lookup whole-word: ".MP3." is found in the mpegvideo list, while
  // ".MP." is not, because no entry has a dot right after "MP".
  const char* extensions;  // upper case, each with its dot and a trailing "."
};
constexpr TypeEntry kTypes[] = {
    {"waveaudio", DeviceType::WaveAudio, ".WAV."},
    {"sequencer", DeviceType::Sequencer, ".MID.RMI.KAR."},
    {"avivideo", DeviceType::AviVideo, ".AVI."},
    {"mpegvideo", DeviceType::MpegVideo, ".MP3.MP2.MPG.MPEG.MPE.MP4.M4A.M4V.WMV.WMA.ASF.MOV.OGG.OGV.WEBM.MKV.FLAC.AIFF.AIF.AU.SND."},
};

// Device type by its word; false when unknown.
bool typeOfWord(std::string_view word, DeviceType& type) {
  for (const TypeEntry& t : kTypes)
    if (platform::equalsNoCase(word, t.word)) return type = t.type, true;
  return false;
}

// Device type by the media type the system's MIME database gives the file's extension: waves,
// MIDI and AVI to their own devices, any other sound or video to the device of compressed media.
bool typeOfMediaType(const std::string& path, DeviceType& type) {
  // MatchExtension judges by the file name alone, without reading the file.
  const QMimeType mime = QMimeDatabase().mimeTypeForFile(QString::fromStdString(path), QMimeDatabase::MatchExtension);
  // The default type is what the database gives when nothing matches, so it counts as unknown.
  if (!mime.isValid() || mime.isDefault()) return false;
  const QString name = mime.name();
  if (mime.inherits(QStringLiteral("audio/x-wav")) || mime.inherits(QStringLiteral("audio/vnd.wave")))
    return type = DeviceType::WaveAudio, true;
  if (mime.inherits(QStringLiteral("audio/midi"))) return type = DeviceType::Sequencer, true;
  if (mime.inherits(QStringLiteral("video/x-msvideo"))) return type = DeviceType::AviVideo, true;
  // This catch-all comes after the wave, MIDI and AVI tests because those types also have audio/
  // or video/ names.
  if (name.startsWith(QStringLiteral("audio/")) || name.startsWith(QStringLiteral("video/")))
    return type = DeviceType::MpegVideo, true;
  return false;
}

// Device type by a file's extension (the types' own lists first, then the media type the
// extension stands for); false when no type plays it.
bool typeOfFile(const std::string& path, DeviceType& type) {
  const std::size_t slash = path.find_last_of("/\\");
  const std::size_t dot = path.rfind('.');
  // A dot before the last separator belongs to a folder, so a path like "a.b/file" has no
  // extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  std::string ext;
  for (char c : path.substr(dot)) ext.push_back(static_cast<char>(platform::upperByte(static_cast<unsigned char>(c))));
  // A name ending in a bare "." yields only "." and is refused.
  if (ext.size() < 2) return false;
  // For example, "song.mp3" gives ".MP3.", which is found in the mpegvideo list.
  ext.push_back('.');
  for (const TypeEntry& t : kTypes)
    if (std::string_view(t.extensions).find(ext) != std::string_view::npos) return type = t.type, true;
  return typeOfMediaType(path, type);
}

bool isVideoType(DeviceType t) { return t == DeviceType::MpegVideo || t == DeviceType::AviVideo; }

std::string boolWord(bool b) { return b ? "true" : "false"; }

// Time limit for a waiting play: what remains of the medium plus slack for a slow pipeline.
int waitLimitMs(long long remainingMs) {
  // The remaining time is taken at one and a half times, plus 5 s. For example, 10000 ms remaining
  // gives 15000 + 5000 = 20000 ms. Zero or negative remaining time gives the 5000 floor, and the
  // one-day cap keeps the result inside an int.
  return static_cast<int>(std::clamp<long long>(remainingMs * 3 / 2 + 5000, 5000, 24LL * 3600 * 1000));
}

// Pumps the interface's events until done() holds or the time is up.
bool pumpingWait(const std::function<bool()>& done, int timeoutMs) {
  QDeadlineTimer deadline(timeoutMs);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    // Events are pumped for up to 20 ms so that device callbacks queued on this thread can run and
    // change the state done() tests. Without an application object the loop only sleeps.
    if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  return true;
}

}  // namespace

// The final return covers a value outside the enum.
std::string modeWord(PlayState s) {
  switch (s) {
    case PlayState::NotReady: return "not ready";
    case PlayState::Stopped: return "stopped";
    case PlayState::Playing: return "playing";
    case PlayState::Paused: return "paused";
  }
  return "not ready";
}

// The table is built once. send matches the lowered verb against these names.
const std::vector<Interpreter::Command>& Interpreter::commands() {
  static const std::vector<Command> table{
      {"close", &Interpreter::close, true, {kWait, kNotify}},
      {"play", &Interpreter::play, false, {kWait, kNotify, {"from", Arg::Integer}, {"to", Arg::Integer}}},
      {"stop", &Interpreter::stop, true, {kWait, kNotify}},
      {"pause", &Interpreter::pause, false, {kWait, kNotify}},
      {"resume", &Interpreter::resume, false, {kWait, kNotify}},
      {"seek", &Interpreter::seek, false,
       {kWait, kNotify, {"to start", Arg::None}, {"to end", Arg::None}, {"to", Arg::Integer}}},
      {"status", &Interpreter::status, false,
       {kWait, kNotify, {"length", Arg::None}, {"position", Arg::None}, {"mode", Arg::None}, {"ready", Arg::None},
        {"time format", Arg::None}, {"media present", Arg::None}}},
      {"set", &Interpreter::set, false, {kWait, kNotify, {"time format", Arg::Word}, {"audio all", Arg::Word}}},
      {"capability", &Interpreter::capability, false,
       {kWait, kNotify, {"can play", Arg::None}, {"has video", Arg::None}, {"has audio", Arg::None},
        {"can record", Arg::None}, {"device type", Arg::None}}},
      {"put", &Interpreter::put, false, {kWait, kNotify, {"destination", Arg::None}, {"at", Arg::Rect}}},
  };
  return table;
}

Interpreter::Interpreter(DeviceFactory factory) : factory_(std::move(factory)), waiter_(pumpingWait) {
  // Until setPathMapper is called, the element is used as the host path unchanged.
  mapPath_ = [](const std::string& p) { return p; };
}

Interpreter::~Interpreter() = default;

MediaDevice* Interpreter::device(int id) const {
  for (const auto& e : devices_)
    if (e->id == id) return e->device.get();
  return nullptr;
}

int Interpreter::idOf(std::string_view name) const {
  Entry* e = find(name);
  return e ? e->id : 0;
}

// Case-insensitive name match. It serves both for addressing commands and for refusing a second
// open under a name already in use.
Interpreter::Entry* Interpreter::find(std::string_view name) const {
  for (const auto& e : devices_)
    if (platform::equalsNoCase(e->name, name)) return e.get();
  return nullptr;
}

Reply Interpreter::send(std::string_view command) {
  std::vector<std::string> words;
  int error = kOk;
  if (!splitWords(command, words, error)) return {error, {}};
  if (words.empty()) return {kMissingCommandString, {}};
  std::string verb;
  for (char c : words[0]) verb.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  // open goes its own way because its second word is a file or type, not an open device.
  if (verb == "open") return open(words);
  const Command* cmd = nullptr;
  for (const Command& c : commands())
    if (verb == c.name) cmd = &c;
  if (!cmd) return {kUnrecognizedCommand, {}};
  if (words.size() < 2) return {kMissingDeviceName, {}};
  Parsed p;
  p.command = verb;
  p.device = words[1];
  if (int e = readPhrases(words, 2, cmd->phrases, p)) return {e, {}};
  if (p.has("wait") && p.has("notify")) return {kFlagsNotCompatible, {}};
  const bool all = platform::equalsNoCase(p.device, "all");
  Entry* entry = all ? nullptr : find(p.device);
  // "all" is checked before the name lookup, so a command that cannot take "all" reports
  // kCannotUseAll rather than an unknown name.
  if (all && !cmd->allowsAll) return {kCannotUseAll, {}};
  if (!all && !entry) return {kInvalidDeviceName, {}};
  if (all) {
    // The ids are copied first because a handler such as close erases entries from devices_. Each
    // id is then looked up again, so an entry already gone is skipped. The devices' own replies
    // are dropped, and "all" answers success.
    std::vector<int> ids;
    for (const auto& d : devices_) ids.push_back(d->id);
    for (int id : ids)
      for (const auto& d : devices_)
        if (d->id == id) {
          (this->*cmd->handler)(d.get(), p);
          break;
        }
    return {};
  }
  Reply r = (this->*cmd->handler)(entry, p);
  // An answer of 260 characters or more is replaced by kParamOverflow, leaving room for the end
  // mark.
  if (r.response.size() >= kReturnBufferSize) return {kParamOverflow, {}};
  return r;
}

Reply Interpreter::open(const std::vector<std::string>& words) {
  if (words.size() < 2) return {kMissingDeviceName, {}};
  Parsed p;
  p.command = "open";
  p.device = words[1];
  static const std::vector<Phrase> phrases{kWait, kNotify, {"type", Arg::Word}, {"alias", Arg::Word},
                                            {"shareable", Arg::None}};
  if (int e = readPhrases(words, 2, phrases, p)) return {e, {}};
  if (p.has("wait") && p.has("notify")) return {kFlagsNotCompatible, {}};
  std::string element = p.device;
  DeviceType type{};
  bool typed = false;
  // The "type!element" form, for example "waveaudio!a.wav", gives the type before the "!" and the
  // file after it.
  if (std::size_t bang = element.find('!'); bang != std::string::npos) {
    if (!typeOfWord(element.substr(0, bang), type)) return {kInvalidDeviceName, {}};
    typed = true;
    element = element.substr(bang + 1);
  }
  if (p.has("type")) {
    // Giving a type both with "!" and with "type" is refused.
    if (typed) return {kDuplicateFlags, {}};
    if (!typeOfWord(p.value("type"), type)) return {kInvalidDeviceName, {}};
    typed = true;
  }
  DeviceType bare{};
  // Without a type, an element that is itself a type word, such as "open sequencer", is refused as
  // lacking a file name.
  if (element.empty() || (!typed && typeOfWord(element, bare))) return {kFilenameRequired, {}};
  if (platform::equalsNoCase(element, "all") || platform::equalsNoCase(element, "new")) return {kFilenameRequired, {}};
  const std::string name = p.has("alias") ? p.value("alias") : element;
  if (platform::equalsNoCase(name, "all")) return {kDuplicateAlias, {}};
  // A name clash reports kDuplicateAlias when an alias was given, and kDeviceOpen when the element
  // itself is already in use.
  if (find(name)) return {p.has("alias") ? kDuplicateAlias : kDeviceOpen, {}};
  const std::string path = mapPath_(element);
  if (path.empty() || !QFileInfo(QString::fromStdString(path)).isFile()) return {kFileNotFound, {}};
  // The mapped path's extension is tried first, then the element as written.
  if (!typed && !typeOfFile(path, type) && !typeOfFile(element, type)) return {kExtensionNotFound, {}};
  std::unique_ptr<MediaDevice> dev = factory_ ? factory_(type) : nullptr;
  if (!dev) return {kCannotLoadDriver, {}};
  int error = kOk;
  // A failure that leaves the error at 0 is reported as kInvalidFile.
  if (!dev->open(path, error)) return {error ? error : kInvalidFile, {}};
  auto e = std::make_unique<Entry>();
  while (device(nextId_) || nextId_ == 0) nextId_ = (nextId_ + 1) & 0xFFFF;
  e->id = nextId_;
  nextId_ = (nextId_ + 1) & 0xFFFF;
  e->name = name;
  e->element = path;
  e->type = type;
  e->device = std::move(dev);
  const int id = e->id;
  // The callback captures the id rather than the entry, so a report that comes after close finds
  // nothing; closeEntry also clears the callback.
  e->device->finished = [this, id](bool ok) { deviceFinished(id, ok); };
  devices_.push_back(std::move(e));
  // A notify on open is started and at once ended as kSuccessful.
  if (p.has("notify")) {
    beginNotify(*devices_.back(), p);
    endNotify(*devices_.back(), kSuccessful);
  }
  return {kOk, std::to_string(id)};
}

void Interpreter::endNotify(Entry& e, int code) {
  if (!e.notifyPending) return;
  e.notifyPending = false;
  if (notifier_) notifier_(e.id, code);
}

void Interpreter::beginNotify(Entry& e, const Parsed& p) {
  if (!p.has("notify")) return;
  // A notification still pending is ended as kSuperseded before the new one starts.
  endNotify(e, kSuperseded);
  e.notifyPending = true;
}

void Interpreter::deviceFinished(int id, bool ok) {
  for (const auto& e : devices_)
    if (e->id == id) return endNotify(*e, ok ? kSuccessful : kFailure);
}

void Interpreter::waitWhilePlaying(int id) {
  MediaDevice* d = device(id);
  if (!d) return;
  const int limit = waitLimitMs(d->lengthMs() - d->positionMs());
  // The device is looked up by id on each check, because a callback run during the pump may close
  // it; the wait then ends.
  waiter_([this, id] {
    MediaDevice* dev = device(id);
    return !dev || dev->state() != PlayState::Playing;
  }, limit);
}

long long Interpreter::toFormat(const Entry& e, long long ms) const {
  if (!e.frames) return ms;
  // With no frame rate reported, 25 fps is assumed. For example, 2000 ms gives 2000 × 25 / 1000 =
  // 50 frames, and fromFormat turns 50 back into 2000 ms; the + 0.5 rounds to the nearest.
  const double fps = e.device->frameRate() > 0 ? e.device->frameRate() : 25.0;
  return static_cast<long long>(ms * fps / 1000.0 + 0.5);
}

long long Interpreter::fromFormat(const Entry& e, long long v) const {
  if (!e.frames) return v;
  const double fps = e.device->frameRate() > 0 ? e.device->frameRate() : 25.0;
  return static_cast<long long>(v * 1000.0 / fps + 0.5);
}

Reply Interpreter::closeEntry(int id) {
  auto it = std::find_if(devices_.begin(), devices_.end(), [id](const auto& e) { return e->id == id; });
  if (it == devices_.end()) return {};
  std::unique_ptr<Entry> e = std::move(*it);
  devices_.erase(it);
  // The callback is cleared before stop so that stopping cannot reach deviceFinished. A pending
  // notification is then ended as kAborted, and the entry and its device are destroyed when e
  // leaves scope.
  e->device->finished = nullptr;
  e->device->stop();
  endNotify(*e, kAborted);
  return {};
}

Reply Interpreter::close(Entry* e, const Parsed&) { return closeEntry(e->id); }

Reply Interpreter::play(Entry* e, const Parsed& p) {
  const long long length = e->device->lengthMs();
  long long from = -1, to = -1;
  // From and to are taken in the time format, converted to milliseconds and checked against the
  // length; -1 means not given.
  if (p.has("from") && (!readNumber(p.value("from"), from) || (from = fromFormat(*e, from)) > length))
    return {kOutOfRange, {}};
  if (p.has("to") && (!readNumber(p.value("to"), to) || (to = fromFormat(*e, to)) > length)) return {kOutOfRange, {}};
  const long long start = from >= 0 ? from : e->device->positionMs();
  if (to >= 0 && to < start) return {kOutOfRange, {}};
  // A pending notification ends as kSuperseded when this play asks for its own, and as kAborted
  // otherwise.
  if (e->notifyPending) endNotify(*e, p.has("notify") ? kSuperseded : kAborted);
  beginNotify(*e, p);
  if (from >= 0) e->device->seek(from);
  else if (e->device->positionMs() >= length && length > 0) e->device->seek(0);
  // A value of -1 plays to the end.
  e->device->play(to);
  if (p.has("wait")) waitWhilePlaying(e->id);
  return {};
}

Reply Interpreter::stop(Entry* e, const Parsed& p) {
  // Any pending notification is aborted first; a "notify" on stop itself is answered kSuccessful
  // at once. pause and seek follow the same order.
  endNotify(*e, kAborted);
  e->device->stop();
  beginNotify(*e, p);
  endNotify(*e, kSuccessful);
  return {};
}

Reply Interpreter::pause(Entry* e, const Parsed& p) {
  endNotify(*e, kAborted);
  // When the device is not playing, its state is left as it is, yet the command still succeeds.
  if (e->device->state() == PlayState::Playing) e->device->pause();
  beginNotify(*e, p);
  endNotify(*e, kSuccessful);
  return {};
}

Reply Interpreter::resume(Entry* e, const Parsed& p) {
  // On a device that is not paused nothing happens, and a requested notify is neither started nor
  // sent.
  if (e->device->state() == PlayState::Paused) {
    beginNotify(*e, p);
    e->device->play(-1);
    if (p.has("wait")) waitWhilePlaying(e->id);
  }
  return {};
}

Reply Interpreter::seek(Entry* e, const Parsed& p) {
  // Exactly one target must be given; "to start" leaves the target at 0.
  const int targets = p.has("to start") + p.has("to end") + p.has("to");
  if (targets == 0) return {kMissingParameter, {}};
  if (targets > 1) return {kFlagsNotCompatible, {}};
  const long long length = e->device->lengthMs();
  long long to = 0;
  if (p.has("to end")) to = length;
  else if (p.has("to") && (!readNumber(p.value("to"), to) || (to = fromFormat(*e, to)) > length))
    return {kOutOfRange, {}};
  endNotify(*e, kAborted);
  e->device->seek(to);
  beginNotify(*e, p);
  endNotify(*e, kSuccessful);
  return {};
}

Reply Interpreter::status(Entry* e, const Parsed& p) {
  int items = 0;
  // Exactly one item must be asked for.
  for (const char* item : {"length", "position", "mode", "ready", "time format", "media present"}) items += p.has(item);
  if (items == 0) return {kMissingParameter, {}};
  if (items > 1) return {kFlagsNotCompatible, {}};
  Reply r;
  if (p.has("length")) r.response = std::to_string(toFormat(*e, e->device->lengthMs()));
  else if (p.has("position")) r.response = std::to_string(toFormat(*e, e->device->positionMs()));
  else if (p.has("mode")) r.response = modeWord(e->device->state());
  else if (p.has("ready")) r.response = boolWord(e->device->state() != PlayState::NotReady);
  else if (p.has("time format")) r.response = e->frames ? "frames" : "milliseconds";
  else r.response = "true";
  return r;
}

Reply Interpreter::set(Entry* e, const Parsed& p) {
  if (!p.has("time format") && !p.has("audio all")) return {kMissingParameter, {}};
  // The time format is applied before the audio words, so a bad audio value returns its error
  // after the format has already changed.
  if (p.has("time format")) {
    const std::string f = p.value("time format");
    if (platform::equalsNoCase(f, "milliseconds") || platform::equalsNoCase(f, "ms")) e->frames = false;
    else if (platform::equalsNoCase(f, "frames") && isVideoType(e->type)) e->frames = true;
    else return {kBadTimeFormat, {}};
  }
  if (p.has("audio all")) {
    const std::string v = p.value("audio all");
    if (platform::equalsNoCase(v, "off")) e->device->setMuted(true);
    else if (platform::equalsNoCase(v, "on")) e->device->setMuted(false);
    else return {kBadConstant, {}};
  }
  return {};
}

Reply Interpreter::capability(Entry* e, const Parsed& p) {
  // Ordered as the DeviceType values, which the cast below uses as the index.
  static const char* kTypeWords[] = {"waveaudio", "sequencer", "mpegvideo", "avivideo"};
  Reply r;
  // These two are answered true for every device.
  if (p.has("can play") || p.has("has audio")) r.response = "true";
  else if (p.has("has video")) r.response = boolWord(e->device->hasVideo());
  else if (p.has("can record")) r.response = "false";
  else if (p.has("device type")) r.response = kTypeWords[static_cast<int>(e->type)];
  else return {kMissingParameter, {}};
  return r;
}

Reply Interpreter::put(Entry* e, const Parsed& p) {
  if (!p.has("destination")) return {kMissingParameter, {}};
  if (!isVideoType(e->type)) return {kUnsupportedFunction, {}};
  QRect r;
  if (p.has("at")) {
    const auto& v = p.phrases.at("at");
    long long n[4] = {};
    // A value readNumber rejects stays 0, and each value is capped at 1 << 20.
    for (int i = 0; i < 4; ++i) readNumber(v[static_cast<std::size_t>(i)], n[i]);
    r = QRect(static_cast<int>(std::min(n[0], 1LL << 20)), static_cast<int>(std::min(n[1], 1LL << 20)),
              static_cast<int>(std::min(n[2], 1LL << 20)), static_cast<int>(std::min(n[3], 1LL << 20)));
  }
  // Without "at", the empty rectangle is passed.
  e->device->setDestination(r);
  return {};
}

}  // namespace rivaze::media::mci
