// The pages as the publication text describes them: the master page at index 0 and the
// publication's pages from index 1, each with its background, actions and object records, found
// by name. The objects library shows them (objects/pagelist.h).
#pragma once

#include "publication/record.h"

#include "platform/codepage.h"

#include <QPoint>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace rivaze::objects {

enum TBkndStyles : int { pbSolid = 0, pbGradient = 1, pbWallpaper = 2 };
enum TGradientAngles : int { G_Horz = 0, G_Vert = 1 };
enum TWallPaperStyles : int { wsTile = 0, wsCenter = 1, wsStretched = 2 };

// One page: background properties, actions and object records.
struct TFVPage {
  TFVPage() = default;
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

  ObjectRecord* addObject(std::unique_ptr<ObjectRecord> obj);
};

class PageTable {
 public:
  PageTable();
  ~PageTable();
  PageTable(const PageTable&) = delete;
  PageTable& operator=(const PageTable&) = delete;
  PageTable(PageTable&&) = default;
  PageTable& operator=(PageTable&&) = default;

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
  // Where the records of the pages keep their keys (records made for these pages use it).
  RecordKeyStore& keyStore() { return *keyStore_; }
  // Origin added to line end points of objects lying directly on a page.
  void setAreaOrigin(QPoint p) { origin_ = p; }
  QPoint areaOrigin() const { return origin_; }

 private:
  std::unique_ptr<RecordKeyStore> keyStore_;  // declared first: outlives the pages' records
  std::vector<std::unique_ptr<TFVPage>> pages_;
  // Page name (any case) -> first index with that name.
  std::unordered_map<std::string, int, platform::NoCaseHash, platform::NoCaseEqual> byName_;
  QPoint origin_;
};

// Parses a page palette value: up to 256 decimal colours each followed by a blank; missing
// or unreadable entries are black. Colours are 0x00BBGGRR; entries are stored as 0x00RRGGBB.
std::array<std::uint32_t, 256> parsePagePalette(std::string_view value);

}  // namespace rivaze::objects
