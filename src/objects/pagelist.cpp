// Page list: names, palettes, surfaces made on demand, page switches, notifications, look-up.
#include "objects/pagelist.h"

#include "objects/flash.h"

#include "objects/types.h"
#include "platform/codepage.h"
#include "script/runtime.h"

#include <stdexcept>

namespace rivaze::objects {

namespace {

// Visits the starting records and every record under them until visit returns true; whether
// it did.
template <typename Visit>
bool anyRecord(std::vector<const ObjectRecord*> pending, Visit visit) {
  while (!pending.empty()) {
    const ObjectRecord* r = pending.back();
    pending.pop_back();
    if (visit(*r)) return true;
    for (const auto& c : r->children()) pending.push_back(c.get());
  }
  return false;
}

// The records of a list as starting points for anyRecord.
std::vector<const ObjectRecord*> startingAt(const std::vector<std::unique_ptr<ObjectRecord>>& records) {
  std::vector<const ObjectRecord*> out;
  out.reserve(records.size());
  for (const auto& r : records) out.push_back(r.get());
  return out;
}

// Whether a record or one under it is bound to a variable (it takes or gives its value when
// the publication is initialised).
bool boundToVariable(const ObjectRecord& rec) {
  return anyRecord({&rec}, [](const ObjectRecord& r) { return r.keyValue("VARNAME=").has_value(); });
}

// Whether a record of that name (any case) lies in or under the records.
bool recordNamed(const std::vector<std::unique_ptr<ObjectRecord>>& records, std::string_view name) {
  return anyRecord(startingAt(records), [&](const ObjectRecord& r) { return platform::equalsNoCase(r.name, name); });
}

// The Flash objects in or under the records.
int moviesIn(const std::vector<std::unique_ptr<ObjectRecord>>& records) {
  int n = 0;
  anyRecord(startingAt(records), [&](const ObjectRecord& r) {
    if (r.type() == otFlash) ++n;
    return false;
  });
  return n;
}

// The most Flash objects one page shows at once (its own and the master page's).
int mostMoviesShown(PageTable& pages) {
  const int master = moviesIn(pages.master().objects);
  int most = master;
  for (int i = 1; i <= pages.count(); ++i) {
    const TFVPage* p = pages.page(i);
    if (p) most = std::max(most, moviesIn(p->objects) + (p->showMasterPage ? master : 0));
  }
  return most;
}

}  // namespace

BackgroundLook pageLook(const TFVPage& page) {
  BackgroundLook l;
  l.Color = page.color;
  l.BackgroundStyle = page.style;
  l.GradientColor1 = page.gradient1;
  l.GradientColor2 = page.gradient2;
  l.GradientAngle = page.gradientDir;
  l.WallpaperFile = page.wallpaper;
  l.WallpaperStyle = page.wallpaperStyle;
  return l;
}

TFVPageList::TFVPageList() = default;

// The surfaces (and the objects' widgets on them) go before the records they were made from.
TFVPageList::~TFVPageList() { deleteSurfaces(); }

void TFVPageList::clear() {
  deleteSurfaces();
  PageTable::clear();
  current_ = next_ = 0;
  entered_ = -1;
  changing_ = initialized_ = false;
}

// ---- surfaces ----

QPointer<TFolvaneBackground>& TFVPageList::surfaceSlot(int index) {
  if (surfaces_.size() <= static_cast<std::size_t>(index)) surfaces_.resize(static_cast<std::size_t>(count()) + 1);
  return surfaces_[static_cast<std::size_t>(index)];
}

void TFVPageList::deleteSurfaces() {
  for (auto& s : surfaces_) delete s.data();
  surfaces_.clear();
}

void TFVPageList::setHost(QWidget* host) {
  if (host_ == host) return;
  deleteSurfaces();
  host_ = host;
}

bool TFVPageList::hasSurface(int index) const {
  return index >= 0 && index < static_cast<int>(surfaces_.size()) && surfaces_[static_cast<std::size_t>(index)];
}

void TFVPageList::dropSurface(int index) {
  if (hasSurface(index)) delete surfaces_[static_cast<std::size_t>(index)].data();
}

TFolvaneBackground* TFVPageList::surface(int index) {
  TFVPage* p = page(index);
  if (!p || !host_) return nullptr;
  if (hasSurface(index)) return surfaces_[static_cast<std::size_t>(index)];
  TFolvaneBackground* master = index > 0 ? surface(0) : nullptr;
  auto* s = new TFolvaneBackground(host_);
  s->hide();
  s->setGeometry(host_->rect());
  s->setLook(pageLook(*p));
  s->setShowMasterPage(p->showMasterPage);
  s->setMasterPage(master);
  s->setPublicationArea(area_);
  s->setPageList(this);
  if (p->hasPalette) s->setPalette256(p->palette);
  for (const auto& rec : p->objects) createObject(*rec, s, areaOrigin());
  alignChildren(s, area_.isEmpty() ? s->rect() : area_);
  fixTabOrder(s);
  surfaceSlot(index) = s;
  // A page made after the publication was initialised initialises its own objects.
  if (initialized_) s->broadcast(Notice{FVM_INITIALIZE, {}, {}, chained_ ? 1 : 0}, false);
  return s;
}

void TFVPageList::arrangeMaster(int index) {
  TFolvaneBackground* master = surface(0);
  if (!master) return;
  TFVPage* p = page(index);
  TFolvaneBackground* target = index > 0 && p && p->showMasterPage ? surface(index) : nullptr;
  if (target) {
    if (master->parentWidget() != target) master->setParent(target);
    master->setGeometry(target->rect());
    master->setLook(target->look());
    master->lower();
    master->show();
    return;
  }
  if (master->parentWidget() != host_) master->setParent(host_);
  master->hide();
  master->setLook(BackgroundLook{});
  master->lower();
}

TFolvaneBackground* TFVPageList::showCurrent() {
  if (current_ <= 0) return nullptr;
  TFolvaneBackground* s = surface(current_);
  if (!s) return nullptr;
  arrangeMaster(current_);
  if (entered_ != current_) {
    entered_ = current_;
    s->notify(Notice{FVM_PAGEENTER}, true);
  }
  if (s->geometry() != host_->rect()) s->setGeometry(host_->rect());
  s->raise();
  s->show();
  return s;
}

void TFVPageList::releasePage(int index) {
  if (!hasSurface(index) || index == current_) return;
  // Hidden non-native widgets hold no window-system resources; what objects hold while
  // shown (media, browsers) they free on page exit.
  surfaces_[static_cast<std::size_t>(index)]->hide();
}

void TFVPageList::setPublicationArea(const QRect& r) {
  area_ = r;
  for (auto& s : surfaces_)
    if (s) s->setPublicationArea(r);
}

bool TFVPageList::setPageIndex(int index) {
  if (index == current_) return false;
  if (index < 0 || index > count()) throw std::out_of_range("Invalid page index.");
  if (changing_ || !host_) return false;
  changing_ = true;
  next_ = index;
  struct Guard {
    TFVPageList& l;
    ~Guard() {
      l.changing_ = false;
      l.next_ = l.current_;
    }
  } guard{*this};
  const int old = current_;
  if (OnPageChange && !OnPageChange(index)) return false;
  TFolvaneBackground* from = old > 0 && hasSurface(old) ? surface(old) : nullptr;
  if (from && entered_ == old) from->notify(Notice{FVM_PAGEEXIT}, true);
  TFolvaneBackground* to = surface(index);
  arrangeMaster(index);
  entered_ = index;
  to->notify(Notice{FVM_PAGEENTER}, true);
  if (to->geometry() != host_->rect()) to->setGeometry(host_->rect());
  to->raise();
  to->show();
  current_ = index;
  if (from && from != to) from->hide();
  releasePage(old);
  if (OnPageChanged) OnPageChanged(index);
  return true;
}

// ---- notifications ----

void TFVPageList::initialize() {
  if (initialized_) return;
  // Linked articles form their chains and pour their files before anything is initialised.
  if (host_) buildArticleChains(*this);
  if (host_)
    for (int i = 1; i <= count(); ++i) {
      TFVPage& p = *page(i);
      bool needed = hasSurface(i);
      for (const auto& r : p.objects) needed = needed || boundToVariable(*r);
      if (needed) surface(i)->notify(Notice{FVM_INITIALIZE, {}, {}, chained_ ? 1 : 0}, false);
    }
  if (host_) {
    bool needed = hasSurface(0);
    for (const auto& r : master().objects) needed = needed || boundToVariable(*r);
    if (needed) surface(0)->notify(Notice{FVM_INITIALIZE, {}, {}, chained_ ? 1 : 0}, false);
  }
  // A publication that plays movies starts its Flash players now, ahead of the first page that
  // shows one: as many as one page shows at once.
  if (host_) warmUpFlashPlayer(mostMoviesShown(*this));
  initialized_ = true;
}

// The texts are copied first: an object that writes a variable while it handles the notice
// (a radio button's caption, a list's selection) would otherwise change them under the
// objects still to be told.
// A change no object watches goes nowhere (most changes of a script's working variables);
// one that reached objects may have changed what they watch.
void TFVPageList::broadcastVarChanged(std::string_view reference, std::string_view value, bool allPages) {
  if (!anyObjectWatches(reference)) return;
  struct Moved {
    ~Moved() { script::ScriptRuntime::global().sceneMayHaveChanged(); }
  } moved;
  const std::string name(reference), text(value);
  Notice n{FVM_VARCHANGED, name, text};
  if (allPages) {
    for (auto& s : surfaces_)
      if (s) s->broadcast(n, false);
    return;
  }
  if (hasSurface(current_)) surfaces_[static_cast<std::size_t>(current_)]->broadcast(n, true);
}

bool TFVPageList::anyObjectWatches(std::string_view reference) {
  if (hasNoticeObserver()) return true;
  const std::uint64_t epoch = script::ScriptRuntime::global().sceneEpoch();
  if (epoch != watchedEpoch_ || watched_.size() >= 64) {
    watched_.clear();
    watchedEpoch_ = epoch;
  }
  for (const auto& [known, watches] : watched_)
    if (known == reference) return watches;
  bool watches = false;
  for (const auto& s : surfaces_) watches = watches || (s && s->anyWatches(reference));
  watched_.emplace_back(std::string(reference), watches);
  return watches;
}

void TFVPageList::broadcastSuspend(bool suspend) {
  Notice n{FVM_SUSPEND, suspend ? "0" : "1"};
  for (auto& s : surfaces_)
    if (s) s->broadcast(n, false);
}

void TFVPageList::broadcastLayoutChanged() {
  Notice n{FVM_LAYOUTCHANGED};
  for (auto& s : surfaces_)
    if (s) s->broadcast(n, false);
}

void TFVPageList::sendRefresh() {
  if (current_ > 0 && hasSurface(current_))
    surfaces_[static_cast<std::size_t>(current_)]->notify(Notice{FVM_REFRESH}, true);
}

void TFVPageList::refreshArea(const QRect& pageRect) {
  if (current_ > 0 && hasSurface(current_)) {
    Notice n{FVM_REFRESH};
    n.param = 1;
    n.rect = pageRect;
    surfaces_[static_cast<std::size_t>(current_)]->notify(n, true);
  }
}

// ---- look-up ----

FoundObject TFVPageList::findOnPage(int index, std::string_view name) {
  TFVPage* p = page(index);
  if (!p) return {};
  if (!hasSurface(index) && !recordNamed(p->objects, name)) return {};
  TFolvaneBackground* s = surface(index);
  if (!s) return {};
  TFolvaneObj* o = s->findObject(name);
  return o ? FoundObject{o, s, index} : FoundObject{};
}

FoundObject TFVPageList::findObject(std::string_view name, bool customWindows) {
  if (customWindows && customWindowLookup)
    if (TFolvaneObj* o = customWindowLookup(name)) return {o, o->page(), -1};
  if (FoundObject f = findOnPage(current_, name)) return f;
  for (int i = 0; i <= count(); ++i)
    if (i != current_)
      if (FoundObject f = findOnPage(i, name)) return f;
  return {};
}

}  // namespace rivaze::objects
