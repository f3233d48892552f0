// The "folvane-flash:" address scheme the Flash player's pages are served from: the host page,
// Ruffle's files from their installed folder, and movies from memory. Nothing else is served,
// and nothing outside Ruffle's folder is ever read.
#pragma once

#include <QByteArray>
#include <QString>
#include <QWebEngineUrlSchemeHandler>

class QWebEngineProfile;

namespace rivaze::web {

inline constexpr char kFlashScheme[] = "folvane-flash";
// The origin every Flash host page has.
inline constexpr char kFlashOrigin[] = "folvane-flash://player/";

// Registers the scheme with the web engine; must run before the application object exists.
// Also lets the web engine run as root (it needs its sandbox off there).
void registerFlashScheme();

// The folder Ruffle's self-hosted files are in ("ruffle.js" among them): $RIVAZE_RUFFLE_DIR
// when it is set, else the folder chosen when the player was built. Empty when that folder
// holds no Ruffle.
QString ruffleFolder();

// A movie kept for one player's page until it is taken away; the token names it in addresses.
QString keepMovie(const QByteArray& data);
void dropMovie(const QString& token);

// What an address of the scheme answers with; false when it names nothing that is served.
// The path is the address's path ("/host.html", "/ruffle/ruffle.js", "/movie/<token>").
bool flashResource(const QString& path, QByteArray& data, QByteArray& mimeType);

// The host page around the player: the fetch() shim, Ruffle and the page's side of the
// messages to and from the object.
QByteArray flashHostPage();

class FlashSchemeHandler : public QWebEngineUrlSchemeHandler {
  Q_OBJECT
 public:
  using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
  void requestStarted(QWebEngineUrlRequestJob* job) override;
};

// The profile Flash pages load in: off the record, with the scheme's handler installed.
QWebEngineProfile* flashProfile();

}  // namespace rivaze::web
