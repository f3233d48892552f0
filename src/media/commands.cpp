// Handlers of the media commands over the media list, the interpreter, tones and the mixer.
#include "media/commands.h"

#include "media/backends.h"
#include "media/media_list.h"
#include "media/mci/errors.h"
#include "media/mixer.h"
#include "platform/codepage.h"
#include "platform/winpath.h"
#include "publication/files.h"
#include "script/cmd_common.h"
#include "script/events.h"
#include "script/host.h"
#include "script/parser.h"
#include "script/runtime.h"
#include "script/variables.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <array>
#include <cstdlib>

namespace rivaze::media {

using script::CommandCall;

namespace {

// The publication's list the family was bound with.
MediaList& listOf(CommandCall& c) { return *c.context<MediaList>(); }

// Folder of extracted embedded media for this run (removed at exit). Per process: each file
// goes into a folder of its own and is removed when its medium ends.
QString extractFolder() {
  static QTemporaryDir dir(QDir::temp().filePath(QStringLiteral("rivaze-media-XXXXXX")));
  return dir.path();
}

std::string bareName(std::string_view v) {
  std::string_view t = script::trimBlanks(v);
  if (t.size() >= 2 && t.front() == '[' && t.back() == ']') t = t.substr(1, t.size() - 2);
  return std::string(t);
}

// "name|" and the extraction error string: what a file that cannot be found reports.
std::string notFoundText(std::string_view name) {
  return std::string(platform::fileNamePart(name)) + "|" + script::uiString(script::UiString::ExtractError);
}

// Plays a file for PlaySoundFile and PlayVideoFile.
void playFile(CommandCall& c, std::string_view file, std::string_view options, const VideoPlacement* video) {
  c.rt.clearLastError();
  std::string temp;
  const std::string path = resolveMediaFile(c.rt, file, temp);
  if (path.empty()) return c.rt.setLastError(notFoundText(file));
  std::string error;
  if (!listOf(c).play(path, playMode(options), video, error, temp) && !error.empty())
    c.rt.setLastError(error);
}

void cmdPlaySoundFile(CommandCall& c) { playFile(c, c.param(1), c.param(2), nullptr); }

void cmdPlayVideoFile(CommandCall& c) {
  VideoPlacement v;
  v.owner = listOf(c).videoArea();
  // Only -1 means the natural size or the centre; other negative numbers place the video partly
  // outside the area.
  auto num = [&](int i) { return static_cast<int>(std::clamp(script::cmd::wholeNumber(c.param(i)), -32768LL, 32767LL)); };
  v.x = num(1), v.y = num(2), v.width = num(3), v.height = num(4);
  playFile(c, c.param(5), c.param(6), &v);
}

void cmdStopMedia(CommandCall& c) {
  const std::string what(script::trimBlanks(c.param(1)));
  MediaList& list = listOf(c);
  if (what.empty()) list.stopAll();
  else if (platform::equalsNoCase(what, "SOUND")) list.stopClass(MediaClass::Sound);
  else if (platform::equalsNoCase(what, "VIDEO")) list.stopClass(MediaClass::Video);
  else list.stopByName(what);
}

// The interface's error text goes to [LastError] whole (only a failed play drops its first word).
void cmdMCICommand(CommandCall& c) {
  const mci::Reply r = listOf(c).mci().send(c.param(1));
  c.rt.vars().set("MCIResult", std::to_string(r.code));
  c.rt.vars().set("MCIResponse", r.response);
  if (r.code) c.rt.setLastError(mci::errorText(r.code));
  else c.rt.clearLastError();
}

void cmdPlayTone(CommandCall& c) {
  const long long hz = std::llabs(script::cmd::wholeNumber(c.param(1))) & 0xFFFF;
  playTone(static_cast<int>(std::min(hz, 32767LL)), 150, waveVolume());
}

void cmdSoundBuzzer(CommandCall&) { playTone(100, 150, waveVolume()); }

// The system sounds as generated tones: (name, frequency, length ms).
struct SystemTone {
  const char* name;
  int hz;
  int ms;
};
constexpr std::array kSystemTones{
    SystemTone{"SystemAsterisk", 880, 200}, SystemTone{"SystemExclamation", 660, 250},
    SystemTone{"SystemStop", 330, 300},     SystemTone{"SystemQuestion", 990, 200},
    SystemTone{"SystemDefault", 750, 150},
};

void cmdSystemSound(CommandCall& c) {
  SystemTone tone{"", 800, 120};  // the plain beep
  for (const SystemTone& t : kSystemTones)
    if (platform::equalsNoCase(script::trimBlanks(c.param(1)), t.name)) tone = t;
  playTone(tone.hz, tone.ms, waveVolume());
}

void cmdGetVolume(CommandCall& c) {
  c.rt.vars().set(bareName(c.param(2)), std::to_string(lineLevel(script::trimBlanks(c.param(1)))));
}

void cmdSetVolume(CommandCall& c) {
  setLineLevel(script::trimBlanks(c.param(1)), script::cmd::wholeNumber(c.param(2)));
}

constexpr script::cmd::NamedHandler kHandlers[] = {
    {"PlaySoundFile", script::cmd::guarded<cmdPlaySoundFile>},
    {"PlayVideoFile", script::cmd::guarded<cmdPlayVideoFile>},
    {"StopMedia", script::cmd::guarded<cmdStopMedia>},
    {"MCICommand", script::cmd::guarded<cmdMCICommand>},
    {"PlayTone", script::cmd::guarded<cmdPlayTone>},
    {"SoundBuzzer", script::cmd::guarded<cmdSoundBuzzer>},
    {"SystemSound", script::cmd::guarded<cmdSystemSound>},
    {"GetVolume", script::cmd::guarded<cmdGetVolume>},
    {"SetVolume", script::cmd::guarded<cmdSetVolume>},
};

// Extracts an embedded file into the run's folder under its own name part; empty on failure.
std::string extractEmbedded(script::ScriptRuntime& rt, const std::string& stored, std::string_view name) {
  std::string data;
  if (!rt.files().readEmbedded(stored, data)) return {};
  static unsigned counter = 0;
  const QString dir = QDir(extractFolder()).filePath(QString::number(++counter));
  QDir().mkpath(dir);
  const QString path = QDir(dir).filePath(platform::fromCodePage(platform::fileNamePart(name)));
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write(data.data(), static_cast<qint64>(data.size())) != qint64(data.size()))
    return {};
  return path.toStdString();
}

}  // namespace

std::string resolveMediaFile(script::ScriptRuntime& rt, std::string_view name, std::string& tempFile) {
  tempFile.clear();
  const std::string_view text = script::trimBlanks(name);
  if (text.empty()) return {};
  const bool embeddedName = platform::startsWithNoCase(text, "embedded:");
  if (!embeddedName) {
    const QString host = platform::toHostPath(text);
    if (!host.isEmpty() && QFileInfo(host).isFile()) return host.toStdString();
  }
  std::string stored = embeddedName ? std::string(text) : rt.files().shortName(platform::fileNamePart(text));
  if (stored.empty()) return {};
  tempFile = extractEmbedded(rt, stored, text);
  return tempFile;
}

void bindMediaCommands(script::ScriptRuntime& rt, MediaList& list) {
  // Elements of MCI strings are found as the publication finds files (nothing once its runtime
  // has gone).
  list.mci().setPathMapper([&rt, alive = rt.lifetime()](const std::string& element) {
    std::string temp;
    return alive.expired() ? std::string() : resolveMediaFile(rt, element, temp);
  });
  script::cmd::bindNamed(rt, kHandlers, &list);
}

}  // namespace rivaze::media
