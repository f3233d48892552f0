// The Flash object's player on Ruffle: a web view showing the host page of the
// "folvane-flash:" scheme, fed the movie's bytes from memory, driven by small scripts and
// reporting back through marked console lines.
#pragma once

#include "objects/flash.h"
#include "objects/flash_movie.h"

#include <QJsonArray>

#include <QPointer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <deque>
#include <functional>
#include <memory>

namespace rivaze::web {

// Installs the Ruffle player as the Flash objects' player when Ruffle's files are there;
// without them the objects say they need a Flash player.
void installFlashPlayer();

// Where the movie's getURL addresses go (the desktop's browser by default; tests replace it).
void setFlashLinkOpener(std::function<void(const QUrl&)> opener);

class FlashHostPage;

// The engine of the players: one page, never shown, that loads Ruffle and compiles its module as
// soon as a publication with movies starts; the players' own pages load once it is up, from the
// same origin, and find the module already fetched and compiled by the engine's process.
class FlashEngine {
 public:
  static FlashEngine& instance();
  // Starts the engine page (once).
  void start();
  // The engine page goes (the process ends).
  void stop();
  // The page of a player: its host page loads once the engine page is up.
  void open(FlashHostPage* page);

 private:
  void openNext();
  FlashHostPage* page_ = nullptr;
  bool ready_ = false;
  int pendingOpens_ = 0;
  std::deque<QPointer<FlashHostPage>> waiting_;
};

class RuffleFlashPlayer : public objects::FlashPlayerControl {
 public:
  explicit RuffleFlashPlayer(QWidget* parent);
  ~RuffleFlashPlayer() override;

  QWidget* widget() override;
  void setScaleMode(int mode) override;
  void setContextMenu(bool on) override;
  void setBackgroundColor(const QString& rrggbb) override;
  void setBaseFolder(const QString& folder) override;
  bool loadBytes(const QByteArray& data, const QString& name, std::string& error) override;
  void unload() override;
  bool playing() const override { return playing_; }
  void setLoop(bool on) override;
  void play() override;
  void stop() override;
  void rewind() override;
  bool gotoFrame(int frame, std::string& error) override;
  bool stepFrame(int delta, std::string& error) override;
  bool getVariable(const QString& name, QString& value, std::string& error) override;
  bool setVariable(const QString& name, const QString& value, std::string& error) override;

  // Whether the host page has come up (its script runs); orders wait for it.
  bool hostReady() const { return hostReady_; }
  QWebEngineView* view() const { return view_; }

 private:
  void report(const QString& kind, const QString& a, const QString& b);
  // Runs a script in the host page now, or once it is up.
  void run(const QString& js);
  QString configJson() const;
  bool callMovie(const char* name, const QJsonArray& args, QString& value, std::string& error, const char* missing);

  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  objects::MovieHooks hooks_;
  QPointer<QWebEngineView> view_;
  FlashHostPage* page_ = nullptr;
  QString token_, background_, baseFolder_;
  QStringList pending_;
  int scaleMode_ = 0;
  bool contextMenu_ = false, loop_ = false, playing_ = false, hostReady_ = false;
};

// The page object of the view: reads the host page's reports, keeps the view on the host page
// and hands every other address to the link opener.
class FlashHostPage : public QWebEnginePage {
  Q_OBJECT
 public:
  FlashHostPage(QWebEngineProfile* profile, QObject* parent,
                std::function<void(const QString&, const QString&, const QString&)> onReport);
  // Set on the engine's own page: its windows are the players' pages.

 protected:
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                const QString& source) override;
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
  QWebEnginePage* createWindow(WebWindowType type) override;

 private:
  std::function<void(const QString&, const QString&, const QString&)> onReport_;
};

}  // namespace rivaze::web
