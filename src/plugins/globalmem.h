// The global memory plug-ins and the player hand each other texts in: blocks from
// fvGlobalAlloc, tracked in a table of live blocks so that fvGlobalFree refuses anything else.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "fvplugin.h"

namespace rivaze::plugins {

// A zero-terminated copy of a text in global memory (null when memory runs out).
char* globalText(std::string_view text);
// The text of a global block or any plug-in pointer; null reads as empty.
std::string textOf(const char* p);
// Frees a block if it is live; null and foreign pointers are left alone. False when refused.
bool freeGlobal(void* p);
// Live blocks (tests).
std::size_t liveBlocks();

}  // namespace rivaze::plugins
