// The handle table: numbers above the range of X11 window ids in common use, given in order.
#include "platform/handles.h"

#include <QApplication>

#include <unordered_map>

namespace rivaze::platform {

namespace {

// Numbers start high so that they never meet the small native ids of top-level windows.
constexpr std::uint64_t kFirstHandle = std::uint64_t(1) << 40;

struct HandleTable {
  std::unordered_map<std::uint64_t, QPointer<QWidget>> byHandle;
  std::unordered_map<QWidget*, std::uint64_t> byWidget;
  std::uint64_t next = kFirstHandle;

  // Drops the entries of widgets that are gone.
  void prune() {
    std::erase_if(byHandle, [](const auto& e) { return e.second.isNull(); });
    byWidget.clear();
    for (const auto& [h, w] : byHandle) byWidget.emplace(w.data(), h);
  }
};

HandleTable& table() {
  static HandleTable t;
  return t;
}

}  // namespace

std::uint64_t handleOf(QWidget* w) {
  if (!w) return 0;
  if (w->isWindow()) return static_cast<std::uint64_t>(w->winId());
  HandleTable& t = table();
  if (auto it = t.byWidget.find(w); it != t.byWidget.end()) {
    // A widget freed and another made at the same address gets a fresh number.
    if (t.byHandle[it->second] == w) return it->second;
    t.byHandle.erase(it->second);
    t.byWidget.erase(it);
  }
  if (t.byHandle.size() >= 1024 && t.byHandle.size() % 1024 == 0) t.prune();
  const std::uint64_t h = t.next++;
  t.byHandle.emplace(h, QPointer<QWidget>(w));
  t.byWidget.emplace(w, h);
  return h;
}

QWidget* widgetOfHandle(std::uint64_t handle) {
  if (handle == 0) return nullptr;
  HandleTable& t = table();
  if (auto it = t.byHandle.find(handle); it != t.byHandle.end()) return it->second.data();
  if (handle >= kFirstHandle) return nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->internalWinId() && static_cast<std::uint64_t>(w->internalWinId()) == handle) return w;
  return nullptr;
}

int handleTableSize() {
  table().prune();
  return static_cast<int>(table().byHandle.size());
}

}  // namespace rivaze::platform
