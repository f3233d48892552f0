// The "folvane-flash:" scheme: registration, the resources it serves and its handler.
#include "web/flash_scheme.h"

#include "web/embedded_scheme.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QUuid>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>


#ifndef RIVAZE_RUFFLE_DIR
// With no folder chosen at build time the default is empty, and ruffleFolder then finds Ruffle
// only when the RIVAZE_RUFFLE_DIR environment variable names a folder holding ruffle.js.
#define RIVAZE_RUFFLE_DIR ""
#endif

namespace rivaze::web {

namespace {

// The movies kept for pages, by token: keepMovie adds, dropMovie removes and flashResource reads
// them. The map is made on first use and lives for the process, so each kept movie stays in memory
// until its token is dropped.
QHash<QString, QByteArray>& movies() {
  static QHash<QString, QByteArray> m;
  return m;
}

// The page's script: Ruffle's fetches of our own addresses go through XMLHttpRequest (this
// engine refuses fetch() on custom schemes), and the object's orders and the player's reports
// pass through fv (reports as marked console lines, read by the page object).
constexpr char kHostPage[] = R"HTML(<!doctype html>
<html><head><meta charset="utf-8">
<style>
html,body{margin:0;padding:0;width:100%;height:100%;overflow:hidden;background:transparent}
ruffle-player,ruffle-object,ruffle-embed{display:block;width:100%;height:100%}
</style>
<script>
(function () {
  const nativeFetch = window.fetch.bind(window);
  window.fetch = function (input, init) {
    const href = typeof input === "string" ? input : (input && input.url) || String(input);
    const url = new URL(href, location.href);
    if (url.protocol !== "folvane-flash:") return nativeFetch(input, init);
    return new Promise(function (resolve, reject) {
      const x = new XMLHttpRequest();
      x.open("GET", url.href);
      x.responseType = "arraybuffer";
      x.onload = function () {
        if (x.status !== 0 && x.status !== 200) { reject(new TypeError("Failed to fetch " + url.href)); return; }
        const type = x.getResponseHeader("Content-Type") || "application/octet-stream";
        resolve(new Response(x.response, {status: 200, statusText: "OK", headers: {"Content-Type": type}}));
      };
      x.onerror = function () { reject(new TypeError("Failed to fetch " + url.href)); };
      x.send();
    });
  };
})();
window.RufflePlayer = window.RufflePlayer || {};
window.RufflePlayer.config = {publicPath: "folvane-flash://player/ruffle/", polyfills: false};
</script>
<script src="folvane-flash://player/ruffle/ruffle.js"></script>
<script>
const fv = {gen: 0};
// The state of a page without a movie (a page handed on to another player starts from it again).
fv.clear = function () {
  Object.assign(fv, {player: null, bytes: null, cfg: null, wantPlay: false, ready: false, loop: true, tells: false,
                     firstRun: false, heldInMovie: false, hooked: false, ended: false, fresh: false});
};
fv.clear();
// The commands the player's copy of a movie sends from its last frame and once its first frame
// has run (its callbacks, when it has them, in place).
const endCommand = "\u0001rivaze.end", readyCommand = "\u0001rivaze.ready";
fv.report = function (kind, a, b) {
  console.log("\u0001fv\u0001" + JSON.stringify([kind, a === undefined ? "" : String(a), b === undefined ? "" : String(b), fv.gen]));
};
// The first frame of the movie has run: a movie that is not to play waits there, paused (once
// Ruffle is out of the call that ran the frame: it cannot be paused from inside).
fv.firstFrameRan = function (p) {
  if (p !== fv.player || fv.firstRun) return;
  fv.firstRun = true;
  Promise.resolve().then(function () { if (p === fv.player && !fv.wantPlay) p.ruffle().suspend(); });
};
// The question the first frame of a movie with callbacks asks from inside the frame: whether to
// stop there (so no later frame runs, however late Ruffle's tick). A held movie is played on
// through its callback.
window.__rivaze_hold = function () {
  fv.heldInMovie = !fv.wantPlay;
  return fv.heldInMovie;
};
// Ruffle starts the movie: the first frame runs and the movie plays on or waits there. A movie
// without callbacks is paused once it says its first frame has run (ActionScript 1/2) or
// after a frame's time and a half (ActionScript 3): a late tick may run the next frames too.
fv.run = function (p) {
  fv.ready = true;
  p.ruffle().resume();
  if (fv.tells) return;
  const meta = p.ruffle().metadata;
  const frame = meta && meta.frameRate > 0 ? 1000 / meta.frameRate : 1000 / 24;
  setTimeout(function () { fv.firstFrameRan(p); }, frame * 1.5);
};
// A fresh player element for every load: Ruffle keeps no state of the movie before it.
fv.makePlayer = function () {
  if (fv.player) fv.player.remove();
  const p = window.RufflePlayer.newest().createPlayer();
  // Ruffle's own play button never shows: only the object starts the movie.
  if (p.shadowRoot) {
    const style = document.createElement("style");
    style.textContent = "#play-button{display:none!important}";
    p.shadowRoot.appendChild(style);
  }
  p.onFSCommand = function (command, args) {
    // A player being replaced may still deliver what its movie sent.
    if (p !== fv.player) return true;
    if (command === readyCommand) {
      fv.hooked = true;
      fv.firstFrameRan(p);
    } else if (command !== endCommand) {
      fv.report("fs", command, args);
    } else if (fv.loop) {
      // The marked last frame stopped the movie: a looping movie starts again (once Ruffle is
      // out of this call).
      setTimeout(function () { if (p === fv.player) { fv.wantPlay = true; fv.start(); } }, 0);
    } else {
      fv.wantPlay = false;
      fv.ended = true;
      fv.report("end");
    }
    return true;
  };
  p.addEventListener("loadeddata", function () {
    if (p !== fv.player) return;
    // Only a new movie is reported: a rewind starts the same one again.
    if (fv.fresh) { fv.fresh = false; fv.report("loaded"); }
    // Loaded paused, the movie starts on the next animation frame (out of Ruffle's own call).
    requestAnimationFrame(function () { if (p === fv.player) fv.run(p); });
  });
  document.body.appendChild(p);
  fv.player = p;
  return p;
};
fv.start = function () {
  fv.ended = false;
  fv.hooked = false;
  fv.firstRun = false;
  fv.heldInMovie = false;
  const p = fv.makePlayer();
  fv.ready = false;
  const cfg = Object.assign({}, fv.cfg, {data: fv.bytes, autoplay: "off"});
  p.ruffle().load(cfg).catch(function (e) { fv.report("error", e && e.message ? e.message : String(e)); });
};
// Takes the movie kept under token and plays it with the given configuration, or shows its
// first frame and waits there; tells: the movie says when its first frame has run.
fv.load = function (token, cfg, play, tells) {
  fv.fresh = true;
  fv.cfg = cfg;
  fv.wantPlay = play;
  fv.tells = tells;
  const x = new XMLHttpRequest();
  x.open("GET", "folvane-flash://player/movie/" + token);
  x.responseType = "arraybuffer";
  x.onload = function () {
    if (!x.response || x.response.byteLength === 0) { fv.report("error", "empty movie"); return; }
    fv.bytes = new Uint8Array(x.response);
    fv.start();
  };
  x.onerror = function () { fv.report("error", "movie not served"); };
  x.send();
};
// Plays on; a movie that stopped on its marked last frame starts again from the first.
fv.play = function () {
  fv.wantPlay = true;
  if (fv.ended) { fv.ended = false; fv.start(); return; }
  if (!fv.player || !fv.ready) return;
  if (fv.heldInMovie) {
    fv.heldInMovie = false;
    try { fv.player.ruffle().callExternalInterface("__rivaze_play"); } catch (e) {}
  }
  fv.player.ruffle().resume();
};
// Pauses where the movie is; one whose first frame has not run yet waits after it.
fv.pause = function () {
  fv.wantPlay = false;
  if (fv.player && fv.ready && fv.firstRun) fv.player.ruffle().suspend();
};
// Back to the first frame, paused there: the movie is started again from its bytes.
fv.rewind = function () {
  fv.wantPlay = false;
  if (fv.bytes) fv.start();
};
// Calls one of the movie's own callbacks; the answer says whether it could.
fv.call = function (name, args) {
  // (The callbacks exist once the movie's first frame has run.)
  if (!fv.player || !fv.hooked) return {ok: false};
  try {
    const v = fv.player.ruffle().callExternalInterface(name, ...args);
    return {ok: true, value: v === undefined || v === null ? "" : String(v)};
  } catch (e) {
    return {ok: false};
  }
};
fv.unload = function () {
  if (fv.player) fv.player.remove();
  fv.player = null;
  fv.bytes = null;
  fv.ready = false;
};
// The movie goes and the page starts afresh, its reports marked with the new generation.
fv.recycle = function (gen) {
  fv.unload();
  fv.clear();
  fv.gen = gen;
};
// A page made ready ahead: a movie of one empty frame in a player of its own, out of sight,
// makes Ruffle load and instantiate its module (once for the page) and compile what a player's
// start runs; that player goes once it has started, and the page says it is ready.
fv.warm = function () {
  if (fv.warming || fv.player) { fv.report("warmed"); return; }
  fv.warming = true;
  const p = window.RufflePlayer.newest().createPlayer();
  p.style.cssText = "position:absolute;left:0;top:0;width:1px;height:1px;visibility:hidden";
  document.body.appendChild(p);
  const done = function () { p.remove(); fv.report("warmed"); };
  p.ruffle().load({data: new Uint8Array([0x46, 0x57, 0x53, 0x06, 0x13, 0, 0, 0, 0x00, 0x00, 0x0c, 0x01, 0x00, 0x40, 0x00, 0x00, 0x00, 0, 0]),
                   autoplay: "off", splashScreen: false, logLevel: "error", unmuteOverlay: "hidden",
                   publicPath: "folvane-flash://player/ruffle/", warnOnUnsupportedContent: false}).then(done, done);
};
fv.report("host");
</script>
</head><body></body></html>
)HTML";

// A file directly inside Ruffle's folder: a plain name, no folders, no "..".
bool ruffleFile(const QString& name, QByteArray& data) {
  // The folder is looked up again on every request, so a ruffle.js removed from disk makes every
  // later Ruffle file fail as not found.
  const QString folder = ruffleFolder();
  // Rejecting "/" and "\" keeps the name to one level, and a leading "." rules out "." and ".."
  // themselves: "ruffle.js" passes, "sub/x.js" and "..\x" do not.
  if (folder.isEmpty() || name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
      name.startsWith(QLatin1Char('.')))
    return false;
  QFile f(QDir(folder).filePath(name));
  // Folders and missing files fail here; on failure data is left as it was and false is returned.
  if (!QFileInfo(f).isFile() || !f.open(QIODevice::ReadOnly)) return false;
  data = f.readAll();
  return true;
}

// A Content-Type for a served Ruffle file, chosen from its name alone and never from its contents.
QByteArray mimeTypeOf(const QString& name) {
  // The suffix checks are case-sensitive, so "CORE.WASM" skips this line and is typed by the
  // database instead.
  if (name.endsWith(QLatin1String(".wasm"))) return "application/wasm";
  if (name.endsWith(QLatin1String(".js"))) return "text/javascript";
  // Matched by extension only; a name whose extension the database does not know gets its default
  // type, "application/octet-stream".
  return QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension).name().toLatin1();
}

}  // namespace

void registerFlashScheme() {
  // schemeByName returns an unnamed scheme when none is registered, so the names match only on a
  // second call, which then returns without registering twice.
  if (QWebEngineUrlScheme::schemeByName(kFlashScheme).name() == kFlashScheme) return;
  QWebEngineUrlScheme scheme(kFlashScheme);
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  // SecureScheme makes the host page a secure context, CorsEnabled allows cross-origin requests to
  // the scheme, and ContentSecurityPolicyIgnored lets its resources load whatever policy a page
  // sets.
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalAccessAllowed |
                  QWebEngineUrlScheme::CorsEnabled | QWebEngineUrlScheme::ContentSecurityPolicyIgnored);
  QWebEngineUrlScheme::registerScheme(scheme);
}

// The environment's folder, when it names one, is the only place looked at.
QString ruffleFolder() {
  // A variable that is set but empty still wins: dir is then empty and no folder is found, even
  // when a build-time folder holds Ruffle.
  const QString dir =
      qEnvironmentVariableIsSet("RIVAZE_RUFFLE_DIR") ? qEnvironmentVariable("RIVAZE_RUFFLE_DIR") : QStringLiteral(RIVAZE_RUFFLE_DIR);
  // A folder counts only when ruffle.js is a file inside it; a relative one such as "ruffle" comes
  // back made absolute against the current directory.
  if (!dir.isEmpty() && QFileInfo(QDir(dir).filePath(QStringLiteral("ruffle.js"))).isFile())
    return QDir(dir).absolutePath();
  return {};
}

// Movies are kept under random tokens, so a page cannot guess another page's movie.
QString keepMovie(const QByteArray& data) {
  // A fresh random UUID as text without braces, so each call names a new entry even for the same
  // bytes.
  const QString token = QUuid::createUuid().toString(QUuid::WithoutBraces);
  // Each call stores another entry, so every keepMovie needs its own dropMovie or that copy stays
  // for the process.
  movies().insert(token, data);
  return token;
}

// Dropping a token that is not kept, or one already dropped, changes nothing.
void dropMovie(const QString& token) { movies().remove(token); }

// path is the address's path only: a query or fragment never reaches the matching below.
bool flashResource(const QString& path, QByteArray& data, QByteArray& mimeType) {
  // Matched exactly: "/host.html/" or "/HOST.html" fall through to the other checks and fail.
  if (path == QLatin1String("/host.html")) {
    data = flashHostPage();
    mimeType = "text/html";
    return true;
  }
  static const QString kRuffle = QStringLiteral("/ruffle/"), kMovie = QStringLiteral("/movie/");
  if (path.startsWith(kRuffle)) {
    // What follows the prefix is the file name: "/ruffle/ruffle.js" gives "ruffle.js", and
    // "/ruffle/" gives an empty name that ruffleFile refuses.
    const QString name = path.mid(kRuffle.size());
    // The type is set even when the file then fails; the handler fails such requests, so it goes
    // unused.
    mimeType = mimeTypeOf(name);
    return ruffleFile(name, data);
  }
  if (path.startsWith(kMovie)) {
    // Only an exact token is found: once dropMovie has run, the same address answers false and its
    // request fails.
    const auto it = movies().constFind(path.mid(kMovie.size()));
    if (it == movies().constEnd()) return false;
    data = *it;
    mimeType = "application/x-shockwave-flash";
    return true;
  }
  return false;
}

// The constant is copied into a new array on each call.
QByteArray flashHostPage() { return QByteArray(kHostPage); }

// Answers from memory; what is not served fails as not found.
void FlashSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
  // Every request of the scheme arrives here, including the host page's XMLHttpRequests and those
  // the fetch() shim makes for Ruffle.
  const QUrl url = job->requestUrl();
  QByteArray data, mime;
  if (url.host() != QLatin1String("player") || !flashResource(url.path(), data, mime)) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  // The buffer is a child of the job, so it is deleted with the job after the reply has been read.
  auto* buffer = new QBuffer(job);
  buffer->setData(data);
  // Opened before the reply is handed over, as the reply reads from the device from its start.
  buffer->open(QIODevice::ReadOnly);
  job->reply(mime, buffer);
}

// The profile is made on the first call only; later calls return the same one, and it is never
// deleted.
QWebEngineProfile* flashProfile() {
  // Per process: the web engine's profile lives as long as the application.
  static QWebEngineProfile* profile = [] {
    // Runs once, just before the profile exists.
    noteWebEngineStarted();
    auto* p = new QWebEngineProfile();  // off the record: nothing written to disk
    // The handler has the profile as parent, so it lives exactly as long as the profile it answers
    // for.
    p->installUrlSchemeHandler(kFlashScheme, new FlashSchemeHandler(p));
    return p;
  }();
  return profile;
}

}  // namespace rivaze::web
