// The XTest calls the player uses, taken from libXtst when they are first wanted (so that
// start-up does not load it). Only for builds with X11 and XTest.
#pragma once

#ifdef RIVAZE_HAVE_XTEST
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <dlfcn.h>

namespace rivaze::platform::detail {

struct XTestCalls {
  decltype(&XTestQueryExtension) queryExtension = nullptr;
  decltype(&XTestFakeButtonEvent) fakeButtonEvent = nullptr;
  decltype(&XTestFakeKeyEvent) fakeKeyEvent = nullptr;
};

// The XTest calls, or nullptr when the library or one of its calls is missing.
inline const XTestCalls* xtestCalls() {
  static const XTestCalls calls = [] {
    XTestCalls c;
    void* lib = dlopen("libXtst.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (!lib) return c;
    c.queryExtension = reinterpret_cast<decltype(&XTestQueryExtension)>(dlsym(lib, "XTestQueryExtension"));
    c.fakeButtonEvent = reinterpret_cast<decltype(&XTestFakeButtonEvent)>(dlsym(lib, "XTestFakeButtonEvent"));
    c.fakeKeyEvent = reinterpret_cast<decltype(&XTestFakeKeyEvent)>(dlsym(lib, "XTestFakeKeyEvent"));
    return c;
  }();
  return calls.queryExtension && calls.fakeButtonEvent && calls.fakeKeyEvent ? &calls : nullptr;
}

}  // namespace rivaze::platform::detail
#endif
