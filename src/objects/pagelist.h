// The page list: the pages as read (publication/pages.h) with their surfaces. A page's surface
// with the objects as widgets is made when the page is first needed and then kept, so objects
// keep their state across visits.
#pragma once

#include "objects/background.h"
#include "publication/pages.h"

#include <QPointer>
#include <QRect>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace rivaze::media {
class MediaList;
}

namespace rivaze::objects {

// The background settings of a page.
BackgroundLook pageLook(const TFVPage& page);

// What a look-up by name found: the object, the surface holding it and its page (-1 for a
// custom window).
struct FoundObject {
  TFolvaneObj* object = nullptr;
  TFolvaneBackground* surface = nullptr;
  int page = -1;
  explicit operator bool() const { return object != nullptr; }
};

class TFVPageList : public PageTable {
 public:
  TFVPageList();
  ~TFVPageList();
  TFVPageList(const TFVPageList&) = delete;
  TFVPageList& operator=(const TFVPageList&) = delete;
  TFVPageList(TFVPageList&&) = default;
  // Not assigned over: the surfaces of the list replaced would outlive its pages unseen.
  TFVPageList& operator=(TFVPageList&&) = delete;

  // Removes every page (and its surface) but a fresh master page.
  void clear();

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
  // The publication's media list the surfaces' objects play through (null: none).
  void setMediaList(media::MediaList* list) { mediaList_ = list; }
  media::MediaList* mediaList() const { return mediaList_; }
  // Shows an object by name for a linked article's link (null: links show nothing).
  std::function<void(std::string_view name)> showObject;
  // The page's surface, made (with its objects) when it does not exist yet; null without a
  // host or for an invalid index.
  TFolvaneBackground* surface(int index);
  bool hasSurface(int index) const;
  // Deletes the page's surface (and its objects); the page makes a new one when next needed.
  void dropSurface(int index);
  // Shows the current page's surface (made if needed) with the master page arranged for it;
  // the first display of a page set with setCurrentIndex tells its objects they are entered.
  TFolvaneBackground* showCurrent();
  // Puts the master page's surface on the page's surface (when it shows it) or back on page 0.
  void arrangeMaster(int index);
  // A page that is not shown gives up what it can; its objects keep their state.
  void releasePage(int index);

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
  // Where the surface of a page is kept (null until made); index within 0..count().
  QPointer<TFolvaneBackground>& surfaceSlot(int index);
  // Deletes every surface; the pages stay.
  void deleteSurfaces();

  // Surfaces by page index; shorter than the page list until later pages are made.
  std::vector<QPointer<TFolvaneBackground>> surfaces_;
  int current_ = 0, next_ = 0;
  int entered_ = -1;  // the page whose objects were last told they are entered
  bool changing_ = false, initialized_ = false, chained_ = false;
  QPointer<QWidget> host_;
  // Answers of anyObjectWatches and the scene epoch they hold for.
  std::vector<std::pair<std::string, bool>> watched_;
  std::uint64_t watchedEpoch_ = 0;
  QRect area_;
  media::MediaList* mediaList_ = nullptr;
};

}  // namespace rivaze::objects
