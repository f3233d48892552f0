// Plug-in libraries: loading with its result codes, the callbacks handed to plug-ins, the
// execution of their commands from the run loop, their effects and the runtime messages.
#pragma once

#include <QImage>

#include <functional>
#include <memory>
#include <string>

#include <QString>
#include <cstdint>
#include <string>
#include <string_view>

#include "fvplugin.h"

namespace rivaze::script {
class ScriptRuntime;
struct CommandGroup;
}

namespace rivaze::plugins {

// Results of loading a plug-in (the numbers of their messages).
enum LoadResult : int {
  kLoaded = 0, kAlreadyLoaded = 230, kNotAPlugin = 231, kMissingFile = 232, kCannotLoad = 233,
  kNameConflict = 234,
};

// Binding form of a loaded plug-in.
enum class PluginForm { Native, StandardDecorated, StandardPlain };

// The version text the interface-access query 6 answers.
inline constexpr std::string_view kRuntimeVersionText = "564.1";

// Text of a load result's message box: the path, a CR, the message ("|" a line break).
std::string loadResultText(const QString& path, int code);

// The plug-ins of one publication: made with the publication's runtime, it unloads them when
// it goes. The host made last is the one plug-in callbacks reach (see pluginhost.cpp).
class PluginHost {
 public:
  // Hosts plug-ins for rt and installs the runner of plug-in commands in it.
  explicit PluginHost(script::ScriptRuntime& rt);
  ~PluginHost();
  PluginHost(const PluginHost&) = delete;
  PluginHost& operator=(const PluginHost&) = delete;

  script::ScriptRuntime& runtime() const { return rt_; }
  // Loads one library into the registry; a result code. systemError receives the loader's
  // text when the library cannot be opened.
  int load(const QString& path, std::string* systemError = nullptr);
  // load(), then a failure is shown in message boxes (the system's text first when there is
  // one); the publication runs on.
  int loadAndReport(const QString& path);
  // Sends a runtime message to every plug-in, in load order.
  void message(int code, int param);
  // Renders a plug-in effect into target; false when the plug-in has none or declines.
  bool renderEffect(const script::CommandGroup& group, std::int32_t id, fvBitmap* before, fvBitmap* after,
                    fvBitmap* target, const fvRect& rect, std::int32_t param, std::string_view speed);
  // The binding form of a loaded group (Native for groups that are not plug-ins).
  PluginForm formOf(const script::CommandGroup& group) const;
  // Removes every plug-in group and closes the libraries.
  void unloadAll();
  // Renders a page (by title) as it shows on screen, for query 11; null when there is none.
  std::function<QImage(const std::string& title)> pageRenderer;
  // The decimal window handle of the object of that name, for query 7; "0" when it has none.
  std::function<std::string(const std::string& name)> objectHandle;

  // The group a library being loaded registers its commands and effects in (null outside a load).
  script::CommandGroup* loadingGroup() const { return loading_; }
  // The picture query 11 hands out: kept until the next request or until the host goes.
  struct PagePicture;
  PagePicture& pagePicture() { return *picture_; }

 private:
  script::ScriptRuntime& rt_;
  script::CommandGroup* loading_ = nullptr;
  std::unique_ptr<PagePicture> picture_;
};

}  // namespace rivaze::plugins
