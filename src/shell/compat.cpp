// The compatibility report: a light pass over a loaded publication and its container that asks
// the player's own tables what each used thing does here, then prints text or JSON.
#include "shell/compat.h"
#include "scriptengine/jsfunctions.h"
#include "shell/engines.h"
#include "shell/player_commands.h"
#include "shell/web_glue.h"

#include "objects/key_effects.h"
#include "publication/record.h"
#include "platform/codepage.h"
#include "script/parser.h"
#include "script/registry.h"
#include "script/runtime.h"
#include "script/scan.h"
#include "publication/container.h"
#include "publication/dropped_settings.h"
#include "shell/publication.h"
#include "shell/read_publication.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <deque>
#include <set>
#include <unordered_map>

namespace rivaze::shell {

namespace {

using script::CommandStatus;
using S = PublicationSettings;

// Code-page text as UTF-8 for the report.
std::string utf8(std::string_view s) { return platform::fromCodePage(s).toStdString(); }

// A quoted name for places: "page "Inicio"".
std::string quoted(const char* what, std::string_view name) { return std::string(what) + " \"" + utf8(name) + "\""; }

// The header settings that hold scripts, with the names publications write them under.
struct HeaderScript {
  const char* key;
  std::string S::*member;
};
const HeaderScript kHeaderScripts[] = {
    {"StartupAction", &S::startupAction},       {"ShutdownAction", &S::shutdownAction},
    {"ActivateAction", &S::activateAction},     {"DeactivateAction", &S::deactivateAction},
    {"PageChangeAction", &S::pageChangeAction}, {"ReturnAction", &S::returnAction},
    {"SubroutineAction", &S::subroutineAction},
};

// Embedded files that are media, by file extension, with the category they are reported under.
struct MediaKind {
  const char* extension;
  const char* category;
};
const MediaKind kMediaKinds[] = {
    {"wav", "sound"}, {"mp3", "sound"}, {"wma", "sound"},  {"ogg", "sound"},  {"oga", "sound"},
    {"opus", "sound"}, {"flac", "sound"}, {"m4a", "sound"}, {"mid", "MIDI"},  {"midi", "MIDI"},
    {"rmi", "MIDI"},  {"avi", "video"},  {"mpg", "video"},  {"mpeg", "video"}, {"wmv", "video"},
    {"mp4", "video"}, {"mov", "video"},  {"webm", "video"}, {"swf", "Flash movie"},
};

// Commands that do less in a confined run, and what they do there.
struct ConfinedLoss {
  const char* word;
  const char* why;
};
constexpr const char* kNoPrograms = "starts no programs: the command fails with an access error";
constexpr const char* kNoWindows = "reaches only its own windows: other programs' are not found";
constexpr const char* kNoNetwork = "no TCP connections unless --allow-net: the transfer fails";
constexpr const char* kWritesBeside =
    "writes only into C:\\ (its data folder) named through a variable; a plain name or [PubDir] is beside the "
    "publication, which it may only read";
const ConfinedLoss kConfinedLosses[] = {
    {"Run", kNoPrograms},
    {"DOSCommand", kNoPrograms},
    {"ExecuteAddOn", kNoPrograms},
    {"RunInRectangle", kNoPrograms},
    {"InternetLink", "hands nothing to the desktop's opener: the command fails"},
    {"RunFolvane", "plays only publications in its own folder"},
    {"HelpTopic", "shows .chm help files itself; any other help file would go to another program: the command fails"},
    {"SendKeys", kNoWindows},
    {"SetWindowPos", kNoWindows},
    {"GetWindowPos", kNoWindows},
    {"BringAppToFront", kNoWindows},
    {"SendAppToBack", kNoWindows},
    {"DisableApp", kNoWindows},
    {"EnableApp", kNoWindows},
    {"SendMenuCommand", kNoWindows},
    {"DropFile", kNoWindows},
    {"CloseApp", kNoWindows},
    {"ClickMouse", "clicks only into its own windows"},
    {"InternetGet", kNoNetwork},
    {"InternetPost", kNoNetwork},
    {"InternetFileSize", kNoNetwork},
    {"InternetFileExists", kNoNetwork},
    {"DownloadFile", kNoNetwork},
    {"SendMail", kNoNetwork},
    {"FileWrite", kWritesBeside},
    {"FileInsLine", kWritesBeside},
    {"FileDelLine", kWritesBeside},
    {"FileCopy", kWritesBeside},
    {"SaveVariables", kWritesBeside},
    {"CreateFolder", kWritesBeside},
    {"RemoveFolder", kWritesBeside},
    {"FileErase", kWritesBeside},
    {"ExtractFile", kWritesBeside},
    {"BrowserGoTo", "remote pages need TCP connections: they load only with --allow-net"},
};

// Whether a script line names a file on a drive ("X:\..."), where a confined run finds its
// data folder (C:) or an empty drive instead.
bool namesDrivePath(std::string_view text) {
  for (std::size_t i = 0; i + 2 < text.size(); ++i)
    if (text[i + 1] == ':' && (text[i + 2] == '\\' || text[i + 2] == '/') &&
        std::isalpha(static_cast<unsigned char>(text[i])) &&
        (i == 0 || !std::isalnum(static_cast<unsigned char>(text[i - 1]))))
      return true;
  return false;
}

// Largest embedded file read to see whether it is a function file.
constexpr std::int64_t kMaxFunctionFile = 4 * 1024 * 1024;

// The category of an embedded file from its extension, or nullptr.
const char* mediaCategory(std::string_view name) {
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return nullptr;
  std::string_view ext = name.substr(dot + 1);
  for (const MediaKind& m : kMediaKinds)
    if (platform::equalsNoCase(ext, m.extension)) return m.category;
  return nullptr;
}

// Tally of one command word.
struct CommandTally {
  script::CommandVerdict verdict;
  bool call = false;
  int uses = 0;
  Place first;
};

// Tally of one object key (or, with a null key, one type) not acted on.
struct KeyTally {
  int type = 0;
  std::string_view key;
  int uses = 0;
  Place first;
};

// Walks every script and object of a publication and keeps the tallies.
class Survey {
 public:
  explicit Survey(script::ScriptRuntime& rt) : rt_(rt) {}

  // Scans one script; where is built only when a word is first seen.
  template <class Where>
  void scan(std::string_view text, const Where& where) {
    script::scanScript(text, [&](const script::CommandUse& u) { use(u, where); });
  }

  // Every page, object and menu of the publication.
  void publication(const Publication& pub) {
    for (const HeaderScript& h : kHeaderScripts)
      scan(pub.settings.*h.member, [&] { return std::string("header, ") + h.key; });
    auto& pages = const_cast<objects::TFVPageList&>(pub.pages);
    for (int i = 0; i <= pages.count(); ++i) page(*pages.page(i), i == 0);
    if (pub.mainMenu) menu(*pub.mainMenu, "menu item");
    if (pub.trayMenu) menu(*pub.trayMenu, "tray menu item");
  }

  // Keeps a text scanned later than the publication (a function file) for the survey's life:
  // the word look-up holds views into every scanned text.
  std::string_view keep(const QByteArray& data) {
    kept_.push_back(data);
    return std::string_view(kept_.back().constData(), static_cast<std::size_t>(kept_.back().size()));
  }

  // Script lines that name a file on a drive letter: how many, and the first.
  struct DrivePaths {
    int uses = 0;
    Place first;
  };
  const DrivePaths& drivePaths() const { return drivePaths_; }

  // The first parameters of Call lines, as written, in order of use.
  const std::vector<std::string>& calledFiles() const { return called_; }

  std::vector<CommandFinding> commands() const;
  std::vector<ObjectFinding> objects() const;

 private:
  template <class Where>
  void use(const script::CommandUse& u, const Where& where) {
    // Words are looked up as written first (they repeat exactly); the folded form is the tally's key.
    auto seen = seen_.find(u.word);
    CommandTally* t = seen != seen_.end() ? seen->second : nullptr;
    if (!t) {
      auto [it, fresh] = tally_.try_emplace(platform::toUpper(u.word));
      t = &it->second;
      if (fresh) {
        t->verdict = script::classifyCommand(rt_, u.word);
        script::FoundCommand f = rt_.registry().findCommand(u.word);
        t->call = f && f.group->builtin() && f.record->id == script::kCallCommandId;
        t->first = Place{where(), u.line};
        t->verdict.name = utf8(t->verdict.name);
        order_.push_back(t);
      }
      seen_.emplace(u.word, t);
    }
    ++t->uses;
    if (t->call) calledFile(u.text);
    if (namesDrivePath(u.text)) {
      if (!drivePaths_.uses) drivePaths_.first = Place{where(), u.line};
      ++drivePaths_.uses;
    }
  }

  // Keeps the function file a Call line names, when the name is written out.
  void calledFile(std::string_view text) {
    script::SplitLine sp = script::splitParameters(text);
    if (sp.count < 1) return;
    std::string_view name = script::trimBlanks(sp.p[0]);
    if (!name.empty() && name.front() == '!') name.remove_prefix(1);
    if (name.empty() || name.find('[') != std::string_view::npos) return;
    if (calledSeen_.insert(platform::toUpper(name)).second) called_.emplace_back(name);
  }

  void page(const objects::TFVPage& p, bool master) {
    std::string name = master ? std::string("master page") : quoted("page", p.name);
    scan(p.enterAction, [&] { return name + ", PgEnterAction"; });
    scan(p.exitAction, [&] { return name + ", PgExitAction"; });
    std::vector<const objects::ObjectRecord*> stack;
    for (auto it = p.objects.rbegin(); it != p.objects.rend(); ++it) stack.push_back(it->get());
    while (!stack.empty()) {
      const objects::ObjectRecord* r = stack.back();
      stack.pop_back();
      object(*r, name);
      const auto& kids = r->children();
      for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(it->get());
    }
  }

  void object(const objects::ObjectRecord& r, const std::string& pageName) {
    auto place = [&](std::string_view key) {
      std::string s = pageName + ", " + quoted("object", r.name);
      if (!key.empty()) s += ", " + std::string(key.substr(0, key.size() - 1));
      return s;
    };
    if (KeyFacts& whole = facts(r.type(), {}); whole.gap) count(whole, r.type(), {}, place);
    for (const auto& kv : r.keys()) {
      const auto& key = kv.first;  // a plain name: lambdas cannot capture structured bindings everywhere
      KeyFacts& k = facts(r.type(), key);
      if (k.script) scan(kv.second, [&] { return place(key); });
      if (k.gap) count(k, r.type(), key, place);
    }
  }

  // What the tables say about a key of a type (an empty key: the type as a whole), asked once
  // per type and key name; key names live in static storage, so their address names them.
  struct KeyFacts {
    bool script = false;
    bool gap = false;
    KeyTally* tally = nullptr;
  };
  KeyFacts& facts(int type, std::string_view key) {
    auto [it, fresh] = facts_.try_emplace({type, key.data()});
    if (fresh) {
      it->second.script = !key.empty() && objects::isScriptKey(key);
      it->second.gap = key.empty() ? !objects::typeGap(type).empty() : !objects::actsOnKey(type, key);
    }
    return it->second;
  }

  // Counts one object (or one key of it) the player does not act on.
  template <class PlaceFn>
  void count(KeyFacts& k, int type, std::string_view key, const PlaceFn& place) {
    if (!k.tally) {
      tallies_.push_back(KeyTally{type, key, 0, Place{place(key), 0}});
      k.tally = &tallies_.back();
    }
    ++k.tally->uses;
  }

  // Hash of a type and a key name's address.
  struct FactsHash {
    std::size_t operator()(const std::pair<int, const char*>& k) const {
      return std::hash<const char*>()(k.second) * 31 + static_cast<std::size_t>(k.first);
    }
  };

  void menu(const MenuItem& item, const char* what) {
    for (const auto& sub : item.items) {
      scan(sub->action, [&] { return quoted(what, sub->name) + ", MenuAction"; });
      menu(*sub, what);
    }
  }

  script::ScriptRuntime& rt_;
  std::unordered_map<std::string, CommandTally> tally_;
  std::unordered_map<std::string_view, CommandTally*> seen_;
  std::vector<const CommandTally*> order_;
  std::vector<std::string> called_;
  std::set<std::string> calledSeen_;
  std::unordered_map<std::pair<int, const char*>, KeyFacts, FactsHash> facts_;
  std::deque<KeyTally> tallies_;
  std::deque<QByteArray> kept_;
  DrivePaths drivePaths_;
};

std::vector<CommandFinding> Survey::commands() const {
  std::vector<CommandFinding> out;
  for (const CommandTally* t : order_)
    out.push_back({t->verdict.name, script::statusLabel(t->verdict.status), t->verdict.why, t->uses, t->first});
  std::stable_sort(out.begin(), out.end(), [](const CommandFinding& a, const CommandFinding& b) { return a.uses > b.uses; });
  return out;
}

std::vector<ObjectFinding> Survey::objects() const {
  std::vector<ObjectFinding> out;
  for (const KeyTally& t : tallies_) {
    const KeyTally* k = &t;
    ObjectFinding f;
    f.type = k->type;
    f.typeLabel = std::string(objects::typeLabel(k->type));
    if (k->key.empty()) {
      f.why = std::string(objects::typeGap(k->type));
    } else {
      f.key = std::string(k->key.substr(0, k->key.size() - 1));
      f.why = "read, not acted on yet";
    }
    f.uses = k->uses;
    f.first = k->first;
    out.push_back(std::move(f));
  }
  // Whole types first, then keys by how many objects use them.
  std::stable_sort(out.begin(), out.end(), [](const ObjectFinding& a, const ObjectFinding& b) {
    if (a.key.empty() != b.key.empty()) return a.key.empty();
    return a.uses > b.uses;
  });
  return out;
}

// ---- embedded files ----

// The entry a function file name stands for, or nullptr.
const LibRec* findCalledEntry(const Container& c, const std::string& name) {
  if (const LibRec* e = c.find(name)) return e;
  std::string stored = c.resolveShortName(name);
  return stored.empty() ? nullptr : c.find(stored);
}

// Reads an entry of modest size; empty when it is larger or unreadable.
QByteArray smallEntry(Container& c, const LibRec& e) {
  QByteArray data;
  if (e.expectedSize() > kMaxFunctionFile || c.readEntry(e.name, data) != kResultOk) data.clear();
  return data;
}

// Reports one function file and scans its body when it is in this runtime's language.
void functionFile(CompatReport& rep, Survey& survey, script::ScriptRuntime& rt, const LibRec& e, const QByteArray& data) {
  script::FunctionFileText f = script::readFunctionFile(survey.keep(data));
  FileFinding ff{utf8(e.name), "function file", "", false};
  if (platform::equalsNoCase(f.language, "Folvane")) {
    bool call = rt.handler(script::kCallCommandId) != nullptr;
    ff.detail = call ? "Folvane: runs through Call" : "Folvane: not run, Call has no handler in this player yet";
    ff.gap = !call;
    survey.scan(f.body, [&] { return quoted("function file", e.name); });
  } else if (scriptengine::isJavaScriptLanguage(f.language)) {
    ff.detail = utf8(f.language) + ": runs through Call on the JavaScript engine (ActiveXObject and WScript throw)";
  } else {
    ff.detail = utf8(f.language) + ": not run, this platform has no script host for that language";
    ff.gap = true;
  }
  rep.files.push_back(std::move(ff));
}

// A plug-in library: a Windows image ("MZ") cannot load here; a shared library of this
// platform ("\x7fELF") is loaded at start-up.
FileFinding pluginFile(Container& c, const LibRec& e) {
  char head[4] = {0, 0, 0, 0};
  QByteArray data;
  if (!e.compressed()) c.readRange(e.name, 0, 4, head);
  else if (c.readEntry(e.name, data) == kResultOk) std::memcpy(head, data.constData(), std::size_t(std::min<qsizetype>(4, data.size())));
  const bool mz = head[0] == 'M' && head[1] == 'Z';
  const bool elf = std::memcmp(head, "\x7f" "ELF", 4) == 0;
  if (elf) return {utf8(e.name), "plug-in", "shared library: loaded at start-up as a plug-in", false};
  return {utf8(e.name), "plug-in",
          mz ? "Windows library (MZ image): cannot load here; its commands are unknown words"
             : "neither a Windows nor a Linux library: cannot load here",
          true};
}

// Every embedded file but the publication text, and the function files Call lines name.
void embeddedFiles(CompatReport& rep, Survey& survey, script::ScriptRuntime& rt, Container& c) {
  std::set<const LibRec*> functions;
  int pictures = 0, others = 0;
  for (const LibRec& e : c.entries()) {
    if (e.kind == kKindPublication) continue;
    const char* media = mediaCategory(e.name);
    if (e.kind == kKindFont) {
      rep.files.push_back({utf8(e.name), "font", "registered for the run", false});
    } else if (e.kind == kKindPlugin || e.kind == kKindPlugin2) {
      rep.files.push_back(pluginFile(c, e));
    } else if (e.kind == kKindPluginSupport) {
      rep.files.push_back({utf8(e.name), "plug-in support file", "extracted for the plug-ins", false});
    } else if (e.kind == kKindPicture) {
      ++pictures;
    } else if (media) {
      bool flash = std::strcmp(media, "Flash movie") == 0;
      rep.files.push_back({utf8(e.name), media,
                           flash ? "no Flash engine in this player: not shown"
                                 : "played by the media commands and media player objects listed above",
                           flash});
    } else if (QByteArray data = smallEntry(c, e);
               script::isFunctionFile(std::string_view(data.constData(), static_cast<std::size_t>(data.size())))) {
      functions.insert(&e);
      functionFile(rep, survey, rt, e, data);
    } else {
      ++others;
    }
  }
  // Call lines may name files without the header (and function bodies may call more).
  for (std::size_t i = 0; i < survey.calledFiles().size(); ++i) {
    const LibRec* e = findCalledEntry(c, survey.calledFiles()[i]);
    if (!e || e->kind == kKindPublication || !functions.insert(e).second) continue;
    if (e->kind == kKindOther && !mediaCategory(e->name)) --others;
    functionFile(rep, survey, rt, *e, smallEntry(c, *e));
  }
  if (pictures) rep.files.push_back({std::to_string(pictures), "picture", "decoded by the player's image readers", false});
  if (others) rep.files.push_back({std::to_string(others), "other", "extracted or read when a script asks", false});
}

// ---- reading the input ----

// Ends a report that will not start.
CompatReport& wontStart(CompatReport& rep, const std::string& why) {
  rep.verdict = Verdict::WillNotStart;
  rep.error = why;
  return rep;
}

// The gap lines in the order a viewer meets them.
void collectGaps(CompatReport& rep) {
  auto uses = [](int n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); };
  for (const char* status : {"unknown", "not available", "run time"})
    for (const CommandFinding& c : rep.commands)
      if (c.status == status)
        rep.gaps.push_back(std::string(status == std::string("unknown") ? "unknown word " : "command ") + c.word + " (" +
                           uses(c.uses, "use", "uses") + "): " + c.why);
  for (const ObjectFinding& o : rep.objects)
    rep.gaps.push_back(o.typeLabel + (o.key.empty() ? "" : " key " + o.key) + " (" + uses(o.uses, "object", "objects") +
                       "): " + o.why);
  for (const FileFinding& f : rep.files)
    if (f.gap) rep.gaps.push_back(f.category + " " + f.name + ": " + f.detail);
  for (const SettingFinding& s : rep.settings) rep.gaps.push_back("setting " + s.setting + ": " + s.why);
  if (rep.verdict != Verdict::WillNotStart && !rep.gaps.empty()) rep.verdict = Verdict::PlaysWithGaps;
}

// What the publication would lose played confined: its commands that do less there, its
// native plug-ins, extraction beside the container and files named on drives.
void confinedLosses(CompatReport& rep, const Survey& s, const Publication& pub) {
  for (const CommandFinding& c : rep.commands)
    for (const ConfinedLoss& l : kConfinedLosses)
      if (platform::equalsNoCase(c.word, l.word)) rep.confined.push_back({c.word, l.why, c.uses, c.first});
  for (const FileFinding& f : rep.files)
    if (f.category == "plug-in" && !f.gap)
      rep.confined.push_back({"plug-in " + f.name, "native code: not loaded, its commands are unknown words", 0, {}});
  const int op = pub.settings.extractOp;
  if ((op & (kExtractContainerDir | kExtractOwnDir)) && !(op & (kExtractWindowsDir | kExtractTemp)))
    rep.confined.push_back({"ExtractOp=" + std::to_string(op),
                            "files are extracted into its data folder, not beside the publication or into a folder "
                            "of its choosing",
                            0,
                            {}});
  if (s.drivePaths().uses)
    rep.confined.push_back({"files named on drives (\"C:\\...\")",
                            "C: is its data folder and the other drives are empty folders in it; the publication's "
                            "own folder is P:",
                            s.drivePaths().uses, s.drivePaths().first});
}

// The report on a loaded publication.
void survey(CompatReport& rep, const Publication& pub, Container* c) {
  // A runtime of the report's own, with everything the player binds; nothing of it runs.
  script::ScriptRuntime rt;
  script::bindAllFamilies(rt);
  PublicationEngines engines(rt, nullptr);
  bindPlayerCommands(rt, engines);
  declareWebBrowsers(rt);
  Survey s(rt);
  s.publication(pub);
  if (c) embeddedFiles(rep, s, rt, *c);
  rep.title = utf8(pub.settings.title);
  rep.commands = s.commands();
  rep.objects = s.objects();
  for (DroppedSetting& d : droppedSettingReasons(pub.settings)) rep.settings.push_back({utf8(d.setting), d.why});
  if (c)
    for (DroppedSetting& d : droppedContainerSettings(c->header())) rep.settings.push_back({d.setting, d.why});
  confinedLosses(rep, s, pub);
}

}  // namespace

CompatReport compatReport(const QString& path) {
  CompatReport rep;
  rep.file = path.toStdString();
  ReadPublication read;
  std::string error;
  if (!openPublication(path, read, error)) {
    if (!read.source.empty()) rep.source = read.source;
    return wontStart(rep, error);
  }
  rep.source = read.source;
  try {
    survey(rep, read.pub, read.container.get());
  } catch (const std::exception& e) {
    return wontStart(rep, std::string("the file cannot be read: ") + e.what());
  }
  collectGaps(rep);
  return rep;
}

// ---- output ----

namespace {

const char* verdictText(Verdict v) {
  switch (v) {
    case Verdict::Plays: return "plays";
    case Verdict::PlaysWithGaps: return "plays with gaps";
    case Verdict::WillNotStart: return "will not start";
  }
  return "will not start";
}

// "first: <where>, line n".
std::string placeText(const Place& p) { return p.where + (p.line > 0 ? ", line " + std::to_string(p.line) : ""); }

// How many gap lines the verdict shows before "and N more".
constexpr std::size_t kGapsShown = 5;

// Group headings of the command section, in print order.
struct CommandHeading {
  const char* status;
  const char* heading;
};
const CommandHeading kCommandGroups[] = {
    {"works", "works"},
    {"not available", "not available here"},
    {"unknown", "unknown word"},
    {"run time", "decided at run time"},
};

void textCommands(std::string& o, const CompatReport& r) {
  o += "\nCommands\n";
  if (r.commands.empty()) o += "  (no scripts)\n";
  for (const CommandHeading& g : kCommandGroups) {
    int n = 0;
    for (const CommandFinding& c : r.commands) n += c.status == g.status;
    if (!n) continue;
    o += "  " + std::string(g.heading) + " (" + std::to_string(n) + "):\n";
    for (const CommandFinding& c : r.commands) {
      if (c.status != g.status) continue;
      std::string word = c.word;
      if (word.size() < 20) word.resize(20, ' ');
      o += "    " + word + " " + std::to_string(c.uses) + (c.uses == 1 ? " use " : " uses") + "  first: " + placeText(c.first);
      o += c.why.empty() ? "\n" : "\n      " + c.why + "\n";
    }
  }
}

void textRest(std::string& o, const CompatReport& r) {
  o += "\nObjects read but not acted on\n";
  if (r.objects.empty()) o += "  (none)\n";
  for (const ObjectFinding& f : r.objects)
    o += "  " + f.typeLabel + (f.key.empty() ? "" : " " + f.key) + ": " + f.why + " (" + std::to_string(f.uses) +
         (f.uses == 1 ? " object" : " objects") + ", first: " + f.first.where + ")\n";
  o += "\nHeader settings read and ignored\n";
  if (r.settings.empty()) o += "  (none)\n";
  for (const SettingFinding& s : r.settings) o += "  " + s.setting + ": " + s.why + "\n";
  o += "\nEmbedded files\n";
  if (r.files.empty()) o += "  (none)\n";
  for (const FileFinding& f : r.files)
    o += "  " + f.category + ": " + f.name + " - " + f.detail + "\n";
  o += "\nPlayed confined (--confined) it loses\n";
  if (r.confined.empty()) o += "  (nothing)\n";
  for (const ConfinedFinding& f : r.confined) {
    o += "  " + f.what;
    if (f.uses) o += " (" + std::to_string(f.uses) + (f.uses == 1 ? " use" : " uses") + ", first: " + placeText(f.first) + ")";
    o += ": " + f.why + "\n";
  }
}

QJsonObject placeJson(const Place& p) { return {{"where", QString::fromStdString(p.where)}, {"line", p.line}}; }
QString q(const std::string& s) { return QString::fromStdString(s); }

QJsonObject reportJson(const CompatReport& r) {
  QJsonArray gaps, commands, objects, settings, files, confined;
  for (const std::string& g : r.gaps) gaps.append(q(g));
  for (const CommandFinding& c : r.commands)
    commands.append(QJsonObject{{"word", q(c.word)}, {"status", q(c.status)}, {"uses", c.uses},
                                {"first", placeJson(c.first)}, {"why", q(c.why)}});
  for (const ObjectFinding& f : r.objects)
    objects.append(QJsonObject{{"type", q(f.typeLabel)}, {"typeCode", f.type}, {"key", q(f.key)}, {"uses", f.uses},
                               {"first", placeJson(f.first)}, {"why", q(f.why)}});
  for (const SettingFinding& s : r.settings) settings.append(QJsonObject{{"setting", q(s.setting)}, {"why", q(s.why)}});
  for (const FileFinding& f : r.files)
    files.append(QJsonObject{{"name", q(f.name)}, {"category", q(f.category)}, {"detail", q(f.detail)}, {"gap", f.gap}});
  for (const ConfinedFinding& f : r.confined)
    confined.append(QJsonObject{{"what", q(f.what)}, {"why", q(f.why)}, {"uses", f.uses}, {"first", placeJson(f.first)}});
  return {{"file", q(r.file)},         {"source", q(r.source)},     {"title", q(r.title)},
          {"verdict", verdictText(r.verdict)}, {"exit", static_cast<int>(r.verdict)}, {"error", q(r.error)},
          {"gaps", gaps},              {"commands", commands},      {"objects", objects},
          {"settings", settings},      {"files", files},            {"confined", confined}};
}

}  // namespace

std::string compatText(const std::vector<CompatReport>& reports) {
  std::string o;
  for (const CompatReport& r : reports) {
    if (!o.empty()) o += "\n";
    o += "Compatibility of " + r.file + (r.source.empty() ? "" : " (" + r.source + ")") + "\n";
    if (!r.title.empty()) o += "Title: " + r.title + "\n";
    o += "Verdict: " + std::string(verdictText(r.verdict)) + "\n";
    if (r.verdict == Verdict::WillNotStart) {
      o += "  " + r.error + "\n";
      continue;
    }
    for (std::size_t i = 0; i < r.gaps.size() && i < kGapsShown; ++i) o += "  - " + r.gaps[i] + "\n";
    if (r.gaps.size() > kGapsShown) o += "  ... and " + std::to_string(r.gaps.size() - kGapsShown) + " more below\n";
    textCommands(o, r);
    textRest(o, r);
  }
  return o;
}

std::string compatJson(const std::vector<CompatReport>& reports) {
  QJsonArray all;
  for (const CompatReport& r : reports) all.append(reportJson(r));
  return QJsonDocument(all).toJson(QJsonDocument::Indented).toStdString();
}

int compatExitCode(const std::vector<CompatReport>& reports) {
  int code = 0;
  for (const CompatReport& r : reports) code = std::max(code, static_cast<int>(r.verdict));
  return code;
}

int runCompat(const QStringList& args, std::FILE* out, std::FILE* err) {
  bool json = false;
  QStringList files;
  for (const QString& a : args) {
    if (a == "--json") json = true;
    else files << a;
  }
  if (files.isEmpty()) {
    std::fputs("usage: --compat [--json] FILE...  (a container, a package or a publication text)\n", err);
    return 2;
  }
  std::vector<CompatReport> reports;
  for (const QString& f : files) reports.push_back(compatReport(f));
  std::string text = json ? compatJson(reports) : compatText(reports);
  std::fwrite(text.data(), 1, text.size(), out);
  std::fflush(out);
  return compatExitCode(reports);
}

}  // namespace rivaze::shell
