// Plug-in libraries: loading with its result codes, the callbacks handed to plug-ins, the
// execution of their commands from the run loop, their effects and the runtime messages.
#pragma once

#include <QImage>

#include <functional>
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

class PluginHost {
 public:
  static PluginHost& instance();

  // Makes rt the runtime the callbacks and commands work on and installs the runner of
  // plug-in commands.
  void attach(script::ScriptRuntime& rt);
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

 private:
  PluginHost() = default;
  script::ScriptRuntime* rt_ = nullptr;
};

}  // namespace rivaze::plugins
