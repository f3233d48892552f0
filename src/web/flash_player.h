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

#include <functional>
#include <memory>
#include <vector>

namespace rivaze::web {

// Installs the Ruffle player as the Flash objects' player when Ruffle's files are there;
// without them the objects say they need a Flash player.
void installFlashPlayer();

// Where the movie's getURL addresses go (the desktop's browser by default; tests replace it).
void setFlashLinkOpener(std::function<void(const QUrl&)> opener);

class FlashHostPage;

// What one publication asks of the players' pages: how many to keep ready. The engine serves the
// demand made last; a publication's demand goes with it, so a publication replacing it starts
// from none.
class FlashDemand {
 public:
  FlashDemand();
  ~FlashDemand();
  FlashDemand(const FlashDemand&) = delete;
  FlashDemand& operator=(const FlashDemand&) = delete;
  // At least `count` pages are to exist for this publication (ready, or with players).
  void prepare(int count);
  int wanted() const { return wanted_; }

 private:
  int wanted_ = 0;
};

// The pages of the players: as many as a publication's busiest page shows start (hidden, Ruffle
// loaded and its module instantiated by a movie of one empty frame, one page after another) as
// soon as the publication is initialised; a player takes a ready one, and gives it back, its
// movie gone, when it goes. One per process, as the web engine's profile the pages live in: a
// page holds nothing of a publication once its player has given it back. How many pages to keep
// ready is the current publication's demand.
class FlashEngine {
 public:
  static FlashEngine& instance();
  // The demand served (null: none, nothing is readied ahead).
  FlashDemand* demand() const { return demand_; }
  void setDemand(FlashDemand* demand);
  // The pages wanted now: the demand's.
  int wanted() const { return demand_ ? demand_->wanted() : 0; }
  // Starts what the demand now wants.
  void demandChanged() { grow(); }
  // The pages go (the process ends).
  void stop();
  // A page for a player: a ready one when there is one, else a new one that is loading.
  FlashHostPage* take();
  // A player's page back: its movie goes and it waits for the next player.
  void giveBack(FlashHostPage* page);
  // A player taken a page for has its movie loaded (or failed, or went): pages wait to be
  // readied while a player is still loading, so as not to slow it down.
  void playerLoaded();

 private:
  FlashHostPage* makePage();
  // Starts the next page wanted: one at a time, and only while no player is loading.
  void grow();
  std::vector<FlashHostPage*> idle_;
  // The page started ahead that is not ready yet.
  FlashHostPage* starting_ = nullptr;
  FlashDemand* demand_ = nullptr;
  int inUse_ = 0, loading_ = 0;
  bool stopped_ = false, routineAdded_ = false;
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
  // Whether the engine still counts this player as loading.
  bool loading_ = true;
};

// The page object of a player's view: reads the host page's reports, keeps the view on the host
// page and hands every other address to the link opener. Reports carry the page's generation:
// those its previous movie sent before it was handed on are dropped.
class FlashHostPage : public QWebEnginePage {
  Q_OBJECT
 public:
  using Reporter = std::function<void(const QString&, const QString&, const QString&)>;
  explicit FlashHostPage(QWebEngineProfile* profile);
  // Who the reports go to (none: they are dropped).
  void setReporter(Reporter onReport) { onReport_ = std::move(onReport); }
  // Whether the host page has come up (its script runs).
  bool up() const { return up_; }
  // The movie goes and the page starts afresh for another player.
  void recycle();

 protected:
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                const QString& source) override;
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
  QWebEnginePage* createWindow(WebWindowType type) override;

 private:
  Reporter onReport_;
  int generation_ = 0;
  bool up_ = false;
};

}  // namespace rivaze::web
