// The page list: the master page at index 0 and the publication's pages from index 1. Each
// page keeps what the publication text says about it (background, actions, object records);
// its surface with the objects as widgets is made when the page is first needed and then kept,
// so objects keep their state across visits.
#pragma once

#include "objects/background.h"
#include "publication/record.h"

#include "platform/codepage.h"

#include <QPointer>
#include <QRect>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace rivaze::objects {

// One page: background properties, actions and object records; its surface once made.
struct TFVPage {
  TFVPage() = default;
  ~TFVPage();
  TFVPage(const TFVPage&) = delete;
  TFVPage& operator=(const TFVPage&) = delete;

  std::string name;
  bool showMasterPage = true;
  int style = pbSolid;
  int color = 16777215;
  int gradient1 = 16711680, gradient2 = 255, gradientDir = G_Vert;
  std::string wallpaper;
  int wallpaperStyle = wsTile;
  bool hasPalette = false;
  std::array<std::uint32_t, 256> palette{};  // 0x00RRGGBB entries
  std::string effect, effectSpeed;
  std::string enterAction, exitAction;
  std::vector<std::unique_ptr<ObjectRecord>> objects;
  QPointer<TFolvaneBackground> surface;

  ObjectRecord* addObject(std::unique_ptr<ObjectRecord> obj);
  // The background settings of the page.
  BackgroundLook look() const;
};

// What a look-up by name found: the object, the surface holding it and its page (-1 for a
// custom window).
struct FoundObject {
  TFolvaneObj* object = nullptr;
  TFolvaneBackground* surface = nullptr;
  int page = -1;
  explicit operator bool() const { return object != nullptr; }
};

class TFVPageList {
 public:
  TFVPageList();
  ~TFVPageList();
  TFVPageList(const TFVPageList&) = delete;
  TFVPageList& operator=(const TFVPageList&) = delete;
  TFVPageList(TFVPageList&&) = default;
  TFVPageList& operator=(TFVPageList&&) = default;

  // Page 0 is the master page; pages 1..count() are the publication's.
  TFVPage& master() { return *pages_[0]; }
  TFVPage* page(int index);
  int count() const { return static_cast<int>(pages_.size()) - 1; }
  // 1-based index of the page with this name (any case), 0 if none.
  int indexOf(std::string_view name) const;
  // The name as written when it is unused and not empty, else a numbered form of it.
  std::string uniqueName(std::string_view name) const;
  // Appends a page with the unique form of the name; returns it.
  TFVPage& addPage(std::string_view name);
  // Removes every page (and its surface) but a fresh master page.
  void clear();
  // Where the records of the pages keep their keys (records made for these pages use it).
  RecordKeyStore& keyStore() { return *keyStore_; }

  // The current page. setCurrentIndex only stores (while a publication is read and before
  // the first display); setPageIndex switches pages.
  int currentIndex() const { return current_; }
  void setCurrentIndex(int index) { current_ = index; }
  int nextPageIndex() const { return next_; }
  bool changing() const { return changing_; }

  // Switches to a page: the old page's objects are told they are left, the master page is
  // arranged for the new page, its objects are told they are entered, the new page is
  // shown and the old one hidden. False when nothing changed (the same page, a change
  // already in progress, no host). Throws std::out_of_range "Invalid page index." for an
  // index outside 0..count().
  bool setPageIndex(int index);
  // Asked before a switch (may veto by returning false) and told after it.
  std::function<bool(int)> OnPageChange;
  std::function<void(int)> OnPageChanged;

  // ---- surfaces ----
  // The widget page surfaces live in (the page area); surfaces are made on demand once set.
  void setHost(QWidget* host);
  QWidget* host() const { return host_; }
  // The page's surface, made (with its objects) when it does not exist yet; null without a
  // host or for an invalid index.
  TFolvaneBackground* surface(int index);
  bool hasSurface(int index) const;
  // Shows the current page's surface (made if needed) with the master page arranged for it;
  // the first display of a page set with setCurrentIndex tells its objects they are entered.
  TFolvaneBackground* showCurrent();
  // Puts the master page's surface on the page's surface (when it shows it) or back on page 0.
  void arrangeMaster(int index);
  // A page that is not shown gives up what it can; its objects keep their state.
  void releasePage(int index);
  // Origin added to line end points of objects lying directly on a page.
  void setAreaOrigin(QPoint p) { origin_ = p; }
  QPoint areaOrigin() const { return origin_; }

  // The publication area of every page, now and for pages made later.
  void setPublicationArea(const QRect& r);
  QRect publicationArea() const { return area_; }

  // ---- notifications ----
  // Sends FVM_INITIALIZE once: to every page except the master page, then to the master page.
  // Pages whose objects are bound to variables are made for it; pages made later get it as
  // they are made.
  void initialize();
  bool initialized() const { return initialized_; }
  // Set when this publication replaces another one in the same run: FVM_INITIALIZE then
  // carries 1.
  void setChainedStart(bool on) { chained_ = on; }
  // A variable changed: to every page, or to the current one (with the master page when it
  // shows it).
  void broadcastVarChanged(std::string_view reference, std::string_view value, bool allPages);
  // Whether an object of some page watches the variable with that reference; the answers
  // are kept while the runtime's scene epoch stays the same.
  bool anyObjectWatches(std::string_view reference);
  // FVM_SUSPEND to every page: "0" suspend, "1" resume.
  void broadcastSuspend(bool suspend);
  // FVM_LAYOUTCHANGED to every page: the publication area changed.
  void broadcastLayoutChanged();
  // FVM_REFRESH (0) to the current page and the master page when it shows it.
  void sendRefresh();
  // FVM_REFRESH (1) with a rectangle in page coordinates: objects meeting it redraw that part.
  void refreshArea(const QRect& pageRect);

  // ---- look-up ----
  // Custom windows searched first when the caller allows it.
  std::function<TFolvaneObj*(std::string_view)> customWindowLookup;
  // The object of that name: custom windows (when allowed), the current page, then every
  // other page from 0 up; within a page in owner order, depth first into holders.
  FoundObject findObject(std::string_view name, bool customWindows = true);

 private:
  FoundObject findOnPage(int index, std::string_view name);

  std::unique_ptr<RecordKeyStore> keyStore_;  // declared first: outlives the pages' records
  std::vector<std::unique_ptr<TFVPage>> pages_;
  // Page name (any case) -> first index with that name.
  std::unordered_map<std::string, int, platform::NoCaseHash, platform::NoCaseEqual> byName_;
  int current_ = 0, next_ = 0;
  int entered_ = -1;  // the page whose objects were last told they are entered
  bool changing_ = false, initialized_ = false, chained_ = false;
  QPointer<QWidget> host_;
  // Answers of anyObjectWatches and the scene epoch they hold for.
  std::vector<std::pair<std::string, bool>> watched_;
  std::uint64_t watchedEpoch_ = 0;
  QRect area_;
  QPoint origin_;
};

// Parses a page palette value: up to 256 decimal colours each followed by a blank; missing
// or unreadable entries are black. Colours are 0x00BBGGRR; entries are stored as 0x00RRGGBB.
std::array<std::uint32_t, 256> parsePagePalette(std::string_view value);

}  // namespace rivaze::objects
