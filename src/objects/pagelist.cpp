// Page list: names, palettes, surfaces made on demand, page switches, notifications, look-up.
#include "objects/pagelist.h"

#include "objects/flash.h"

#include "objects/types.h"
#include "platform/codepage.h"
#include "script/runtime.h"

#include <charconv>
#include <stdexcept>

namespace rivaze::objects {

namespace {

// Whether a record or one under it is bound to a variable (it takes or gives its value when
// the publication is initialised).
bool boundToVariable(const ObjectRecord& rec) {
  std::vector<const ObjectRecord*> pending{&rec};
  while (!pending.empty()) {
    const ObjectRecord* r = pending.back();
    pending.pop_back();
    if (r->keyValue("VARNAME=")) return true;
    for (const auto& c : r->children()) pending.push_back(c.get());
  }
  return false;
}

// Whether a record of that name (any case) lies in or under the records.
bool recordNamed(const std::vector<std::unique_ptr<ObjectRecord>>& records, std::string_view name) {
  std::vector<const ObjectRecord*> pending;
  for (const auto& r : records) pending.push_back(r.get());
  while (!pending.empty()) {
    const ObjectRecord* r = pending.back();
    pending.pop_back();
    if (platform::equalsNoCase(r->name, name)) return true;
    for (const auto& c : r->children()) pending.push_back(c.get());
  }
  return false;
}

// The Flash objects in or under the records.
int moviesIn(const std::vector<std::unique_ptr<ObjectRecord>>& records) {
  int n = 0;
  std::vector<const ObjectRecord*> pending;
  for (const auto& r : records) pending.push_back(r.get());
  while (!pending.empty()) {
    const ObjectRecord* r = pending.back();
    pending.pop_back();
    if (r->type() == otFlash) ++n;
    for (const auto& c : r->children()) pending.push_back(c.get());
  }
  return n;
}

// The most Flash objects one page shows at once (its own and the master page's).
int mostMoviesShown(const std::vector<std::unique_ptr<TFVPage>>& pages) {
  if (pages.empty()) return 0;
  const int master = moviesIn(pages.front()->objects);
  int most = master;
  for (std::size_t i = 1; i < pages.size(); ++i)
    most = std::max(most, moviesIn(pages[i]->objects) + (pages[i]->showMasterPage ? master : 0));
  return most;
}

}  // namespace

TFVPage::~TFVPage() { delete surface.data(); }

ObjectRecord* TFVPage::addObject(std::unique_ptr<ObjectRecord> obj) {
  objects.push_back(std::move(obj));
  return objects.back().get();
}

BackgroundLook TFVPage::look() const {
  BackgroundLook l;
  l.Color = color;
  l.BackgroundStyle = style;
  l.GradientColor1 = gradient1;
  l.GradientColor2 = gradient2;
  l.GradientAngle = gradientDir;
  l.WallpaperFile = wallpaper;
  l.WallpaperStyle = wallpaperStyle;
  return l;
}

TFVPageList::TFVPageList() { clear(); }

TFVPageList::~TFVPageList() = default;

void TFVPageList::clear() {
  pages_.clear();
  keyStore_ = std::make_unique<RecordKeyStore>();  // no record refers to the old store now
  byName_.clear();
  pages_.push_back(std::make_unique<TFVPage>());
  current_ = next_ = 0;
  entered_ = -1;
  changing_ = initialized_ = false;
}

TFVPage* TFVPageList::page(int index) {
  if (index < 0 || index >= static_cast<int>(pages_.size())) return nullptr;
  return pages_[static_cast<std::size_t>(index)].get();
}

int TFVPageList::indexOf(std::string_view name) const {
  auto it = byName_.find(name);
  return it == byName_.end() ? 0 : it->second;
}

std::string TFVPageList::uniqueName(std::string_view name) const {
  if (!name.empty() && indexOf(name) == 0) return std::string(name);
  std::string base(name);
  while (!base.empty() && (base.back() == ' ' || (base.back() >= '0' && base.back() <= '9')))
    base.pop_back();
  if (base.find(' ') != std::string::npos) base.push_back(' ');
  // At most as many numbers as there are pages can be taken already.
  for (int n = 1; n <= count() + 1; ++n) {
    std::string candidate = base + std::to_string(n);
    if (indexOf(candidate) == 0) return candidate;
  }
  return base + std::to_string(count() + 1);
}

TFVPage& TFVPageList::addPage(std::string_view name) {
  auto p = std::make_unique<TFVPage>();
  p->name = uniqueName(name);
  byName_.emplace(p->name, static_cast<int>(pages_.size()));
  pages_.push_back(std::move(p));
  return *pages_.back();
}

// ---- surfaces ----

void TFVPageList::setHost(QWidget* host) {
  if (host_ == host) return;
  for (auto& p : pages_) {
    delete p->surface.data();
    p->surface = nullptr;
  }
  host_ = host;
}

bool TFVPageList::hasSurface(int index) const {
  return index >= 0 && index < static_cast<int>(pages_.size()) && pages_[static_cast<std::size_t>(index)]->surface;
}

TFolvaneBackground* TFVPageList::surface(int index) {
  TFVPage* p = page(index);
  if (!p || !host_) return nullptr;
  if (p->surface) return p->surface;
  TFolvaneBackground* master = index > 0 ? surface(0) : nullptr;
  auto* s = new TFolvaneBackground(host_);
  s->hide();
  s->setGeometry(host_->rect());
  s->setLook(p->look());
  s->setShowMasterPage(p->showMasterPage);
  s->setMasterPage(master);
  s->setPublicationArea(area_);
  if (p->hasPalette) s->setPalette256(p->palette);
  for (const auto& rec : p->objects) createObject(*rec, s, origin_);
  alignChildren(s, area_.isEmpty() ? s->rect() : area_);
  fixTabOrder(s);
  p->surface = s;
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
  TFVPage* p = page(index);
  if (!p || !p->surface || index == current_) return;
  // Hidden non-native widgets hold no window-system resources; what objects hold while
  // shown (media, browsers) they free on page exit.
  p->surface->hide();
}

void TFVPageList::setPublicationArea(const QRect& r) {
  area_ = r;
  for (auto& p : pages_)
    if (p->surface) p->surface->setPublicationArea(r);
}

bool TFVPageList::setPageIndex(int index) {
  if (index == current_) return false;
  if (index < 0 || index >= static_cast<int>(pages_.size())) throw std::out_of_range("Invalid page index.");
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
    for (int i = 1; i < static_cast<int>(pages_.size()); ++i) {
      TFVPage& p = *pages_[static_cast<std::size_t>(i)];
      bool needed = p.surface;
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
  if (host_) warmUpFlashPlayer(mostMoviesShown(pages_));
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
    for (auto& p : pages_)
      if (p->surface) p->surface->broadcast(n, false);
    return;
  }
  if (hasSurface(current_)) pages_[static_cast<std::size_t>(current_)]->surface->broadcast(n, true);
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
  for (const auto& p : pages_) watches = watches || (p->surface && p->surface->anyWatches(reference));
  watched_.emplace_back(std::string(reference), watches);
  return watches;
}

void TFVPageList::broadcastSuspend(bool suspend) {
  Notice n{FVM_SUSPEND, suspend ? "0" : "1"};
  for (auto& p : pages_)
    if (p->surface) p->surface->broadcast(n, false);
}

void TFVPageList::broadcastLayoutChanged() {
  Notice n{FVM_LAYOUTCHANGED};
  for (auto& p : pages_)
    if (p->surface) p->surface->broadcast(n, false);
}

void TFVPageList::sendRefresh() {
  if (current_ > 0 && hasSurface(current_))
    pages_[static_cast<std::size_t>(current_)]->surface->notify(Notice{FVM_REFRESH}, true);
}

void TFVPageList::refreshArea(const QRect& pageRect) {
  if (current_ > 0 && hasSurface(current_)) {
    Notice n{FVM_REFRESH};
    n.param = 1;
    n.rect = pageRect;
    pages_[static_cast<std::size_t>(current_)]->surface->notify(n, true);
  }
}

// ---- look-up ----

FoundObject TFVPageList::findOnPage(int index, std::string_view name) {
  TFVPage* p = page(index);
  if (!p) return {};
  if (!p->surface && !recordNamed(p->objects, name)) return {};
  TFolvaneBackground* s = surface(index);
  if (!s) return {};
  TFolvaneObj* o = s->findObject(name);
  return o ? FoundObject{o, s, index} : FoundObject{};
}

FoundObject TFVPageList::findObject(std::string_view name, bool customWindows) {
  if (customWindows && customWindowLookup)
    if (TFolvaneObj* o = customWindowLookup(name)) return {o, o->page(), -1};
  if (FoundObject f = findOnPage(current_, name)) return f;
  for (int i = 0; i < static_cast<int>(pages_.size()); ++i)
    if (i != current_)
      if (FoundObject f = findOnPage(i, name)) return f;
  return {};
}

std::array<std::uint32_t, 256> parsePagePalette(std::string_view value) {
  std::array<std::uint32_t, 256> pal{};
  for (std::size_t i = 0; i < pal.size(); ++i) {
    std::size_t blank = value.find(' ');
    int colour = 0;
    if (blank != std::string_view::npos) {
      std::string_view num = value.substr(0, blank);
      auto [ptr, ec] = std::from_chars(num.data(), num.data() + num.size(), colour);
      if (ec != std::errc() || ptr != num.data() + num.size()) colour = 0;
      value.remove_prefix(blank + 1);
    }
    auto c = static_cast<std::uint32_t>(colour);
    pal[i] = ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
  }
  return pal;
}

}  // namespace rivaze::objects
