// The page list: the master page at index 0 and the publication's pages from index 1, each
// with its background settings, actions and the objects lying on it.
#pragma once

#include "objects/object.h"

#include "platform/codepage.h"

#include <array>
#include <unordered_map>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace rivaze::objects {

// One page: background properties, actions and objects (the page's surface owns them).
struct TFVPage {
  std::string name;
  bool showMasterPage = false;
  int style = 0;
  int color = 16777215;
  int gradient1 = 0, gradient2 = 16777215, gradientDir = 0;
  std::string wallpaper;
  int wallpaperStyle = 0;
  bool hasPalette = false;
  std::array<std::uint32_t, 256> palette{};  // 0x00RRGGBB entries
  std::string effect, effectSpeed;
  std::string enterAction, exitAction;
  std::vector<std::unique_ptr<TFolvaneObj>> objects;

  TFolvaneObj* addObject(std::unique_ptr<TFolvaneObj> obj);
};

class TFVPageList {
 public:
  TFVPageList();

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
  // Removes every page but a fresh master page.
  void clear();

  int currentIndex() const { return current_; }
  void setCurrentIndex(int index) { current_ = index; }

 private:
  std::vector<std::unique_ptr<TFVPage>> pages_;
  // Page name (any case) -> first index with that name.
  std::unordered_map<std::string, int, platform::NoCaseHash, platform::NoCaseEqual> byName_;
  int current_ = 0;
};

// Parses a page palette value: up to 256 decimal colours each followed by a blank; missing
// or unreadable entries are black. Colours are 0x00BBGGRR; entries are stored as 0x00RRGGBB.
std::array<std::uint32_t, 256> parsePagePalette(std::string_view value);

}  // namespace rivaze::objects
