// Guarded global memory: every block handed out is recorded; freeing an unknown or already
// freed pointer is refused instead of corrupting the heap.
#include "plugins/globalmem.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_set>

namespace rivaze::plugins {

namespace {

struct LiveTable {
  std::mutex mutex;
  std::unordered_set<void*> blocks;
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
  t.blocks.insert(p);
  return p;
}

extern "C" FV_EXPORT int32_t fvGlobalFree(void* block) {
  if (!block) return 0;
  auto& t = rivaze::plugins::table();
  {
    std::lock_guard<std::mutex> lock(t.mutex);
    if (t.blocks.erase(block) == 0) return -1;
  }
  std::free(block);
  return 0;
}
