// Plug-in libraries on Linux: dlopen, the entry points of both binding forms, the callbacks,
// command execution with fresh parameter copies, effects and runtime messages.
#include "plugins/pluginhost.h"

#include <dlfcn.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <vector>

#include "platform/codepage.h"
#include "platform/confined.h"
#include "platform/dialogs.h"
#include "platform/winpath.h"
#include "publication/files.h"
#include "plugins/globalmem.h"
#include "script/command.h"
#include "script/events.h"
#include "script/host.h"
#include "script/messages.h"
#include "script/parser.h"
#include "script/registry.h"
#include "script/runtime.h"
#include "script/variables.h"

namespace rivaze::plugins {

namespace {

using script::CommandGroup;

// The entries of a library, by their index in the lookup table below.
enum Entry : int {
  eInit, eRegister, eScriptProcessor, eInterfaceAccess, eStreamAccess, eEffect, eEditAction,
  eExecAction, eMessage, eAbout, eRenderEffectEx, eRenderEffect, eEditEffect, eEntryCount,
};

// Native names and the stack sizes the decorated standard names carry.
struct EntryName { const char* name; int stackBytes; };
constexpr EntryName kEntryNames[eEntryCount] = {
  {"fvInitPlugIn", 16}, {"fvRegisterPlugIn", 16}, {"fvRegisterScriptProcessor", 4},
  {"fvRegisterInterfaceAccess", 4}, {"fvRegisterStreamAccess", 4}, {"fvRegisterEffect", 4},
  {"fvEditAction", 8}, {"fvExecAction", 8}, {"fvMessage", 8}, {"fvAbout", 0},
  {"fvRenderEffectEx", 40}, {"fvRenderEffect", 32}, {"fvEditEffect", 8},
};

// What the registry keeps of a loaded library.
struct Library {
  void* handle = nullptr;
  PluginForm form = PluginForm::Native;
  void* entries[eEntryCount] = {};
};

// The host plug-in callbacks reach. A plug-in is handed bare C function pointers without
// user data, and a library is loaded once per process however many publications load it, so
// the callbacks cannot carry their host: this points at the host of the publication on show.
// A host sets it when it is made and whenever it calls into a plug-in (a load, a message, an
// effect, a command), and clears it when it goes if it is still the one.
PluginHost* g_current = nullptr;

// The runtime the callbacks work on (null when no host is current).
script::ScriptRuntime* currentRuntime() { return g_current ? &g_current->runtime() : nullptr; }
// The group commands and effects registered now go to (null outside a load).
CommandGroup* loadingGroup() { return g_current ? g_current->loadingGroup() : nullptr; }

// The exported name of an entry in a form.
std::string exportName(Entry e, PluginForm form) {
  const EntryName& n = kEntryNames[e];
  if (form == PluginForm::Native) return n.name;
  std::string s = std::string("_") + n.name;
  if (form == PluginForm::StandardDecorated) s += "@" + std::to_string(n.stackBytes);
  return s;
}

void* lookup(Library& lib, Entry e) {
  lib.entries[e] = dlsym(lib.handle, exportName(e, lib.form).c_str());
  return lib.entries[e];
}

template <typename Fn>
Fn entry(const Library& lib, Entry e) {
  return reinterpret_cast<Fn>(lib.entries[e]);
}

const Library* libraryOf(const CommandGroup& g) {
  return g.kind == 1 ? static_cast<const Library*>(g.entryPoints.get()) : nullptr;
}

// Sets the current folder for the time of a load and restores it.
struct FolderDuringLoad {
  QString old = QDir::currentPath();
  explicit FolderDuringLoad(const QString& folder) { QDir::setCurrent(folder); }
  ~FolderDuringLoad() { QDir::setCurrent(old); }
};

// ---- callbacks ------------------------------------------------------------------------------

// A command name without its blanks.
std::string withoutBlanks(const char* name) {
  std::string s = textOf(name);
  s.erase(std::remove_if(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\t'; }), s.end());
  return s;
}

void cbAddAction(int32_t id, const char* name, const char* /*hint*/, const uint8_t* kinds, int32_t highKind,
                 uint8_t count) {
  script::ScriptRuntime* rt = currentRuntime();
  CommandGroup* group = loadingGroup();
  if (!rt || !group) return;
  // A count beyond the ten slots or beyond the kinds given is refused, not read past.
  if (count > 10 || (count > 0 && (!kinds || highKind < 0 || count > highKind + 1))) return;
  std::string word = withoutBlanks(name);
  if (word.empty()) return;
  rt->registry().registerCommand(group, id, word, std::span<const std::uint8_t>(kinds, count), count, count);
}

void cbAddFile(uintptr_t) {}

void cbGetVariable(const char* name, char** value) {
  if (!value) return;
  script::ScriptRuntime* rt = currentRuntime();
  *value = rt ? globalText(rt->vars().valueOf(name ? name : "")) : nullptr;
}

void cbSetVariable(const char* name, const char* value) {
  if (script::ScriptRuntime* rt = currentRuntime()) rt->vars().set(name ? name : "", value ? value : "");
}

void cbRunScript(const char* text) {
  script::ScriptRuntime* rt = currentRuntime();
  if (!rt || !text) return;
  script::RunRequest r;
  r.script = text;
  r.flags = 0;
  r.eventCode = script::kEventExternal;
  r.sourceKind = script::kSourceExternal;
  script::runScript(*rt, r);
}

// Names of the subroutine labels, sorted without regard to case.
std::string subroutineLabels(script::ScriptRuntime& rt) {
  std::vector<std::string> labels;
  std::string_view text = rt.runState().subroutineScript();
  std::size_t i = 0;
  while (i <= text.size()) {
    std::size_t e = text.find_first_of("\r\n", i);
    std::string_view ln = script::trimBlanks(text.substr(i, e == std::string_view::npos ? std::string_view::npos : e - i));
    if (ln.size() > 1 && ln.front() == ':') labels.emplace_back(ln.substr(1));
    if (e == std::string_view::npos) break;
    i = e + 1;
  }
  std::sort(labels.begin(), labels.end(), [](const std::string& a, const std::string& b) {
    return platform::compareNoCase(a, b) < 0;
  });
  std::string out;
  for (const auto& l : labels) out += (out.empty() ? "" : "\r\n") + l;
  return out;
}

}  // namespace

// The picture query 11 answers with: the host's own, reused by the next request.
struct PluginHost::PagePicture {
  QImage image;
  fvBitmap bitmap{};
};

namespace {

// Query 11: the page titled arg rendered as it shows; the decimal handle of the bitmap.
std::string pagePictureHandle(PluginHost& host, const std::string& title) {
  const auto& render = host.pageRenderer;
  if (!render) return {};
  QImage img = render(title);
  if (img.isNull()) return {};
  PluginHost::PagePicture& p = host.pagePicture();
  p.image = img.convertToFormat(QImage::Format_ARGB32);
  p.bitmap.width = p.image.width();
  p.bitmap.height = p.image.height();
  p.bitmap.stride = int32_t(p.image.bytesPerLine());
  p.bitmap.pixels = reinterpret_cast<uint32_t*>(p.image.bits());
  return std::to_string(reinterpret_cast<std::uintptr_t>(&p.bitmap));
}

// The answer to an interface query; empty for none.
std::string answerQuery(PluginHost& plugins, int32_t code, const std::string& arg) {
  script::ScriptHost& host = plugins.runtime().host();
  switch (code) {
    case FV_QUERY_PAGES: {
      std::string out;
      for (const auto& t : host.pageTitles()) out += (out.empty() ? "" : "\r\n") + t;
      return out;
    }
    case FV_QUERY_LABELS: return subroutineLabels(plugins.runtime());
    case FV_QUERY_VERSION: return std::string(kRuntimeVersionText);
    case FV_QUERY_PAGEPICTURE: return pagePictureHandle(plugins, arg);
    case FV_QUERY_OBJECTWINDOW: {
      const auto& handle = plugins.objectHandle;
      return handle ? handle(arg) : std::string("0");
    }
    case FV_QUERY_MESSAGE:
      platform::messageBox(platform::fromCodePage(script::uiString(script::UiString::ErrorTitle)),
                           platform::fromCodePage(arg), {platform::fromCodePage(script::uiString(script::UiString::Ok))});
      return {};
    default: return {};
  }
}

uint8_t cbInterfaceAccess(int32_t code, char** text) {
  std::string arg;
  if (text && *text) {
    arg = *text;
    fvGlobalFree(*text);
    *text = nullptr;
  }
  if (!g_current || !text) return 0;
  try {
    std::string answer = answerQuery(*g_current, code, arg);
    if (answer.empty()) return 0;
    *text = globalText(answer);
    return *text ? 1 : 0;
  } catch (const std::exception&) {
    return 0;
  }
}

// A stream over an in-memory copy of a file.
struct StreamState {
  std::string data;
  std::int64_t pos = 0;
};

int32_t streamRead(fvStream* s, void* buffer, int32_t count) {
  auto* st = static_cast<StreamState*>(s->state);
  if (!buffer || count <= 0 || st->pos >= std::int64_t(st->data.size())) return 0;
  std::int64_t n = std::min<std::int64_t>(count, std::int64_t(st->data.size()) - st->pos);
  std::memcpy(buffer, st->data.data() + st->pos, std::size_t(n));
  st->pos += n;
  return static_cast<int32_t>(n);
}

int64_t streamSeek(fvStream* s, int64_t offset, int32_t origin) {
  auto* st = static_cast<StreamState*>(s->state);
  std::int64_t base = origin == 0 ? 0 : origin == 1 ? st->pos : origin == 2 ? std::int64_t(st->data.size()) : -1;
  if (base < 0 || base + offset < 0) return -1;
  st->pos = base + offset;
  return st->pos;
}

int64_t streamSize(fvStream* s) { return std::int64_t(static_cast<StreamState*>(s->state)->data.size()); }

void streamRelease(fvStream* s) {
  delete static_cast<StreamState*>(s->state);
  delete s;
}

// Reads a file for a stream: embedded files only, or in a test run the disk.
bool readForStream(script::ScriptRuntime& rt, const std::string& name, std::string& data) {
  shell::Files& files = rt.files();
  if (!rt.host().testRun()) return files.readEmbedded(name, data);
  std::string mapped = files.testRunSource(name);
  QFile f(platform::toHostPath(mapped.empty() ? name : mapped, QDir::currentPath()));
  if (!f.open(QIODevice::ReadOnly)) return false;
  QByteArray bytes = f.readAll();
  data.assign(bytes.constData(), std::size_t(bytes.size()));
  return true;
}

uint8_t cbGetStream(const char* fileName, fvStream** stream) {
  if (!stream) return 0;
  *stream = nullptr;
  script::ScriptRuntime* rt = currentRuntime();
  if (!rt || !fileName) return 0;
  auto st = std::make_unique<StreamState>();
  if (!readForStream(*rt, fileName, st->data)) return 0;
  *stream = new fvStream{streamRead, streamSeek, streamSize, streamRelease, st.release()};
  return 1;
}

void cbAddEffect(int32_t id, const char* name) {
  script::ScriptRuntime* rt = currentRuntime();
  if (CommandGroup* group = loadingGroup(); rt && group) rt->registry().registerEffect(group, textOf(name), id);
}

// ---- loading -------------------------------------------------------------------------------

// The form the init entry selects; false when the library has none.
bool chooseForm(Library& lib) {
  for (PluginForm f : {PluginForm::Native, PluginForm::StandardDecorated, PluginForm::StandardPlain}) {
    lib.form = f;
    if (lookup(lib, eInit)) return true;
  }
  return false;
}

// Calls the init entry: the title, the other two texts freed.
std::string initTitle(const Library& lib, uintptr_t window) {
  char* texts[3] = {nullptr, nullptr, nullptr};
  entry<fvInitPlugInProc>(lib, eInit)(window, &texts[0], &texts[1], &texts[2]);
  std::string title = textOf(texts[0]);
  for (char* t : texts) fvGlobalFree(t);
  return title;
}

// Hands the callbacks over, registration last (the plug-in adds its commands inside it).
void registerCallbacks(Library& lib) {
  if (auto f = entry<fvRegisterScriptProcessorProc>(lib, eScriptProcessor)) f(cbRunScript);
  if (auto f = entry<fvRegisterInterfaceAccessProc>(lib, eInterfaceAccess)) f(cbInterfaceAccess);
  if (auto f = entry<fvRegisterStreamAccessProc>(lib, eStreamAccess)) f(cbGetStream);
  if (auto f = entry<fvRegisterEffectProc>(lib, eEffect)) {
    f(cbAddEffect);
    if (!lookup(lib, eRenderEffectEx)) lookup(lib, eRenderEffect);
    lookup(lib, eEditEffect);
  }
  if (auto f = entry<fvRegisterPlugInProc>(lib, eRegister)) f(cbAddAction, cbAddFile, cbGetVariable, cbSetVariable);
}

// Runs a plug-in command: ten slots of fresh copies, file names replaced by extracted paths,
// freed after the call whatever the plug-in did with them.
void execute(script::CommandCall& call, const CommandGroup& group, const script::CommandRecord& rec) {
  const Library* lib = libraryOf(group);
  if (!lib || !lib->entries[eExecAction]) return;
  char* slot[10] = {};
  char* given[10] = {};
  for (int i = 0; i < rec.max && i < 10; ++i) {
    const std::string& text = call.p[std::size_t(i)];
    int kind = rec.kind(i + 1);
    std::string path;
    if ((kind == script::kKindFileName || kind == script::kKindDataFile) && !text.empty())
      path = call.rt.files().extractedPath(text);
    slot[i] = given[i] = globalText(path.empty() ? text : path);
  }
  try {
    if (lib->form == PluginForm::Native) entry<fvExecActionNativeProc>(*lib, eExecAction)(rec.id, slot, 9);
    else entry<fvExecActionStdProc>(*lib, eExecAction)(rec.id, slot);
  } catch (const std::exception& e) {
    call.rt.host().showError(rec.name + ": " + e.what());
  } catch (...) {
    call.rt.host().showError(rec.name + ": " + script::message(228));
  }
  for (char* p : given) fvGlobalFree(p);
}

}  // namespace

std::string loadResultText(const QString& path, int code) {
  std::string msg = script::message(code == kAlreadyLoaded || code == kNotAPlugin || code == kMissingFile ||
                                            code == kNameConflict
                                        ? code
                                        : kCannotLoad);
  return platform::toCodePage(path) + "\r" + msg;
}

namespace {

// The runner of plug-in commands a host installs in its runtime: the host is made the one the
// callbacks reach for the time of the command.
struct CommandRunner {
  PluginHost* host;
  void operator()(script::CommandCall& call, const CommandGroup& group, const script::CommandRecord& rec) const {
    g_current = host;
    execute(call, group, rec);
  }
};

}  // namespace

PluginHost::PluginHost(script::ScriptRuntime& rt) : rt_(rt), picture_(std::make_unique<PagePicture>()) {
  g_current = this;
  rt.runState().pluginCommand() = CommandRunner{this};
}

PluginHost::~PluginHost() {
  unloadAll();
  // The runtime may have another host by now (a publication replacing this one).
  auto& runner = rt_.runState().pluginCommand();
  if (const CommandRunner* r = runner.target<CommandRunner>(); r && r->host == this) runner = nullptr;
  if (g_current == this) g_current = nullptr;
}

int PluginHost::load(const QString& path, std::string* systemError) {
  QFileInfo info(path);
  if (!info.isFile()) return kMissingFile;
  const std::string libFile = platform::toCodePage(info.absoluteFilePath());
  script::Registry& reg = rt_.registry();
  if (reg.findGroupByLibrary(libFile)) return kAlreadyLoaded;
  // Native code would run with everything the process may do: a confined run loads none.
  if (platform::confinedRun()) {
    if (systemError) *systemError = "a confined publication loads no native plug-ins";
    return kCannotLoad;
  }
  FolderDuringLoad folder(info.absolutePath());
  g_current = this;
  auto lib = std::make_shared<Library>();
  lib->handle = dlopen(QFile::encodeName(info.absoluteFilePath()).constData(), RTLD_NOW | RTLD_LOCAL);
  if (!lib->handle) {
    if (systemError) {
      const char* why = dlerror();
      *systemError = why ? why : "";
      QFile f(path);
      if (f.open(QIODevice::ReadOnly) && f.read(2) == "MZ") *systemError += " (a Windows library)";
    }
    return kCannotLoad;
  }
  void* handle = lib->handle;
  auto closeLib = [handle] { dlclose(handle); };
  if (!chooseForm(*lib)) {
    closeLib();
    return kNotAPlugin;
  }
  for (Entry e : {eRegister, eScriptProcessor, eInterfaceAccess, eStreamAccess, eEffect}) lookup(*lib, e);
  CommandGroup* group = nullptr;
  try {
    std::string title = initTitle(*lib, uintptr_t(rt_.host().windowHandle()));
    if (reg.findGroupByName(title)) {
      closeLib();
      return kNameConflict;
    }
    group = reg.createGroup(title, libFile, 1, closeLib);
    group->entryPoints = lib;
    loading_ = group;
    for (Entry e : {eExecAction, eMessage, eEditAction, eAbout}) lookup(*lib, e);
    registerCallbacks(*lib);
  } catch (...) {
    if (group) {
      if (loading_ == group) loading_ = nullptr;
      reg.removeGroup(group);
    } else {
      closeLib();
    }
    return kCannotLoad;
  }
  return kLoaded;
}

int PluginHost::loadAndReport(const QString& path) {
  std::string why;
  int code = load(path, &why);
  if (code == kLoaded) return code;
  const QString title = platform::fromCodePage(script::uiString(script::UiString::ErrorTitle));
  const QStringList ok = {platform::fromCodePage(script::uiString(script::UiString::Ok))};
  if (code == kCannotLoad && !why.empty()) platform::messageBox(title, QString::fromLocal8Bit(why.c_str()), ok);
  QString text = platform::fromCodePage(loadResultText(path, code));
  text.replace(QLatin1Char('|'), QLatin1Char('\n'));
  platform::messageBox(title, text, ok);
  return code;
}

void PluginHost::message(int code, int param) {
  g_current = this;
  script::Registry& reg = rt_.registry();
  for (std::size_t i = 0; i < reg.groupCount(); ++i) {
    const Library* lib = libraryOf(reg.group(i));
    if (lib && lib->entries[eMessage]) entry<fvMessageProc>(*lib, eMessage)(code, param);
  }
}

bool PluginHost::renderEffect(const CommandGroup& group, std::int32_t id, fvBitmap* before, fvBitmap* after,
                              fvBitmap* target, const fvRect& rect, std::int32_t param, std::string_view speed) {
  const Library* lib = libraryOf(group);
  if (!lib) return false;
  g_current = this;
  char* speedText = globalText(speed);
  uint8_t ok = 0;
  bool native = lib->form == PluginForm::Native;
  if (lib->entries[eRenderEffectEx]) {
    ok = native ? entry<fvRenderEffectExNativeProc>(*lib, eRenderEffectEx)(id, before, after, speedText, param, &rect, target)
                : entry<fvRenderEffectExStdProc>(*lib, eRenderEffectEx)(id, before, after, target, rect.left, rect.top,
                                                                         rect.right, rect.bottom, param, speedText);
  } else if (lib->entries[eRenderEffect]) {
    ok = native ? entry<fvRenderEffectNativeProc>(*lib, eRenderEffect)(id, after, target, speedText, &rect)
                : entry<fvRenderEffectStdProc>(*lib, eRenderEffect)(id, after, target, rect.left, rect.top, rect.right,
                                                                     rect.bottom, speedText);
  }
  fvGlobalFree(speedText);
  return ok != 0;
}

PluginForm PluginHost::formOf(const CommandGroup& group) const {
  const Library* lib = libraryOf(group);
  return lib ? lib->form : PluginForm::Native;
}

void PluginHost::unloadAll() {
  script::Registry& reg = rt_.registry();
  for (std::size_t i = reg.groupCount(); i-- > 0;)
    if (reg.group(i).kind == 1) reg.removeGroup(const_cast<CommandGroup*>(&reg.group(i)));
  loading_ = nullptr;
}

}  // namespace rivaze::plugins
