// ScriptRuntime: the object of the action language. It holds the command registry, the
// variable store, the host, the handler table by command id, the state of its script runs,
// its debugger link and the flags every command family shares (error display, decimal
// separator, page number offset).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "script/command.h"

namespace rivaze::platform {
class RegistryStore;
}

namespace rivaze::shell {
class Files;
}

namespace rivaze::script {

class Registry;
class VariableStore;
class ScriptHost;
class RunState;
class DebugLink;

class ScriptRuntime {
 public:
  // Highest built-in command id; the handler table is indexed by id.
  static constexpr int kMaxCommandId = 202;

  // A runtime over the given host (the harmless default host when null); the registry is
  // filled with the built-in group "_FVK".
  explicit ScriptRuntime(ScriptHost* host = nullptr);
  ~ScriptRuntime();
  ScriptRuntime(const ScriptRuntime&) = delete;
  ScriptRuntime& operator=(const ScriptRuntime&) = delete;

  Registry& registry() { return *registry_; }
  VariableStore& vars() { return *vars_; }
  ScriptHost& host() { return *host_; }
  // The state of this runtime's script runs (abort flag, generation, nesting, posted actions).
  RunState& runState() { return *runState_; }
  // The debugger link this runtime's scripts and variables report to.
  DebugLink& debug() { return *debug_; }
  void setHost(ScriptHost* host);
  // The publication's files, embedded or on disk, that scripts read; the disk only until the
  // shell sets them, and again once they are set to null.
  shell::Files& files() { return *files_; }
  void setFiles(std::shared_ptr<shell::Files> files);

  // Handlers by built-in command id, each with the context it was bound with.
  void bindHandlers(std::span<const HandlerBinding> bindings);
  CommandHandler handler(int id) const;
  // Runs the handler of call.id with its bound context in call.ctx; a command without one sets
  // [LastError] to a text naming it as not available.
  void dispatch(CommandCall& call);

  // Commands whose handlers change nothing of the objects on show (variables, control flow,
  // strings, files). Binding a handler again clears the mark.
  void markObjectFree(int id);
  void markObjectFree(std::span<const HandlerBinding> bindings) {
    for (const HandlerBinding& b : bindings) markObjectFree(b.id);
  }
  bool objectFree(int id) const { return id >= 1 && id <= kMaxCommandId && objectFree_[static_cast<std::size_t>(id)]; }

  // A number that moves whenever the objects may have changed which variables they show: a
  // command other than the object-free ones ran, an event was handled, an object was made,
  // loaded or removed. What was learnt about the objects holds while it stays the same.
  std::uint64_t sceneEpoch() const { return sceneEpoch_; }
  void sceneMayHaveChanged() { ++sceneEpoch_; }

  // [LastError]: setting it shows the error box when error display is on.
  void setLastError(std::string_view text);
  void clearLastError();
  std::string lastError() const;

  // Error display (ShowErrors): [LastError] texts are shown in the host's error box.
  bool showErrors() const { return showErrors_; }
  void setShowErrors(bool on) { showErrors_ = on; }

  // The runtime-wide decimal separator ([DecimalSymbol]); setDecimalSymbol with anything but
  // one character resets it to the system's.
  const std::string& decimalSymbol() const { return decimalSymbol_; }
  void setDecimalSymbol(std::string_view symbol);
  static std::string systemDecimalSymbol();

  // [PageNumberOffset].
  int pageNumberOffset() const { return pageNumberOffset_; }
  void setPageNumberOffset(int offset) { pageNumberOffset_ = offset; }

  // Whether the last change of the current folder through [CurrentDir] succeeded (Run uses it).
  bool currentDirOk() const { return currentDirOk_; }
  void setCurrentDirOk(bool ok) { currentDirOk_ = ok; }

  // The registry store RegistryRead, RegistryWrite and the settings of this publication's
  // window are kept in: the user's own store unless one was given (tests give a folder of
  // their own).
  platform::RegistryStore& registryStore();
  void setRegistryStore(platform::RegistryStore* store) { registryStore_ = store; }

  // How often a file another program holds locked is tried before a file command gives up,
  // and the wait between the tries.
  struct BusyRetry {
    int attempts = 11;
    int intervalMs = 250;
  };
  const BusyRetry& busyRetry() const { return busyRetry_; }
  // At least one attempt and no negative wait.
  void setBusyRetry(int attempts, int intervalMs);

  // Name of the object whose event script is running ([Self]); the evaluator sets it.
  const std::string& self() const { return self_; }
  void setSelf(std::string_view name) { self_.assign(name); }

  // Expires when this runtime is destroyed: work that outlives a command (a program's end, a
  // window that shows later) holds it and writes nothing once the runtime is gone.
  std::weak_ptr<const void> lifetime() const { return alive_; }

 private:
  std::unique_ptr<DebugLink> debug_;   // before vars_: the variable store reports to it
  std::unique_ptr<RunState> runState_;
  std::unique_ptr<Registry> registry_;
  std::unique_ptr<VariableStore> vars_;
  ScriptHost* host_;
  std::shared_ptr<shell::Files> files_;
  struct Bound {
    CommandHandler fn = nullptr;
    void* context = nullptr;
  };
  std::array<Bound, kMaxCommandId + 1> handlers_{};
  std::array<bool, kMaxCommandId + 1> objectFree_{};
  std::uint64_t sceneEpoch_ = 0;
  bool showErrors_ = false;
  std::string decimalSymbol_;
  int pageNumberOffset_ = 0;
  bool currentDirOk_ = false;
  std::string self_;
  platform::RegistryStore* registryStore_ = nullptr;
  BusyRetry busyRetry_;
  std::shared_ptr<const void> alive_ = std::make_shared<char>(0);
};

// Binds every command family's handlers (each family adds one line in families.cpp).
void bindAllFamilies(ScriptRuntime& rt);

}  // namespace rivaze::script
