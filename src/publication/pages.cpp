// Pages as read: names (unique, found in any case), the master page, palettes.
#include "publication/pages.h"

#include <charconv>

namespace rivaze::objects {

ObjectRecord* TFVPage::addObject(std::unique_ptr<ObjectRecord> obj) {
  // The returned pointer stays valid while the page keeps the record, since moving a unique_ptr
  // within the vector does not move the object.
  objects.push_back(std::move(obj));
  return objects.back().get();
}

// Calling clear makes the master page and the key store exist from construction on.
PageTable::PageTable() { clear(); }

PageTable::~PageTable() = default;

void PageTable::clear() {
  // The pages go first, so their records are destroyed while the old key store still exists.
  pages_.clear();
  keyStore_ = std::make_unique<RecordKeyStore>();  // no record refers to the old store now
  byName_.clear();
  // The master page is never entered in byName_, so index 0 can mean "not found" in indexOf.
  pages_.push_back(std::make_unique<TFVPage>());
}

TFVPage* PageTable::page(int index) {
  if (index < 0 || index >= static_cast<int>(pages_.size())) return nullptr;
  return pages_[static_cast<std::size_t>(index)].get();
}

int PageTable::indexOf(std::string_view name) const {
  auto it = byName_.find(name);
  return it == byName_.end() ? 0 : it->second;
}

std::string PageTable::uniqueName(std::string_view name) const {
  if (!name.empty() && indexOf(name) == 0) return std::string(name);
  std::string base(name);
  // Trailing blanks and digits are stripped: for "My Page 2" the base is "My Page", which holds a
  // blank, so the candidates are "My Page 1", "My Page 2" and so on; a base without a blank, such
  // as "Intro", gives "Intro1".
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

TFVPage& PageTable::addPage(std::string_view name) {
  auto p = std::make_unique<TFVPage>();
  p->name = uniqueName(name);
  // The new page's index equals the size of pages_ before the push, which is the page's 1-based
  // number.
  byName_.emplace(p->name, static_cast<int>(pages_.size()));
  pages_.push_back(std::move(p));
  return *pages_.back();
}

std::array<std::uint32_t, 256> parsePagePalette(std::string_view value) {
  std::array<std::uint32_t, 256> pal{};
  for (std::size_t i = 0; i < pal.size(); ++i) {
    // Only numbers followed by a blank are read; a final number without a blank is left as black.
    std::size_t blank = value.find(' ');
    int colour = 0;
    if (blank != std::string_view::npos) {
      std::string_view num = value.substr(0, blank);
      auto [ptr, ec] = std::from_chars(num.data(), num.data() + num.size(), colour);
      // An unreadable number still uses up its slot and becomes black.
      if (ec != std::errc() || ptr != num.data() + num.size()) colour = 0;
      value.remove_prefix(blank + 1);
    }
    auto c = static_cast<std::uint32_t>(colour);
    // Red and blue are swapped: 255 (pure red in 0x00BBGGRR) becomes 0x00FF0000.
    pal[i] = ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
  }
  return pal;
}

}  // namespace rivaze::objects
