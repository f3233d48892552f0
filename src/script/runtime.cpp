// ScriptRuntime: registry, variable store, host and handler table of the action language.
#include "script/runtime.h"

#include <QLocale>
#include <cctype>

#include "platform/codepage.h"
#include "platform/registry_store.h"
#include "publication/publication_files.h"
#include "script/debuglink.h"
#include "script/events.h"
#include "script/host.h"
#include "script/registry.h"
#include "script/variables.h"

namespace rivaze::script {

// The harmless host: no window, no pages, notifications go nowhere.
ScriptHost& defaultHost() {
  static ScriptHost host;
  return host;
}

ScriptRuntime::ScriptRuntime(ScriptHost* host)
    : debug_(std::make_unique<DebugLink>()),
      runState_(std::make_unique<RunState>()),
      registry_(std::make_unique<Registry>()),
      vars_(std::make_unique<VariableStore>(*this)),
      host_(host ? host : &defaultHost()),
      files_(std::make_shared<shell::ContainerFiles>()),
      decimalSymbol_(systemDecimalSymbol()) {
  registry_->registerBuiltins();
}

ScriptRuntime::~ScriptRuntime() = default;

void ScriptRuntime::setHost(ScriptHost* host) { host_ = host ? host : &defaultHost(); }

void ScriptRuntime::setFiles(std::shared_ptr<shell::Files> files) {
  files_ = files ? std::move(files) : std::make_shared<shell::ContainerFiles>();
}

// Stores handlers by id; ids outside 1..202 are ignored. A handler bound anew may touch
// objects until its family says otherwise.
void ScriptRuntime::bindHandlers(std::span<const HandlerBinding> bindings) {
  for (const HandlerBinding& b : bindings)
    if (b.id >= 1 && b.id <= kMaxCommandId) {
      handlers_[static_cast<std::size_t>(b.id)] = Bound{b.fn, b.context};
      objectFree_[static_cast<std::size_t>(b.id)] = false;
    }
}

void ScriptRuntime::markObjectFree(int id) {
  if (id >= 1 && id <= kMaxCommandId) objectFree_[static_cast<std::size_t>(id)] = true;
}

CommandHandler ScriptRuntime::handler(int id) const {
  if (id < 1 || id > kMaxCommandId) return nullptr;
  return handlers_[static_cast<std::size_t>(id)].fn;
}

// Name of a built-in command by id, for messages.
static std::string builtinName(int id) {
  for (const CommandSpec& c : builtinCommands())
    if (c.id == id) return c.name;
  return "#" + std::to_string(id);
}

// Runs the bound handler or reports the command as not available.
// Any other command may change the objects: the scene epoch moves before it runs and again
// after it (what was learnt while it ran may be out of date by its end).
void ScriptRuntime::dispatch(CommandCall& call) {
  if (call.id >= 1 && call.id <= kMaxCommandId && handlers_[static_cast<std::size_t>(call.id)].fn) {
    const Bound& b = handlers_[static_cast<std::size_t>(call.id)];
    call.ctx = b.context;
    const bool objectFree = this->objectFree(call.id);
    if (!objectFree) ++sceneEpoch_;
    b.fn(call);
    if (!objectFree) ++sceneEpoch_;
    return;
  }
  setLastError(builtinName(call.id) + ": not available in this player.");
}

void ScriptRuntime::setLastError(std::string_view text) { vars_->setResolved("LastError", text); }
void ScriptRuntime::clearLastError() { vars_->clearLastError(); }
std::string ScriptRuntime::lastError() const { return vars_->get("LastError"); }

// One character becomes the separator; anything else restores the system's.
platform::RegistryStore& ScriptRuntime::registryStore() {
  return registryStore_ ? *registryStore_ : platform::defaultRegistry();
}

void ScriptRuntime::setBusyRetry(int attempts, int intervalMs) {
  busyRetry_.attempts = attempts < 1 ? 1 : attempts;
  busyRetry_.intervalMs = intervalMs < 0 ? 0 : intervalMs;
}

void ScriptRuntime::setDecimalSymbol(std::string_view symbol) {
  decimalSymbol_ = symbol.size() == 1 ? std::string(symbol) : systemDecimalSymbol();
}

// The locale's decimal separator as code-page text: "." when it is not one punctuation byte
// (a digit, a sign, a blank or a letter there would break number parsing).
std::string ScriptRuntime::systemDecimalSymbol() {
  std::string s = platform::toCodePage(QLocale().decimalPoint());
  const bool usable = s.size() == 1 && std::ispunct(static_cast<unsigned char>(s[0])) && s[0] != '-' &&
                      s[0] != '+' && s[0] != '?';
  return usable ? s : std::string(".");
}

}  // namespace rivaze::script
