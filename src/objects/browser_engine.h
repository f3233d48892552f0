// The web engine behind browser objects. The objects layer knows only this interface: the
// library that owns the engine installs it at start-up; without one, browser objects show
// that they cannot work.
#pragma once

#include "objects/object.h"

#include <string>
#include <string_view>

class QPainter;

namespace rivaze::objects {

class TFolvaneWebBrowser;

class BrowserEngine {
 public:
  virtual ~BrowserEngine() = default;
  // A notification the browser object took (after its own handling).
  virtual void notify(TFolvaneWebBrowser& browser, const Notice& n) = 0;
  // Paints the browser's current view at (x, y); false when there is none to paint.
  virtual bool paintView(TFolvaneWebBrowser& browser, QPainter& p, int x, int y) = 0;
  // The browser's view (null while the page is not shown): the focus and the handle go there.
  virtual QWidget* view(TFolvaneWebBrowser& browser) = 0;
  // Loads the shown page again.
  virtual void reload(TFolvaneWebBrowser& browser) = 0;
  // The address shown or to show.
  virtual std::string currentUrl(TFolvaneWebBrowser& browser) = 0;
  // Goes to an address.
  virtual void setUrl(TFolvaneWebBrowser& browser, std::string_view address) = 0;
};

// The installed engine (null when none: browser objects say they need one).
BrowserEngine* browserEngine();
// Installs the engine (null removes it); the caller keeps ownership.
void setBrowserEngine(BrowserEngine* engine);

// The text a browser object shows when no engine is installed.
inline constexpr const char* kBrowserMissingText = "Requires Internet Explorer 4+";

}  // namespace rivaze::objects
