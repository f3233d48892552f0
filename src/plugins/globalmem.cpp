// Guarded global memory: every block handed out is recorded; freeing an unknown or already
// freed pointer is refused instead of corrupting the heap.
#include "plugins/globalmem.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace rivaze::plugins {

namespace {

// Live blocks in allocation order. Texts are mostly freed soon and in reverse order, so a
// search from the newest end finds them at once; no node is allocated per block.
struct LiveTable {
  std::mutex mutex;
  std::vector<void*> blocks;
  // Removes a block; false when it is not live.
  bool erase(void* p) {
    for (std::size_t i = blocks.size(); i-- > 0;)
      if (blocks[i] == p) {
        blocks[i] = blocks.back();
        blocks.pop_back();
        return true;
      }
    return false;
  }
};

LiveTable& table() {
  static LiveTable* t = new LiveTable;   // outlives every plug-in unloaded at exit
  return *t;
}

}  // namespace

char* globalText(std::string_view text) {
  auto* p = static_cast<char*>(fvGlobalAlloc(static_cast<std::uint32_t>(text.size() + 1)));
  if (p) std::memcpy(p, text.data(), text.size());
  return p;
}

std::string textOf(const char* p) { return p ? std::string(p) : std::string(); }

bool freeGlobal(void* p) { return fvGlobalFree(p) == 0; }

std::size_t liveBlocks() {
  LiveTable& t = table();
  std::lock_guard<std::mutex> lock(t.mutex);
  return t.blocks.size();
}

}  // namespace rivaze::plugins

extern "C" FV_EXPORT void* fvGlobalAlloc(uint32_t size) {
  if (size == 0) return nullptr;
  void* p = std::calloc(1, size);
  if (!p) return nullptr;
  auto& t = rivaze::plugins::table();
  std::lock_guard<std::mutex> lock(t.mutex);
  t.blocks.push_back(p);
  return p;
}

extern "C" FV_EXPORT int32_t fvGlobalFree(void* block) {
  if (!block) return 0;
  auto& t = rivaze::plugins::table();
  {
    std::lock_guard<std::mutex> lock(t.mutex);
    if (!t.erase(block)) return -1;
  }
  std::free(block);
  return 0;
}
