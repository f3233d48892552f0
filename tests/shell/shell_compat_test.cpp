// The compatibility report: verdicts and exit codes over a small table of publications, the
// places and counts it names, its agreement with the command registry, the JSON shape, hostile
// files, and the player's --compat run as a process.
#include "objects/flash.h"
#include "shell/engines.h"
#include "shell/player_commands.h"
#include "shell/web_glue.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "objects/key_effects.h"
#include "publication/record.h"
#include "script/registry.h"
#include "script/runtime.h"
#include "script/scan.h"
#include "shell/compat.h"
#include "publication/container_writer.h"
#include "shell/publication.h"

namespace rivaze::shell::test {
namespace {

// The path of the built player binary. Only the process test runs it.
const QString kPlayer = QStringLiteral(RIVAZE_BINARY_DIR "/bin/RIVaze5");

// A publication text from lines (CR LF ends; "\xb6" breaks lines inside values).
std::string pubText(std::initializer_list<const char*> lines) {
  // Unlike the fixture's pubText, this version does no "~" replacement. Callers write the 0xB6
  // line break directly as "\xb6".
  std::string t;
  for (const char* l : lines) t += std::string(l) + "\r\n";
  return t;
}

// A package file holding the text and the extra entries.
QString writePackage(const QTemporaryDir& dir, const QString& name, const std::string& text,
                     std::vector<PackEntry> extra = {}, ContainerHeader h = {}) {
  // Package settings overwrite whatever the caller's header carries in these two fields. Only the
  // header's other fields come through from the caller.
  h.isPackage = true;
  h.applicationMode = kAppPackage;
  PackEntry pub;
  pub.name = std::string(kPublicationName);
  pub.kind = kKindPublication;
  pub.data = QByteArray::fromStdString(text);
  // The publication text is always the first entry, ahead of any extras.
  extra.insert(extra.begin(), pub);
  QString path = dir.filePath(name);
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  // buildContainer returns the bytes in memory, which are then written to the file in one call.
  f.write(buildContainer(h, extra));
  return path;
}

// Compression is on by default. The plug-in case stores one entry uncompressed so that both stored
// forms are read.
PackEntry entryOf(const std::string& name, int kind, const QByteArray& data, bool compress = true) {
  PackEntry e;
  e.name = name;
  e.kind = kind;
  e.data = data;
  e.compress = compress;
  return e;
}

// The first catalogue command without a handler in the player's runtime ("" when all have one).
std::string unbuiltCommand() {
  // The runtime is built the same way as in the handler-table test: all families, the player's
  // commands, and the web browsers' declarations.
  script::ScriptRuntime rt;
  script::bindAllFamilies(rt);
  rivaze::shell::PublicationEngines engines(rt, nullptr);
  rivaze::shell::bindPlayerCommands(rt, engines);  // as the report binds them
  rivaze::shell::declareWebBrowsers(rt);
  // The first pass prefers a command whose min is 0, because the table case writes the chosen word
  // with nothing after it. The second pass falls back to any command without a handler.
  for (const script::CommandSpec& c : script::builtinCommands())
    if (!rt.handler(c.id) && c.min == 0) return c.name;
  for (const script::CommandSpec& c : script::builtinCommands())
    if (!rt.handler(c.id)) return c.name;
  return "";
}

// Returns the first finding whose word matches exactly, or nullptr. Callers ASSERT on the result
// before dereferencing it.
const CommandFinding* command(const CompatReport& r, const std::string& word) {
  for (const CommandFinding& c : r.commands)
    if (c.word == word) return &c;
  return nullptr;
}

const FileFinding* file(const CompatReport& r, const std::string& category) {
  for (const FileFinding& f : r.files)
    if (f.category == category) return &f;
  return nullptr;
}

// The match is by substring, so a gap only needs to mention the text anywhere in it.
bool anyGapHas(const CompatReport& r, const std::string& text) {
  return std::any_of(r.gaps.begin(), r.gaps.end(), [&](const std::string& g) { return g.find(text) != g.npos; });
}

// ---- the table of publications ----

struct Case {
  const char* name;
  std::function<QString(const QTemporaryDir&)> make;
  Verdict verdict;
  std::function<void(const CompatReport&)> check;
};

TEST(Compat, TableOfPublications) {
  // This is computed once. When every command has a handler, it is empty and the "unbuilt command"
  // case is skipped below.
  const std::string unbuilt = unbuiltCommand();
  const Case cases[] = {
      {"all working",
       [](const QTemporaryDir& d) {
         // "\xb6" splits StartupAction into two script lines, SetVar and GotoPage. Both commands
         // are expected to work, so the verdict is Plays with no gaps.
         return writePackage(d, "ok.pkg", pubText({"Title=Fine", "StartupAction=SetVar \"[a]\" \"1\"\xb6GotoPage \"Two\"",
                                                   "NewPage=One", "ObjectType=5", "Name=Box", "X=10", "Y=10", "W=50",
                                                   "H=20", "FillColor=255", "NewPage=Two"}));
       },
       Verdict::Plays,
       [](const CompatReport& r) {
         EXPECT_EQ(r.title, "Fine");
         EXPECT_TRUE(r.gaps.empty());
         ASSERT_NE(command(r, "SetVar"), nullptr);
         EXPECT_EQ(command(r, "SetVar")->status, "works");
       }},
      {"unbuilt command",
       [&](const QTemporaryDir& d) {
         std::string script = "StartupAction=" + unbuilt + "\xb6" + unbuilt;
         return writePackage(d, "unbuilt.pkg", pubText({script.c_str(), "NewPage=One"}));
       },
       Verdict::PlaysWithGaps,
       [&](const CompatReport& r) {
         const CommandFinding* c = command(r, unbuilt);
         ASSERT_NE(c, nullptr);
         EXPECT_EQ(c->status, "not available");
         EXPECT_EQ(c->uses, 2);
         EXPECT_EQ(c->first.line, 1);
         EXPECT_TRUE(anyGapHas(r, unbuilt));
       }},
      {"unknown word and a variable command",
       [](const QTemporaryDir& d) {
         // The string is split after "\xb6" because "\xb6F" would be read as one longer hex
         // escape. The script's lines are: 1 a comment, 2 a label, 3 Frobnicate, 4 [cmd]. Hence
         // the line numbers 3 and 4 and only two commands.
         return writePackage(d, "unknown.pkg",
                             pubText({"NewPage=One", "PgEnterAction=.a comment\xb6:label\xb6" "Frobnicate \"x\"\xb6[cmd] \"y\"",
                                      "ObjectType=5", "Name=Box"}));
       },
       Verdict::PlaysWithGaps,
       [](const CompatReport& r) {
         const CommandFinding* u = command(r, "Frobnicate");
         ASSERT_NE(u, nullptr);
         EXPECT_EQ(u->status, "unknown");
         EXPECT_EQ(u->first.where, "page \"One\", PgEnterAction");
         EXPECT_EQ(u->first.line, 3);
         const CommandFinding* v = command(r, "[cmd]");
         ASSERT_NE(v, nullptr);
         EXPECT_EQ(v->status, "run time");
         EXPECT_EQ(v->first.line, 4);
         EXPECT_EQ(r.commands.size(), 2u);  // the comment and the label are no commands
         // rfind(text, 0) == 0 is a starts-with test: the first gap listed must be about the
         // unknown word.
         EXPECT_EQ(r.gaps.front().rfind("unknown word Frobnicate", 0), 0u) << r.gaps.front();
       }},
      {"Windows-library plug-in",
       [](const QTemporaryDir& d) {
         // The same image bytes go into two entries of different plug-in kinds, one stored
         // compressed and one not. Both must be reported as plug-in gaps.
         QByteArray image("MZ\x90\x00\x03\x00\x00\x00", 8);
         image += QByteArray(200, '\0');
         return writePackage(d, "plugin.pkg", pubText({"NewPage=One"}),
                             {entryOf("C:\\Plugins\\Extra.dll", kKindPlugin, image, false),
                              entryOf("C:\\Plugins\\Other.dll", kKindPlugin2, image, true)});
       },
       Verdict::PlaysWithGaps,
       [](const CompatReport& r) {
         int plugins = 0;
         for (const FileFinding& f : r.files)
           if (f.category == "plug-in") {
             ++plugins;
             EXPECT_TRUE(f.gap);
             EXPECT_NE(f.detail.find("Windows library"), std::string::npos) << f.name;
           }
         EXPECT_EQ(plugins, 2);
       }},
      {"VBScript function file",
       [](const QTemporaryDir& d) {
         // A function file whose header names VBScript. Its body must be neither run nor scanned
         // as this player's script.
         QByteArray fn("{Folvane Function}\r\nVersion=1\r\nLanguage=VBScript\r\nParam=[x]|Text\r\n{End}\r\nMsgBox \"hi\"\r\n");
         return writePackage(d, "vbs.pkg", pubText({"StartupAction=Call \"embedded:\\\\\\greet.vbs\" \"x\"", "NewPage=One"}),
                             {entryOf("embedded:\\\\\\greet.vbs", kKindOther, fn)});
       },
       Verdict::PlaysWithGaps,
       [](const CompatReport& r) {
         const FileFinding* f = file(r, "function file");
         ASSERT_NE(f, nullptr);
         EXPECT_NE(f->detail.find("VBScript: not run"), std::string::npos) << f->detail;
         EXPECT_TRUE(f->gap);
         EXPECT_EQ(command(r, "MsgBox"), nullptr);  // another language's body is not this one's script
       }},
      {"broken container",
       [](const QTemporaryDir& d) {
         // The file is overwritten in place at the same size. Only the second-to-last byte
         // changes.
         QString p = writePackage(d, "broken.pkg", pubText({"NewPage=One"}));
         QFile f(p);
         f.open(QIODevice::ReadWrite);
         QByteArray all = f.readAll();
         all[all.size() - 2] = char(0x7f);  // the trailer points far outside the file
         f.seek(0);
         f.write(all);
         return p;
       },
       Verdict::WillNotStart,
       [](const CompatReport& r) { EXPECT_FALSE(r.error.empty()); }},
      {"container without a publication text",
       [](const QTemporaryDir& d) {
         // A container with a single text entry and no publication entry. The error must name
         // RUNTIME.PUB.
         ContainerHeader h;
         h.isPackage = true;
         h.applicationMode = kAppPackage;
         QString p = d.filePath("empty.pkg");
         QFile f(p);
         f.open(QIODevice::WriteOnly);
         f.write(buildContainer(h, {entryOf("embedded:\\\\\\a.txt", kKindOther, "text")}));
         return p;
       },
       Verdict::WillNotStart,
       [](const CompatReport& r) { EXPECT_NE(r.error.find("RUNTIME.PUB"), std::string::npos); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the unbuilt case is skipped here. Every other case runs in its own temporary folder.
    if (std::string(c.name) == "unbuilt command" && unbuilt.empty()) continue;  // every command has a handler
    QTemporaryDir dir;
    CompatReport r = compatReport(c.make(dir));
    // On failure, the whole report text is printed to show why the verdict differed.
    EXPECT_EQ(r.verdict, c.verdict) << compatText({r});
    // The exit code equals the verdict's numeric value. The JSON and process tests show these are
    // 0 for plays, 1 for gaps and 2 for will not start.
    EXPECT_EQ(compatExitCode({r}), static_cast<int>(c.verdict));
    c.check(r);
  }
}

// ---- facts the report names ----

TEST(Compat, ObjectKeysAndTypesNotActedOn) {
  QTemporaryDir dir;
  // The checks below find the three ObjectType=22 objects as otFlash findings. Go and Back carry
  // an ObjAction and Web does not. The rectangle, timer and push button are included to prove that
  // keys they act on raise no finding.
  QString p = writePackage(dir, "objects.pkg",
                           pubText({"NewPage=One", "ObjectType=22", "Name=Go", "Text=Go", "ObjAction=GotoNextPage",
                                    "ObjectType=22", "Name=Back", "ObjAction=GotoPrevPage", "ObjectType=22", "Name=Web",
                                    "ObjectType=15", "Name=Tick", "Interval=100", "ObjAction=GotoNextPage",
                                    "ObjectType=5", "Name=Box", "X=1", "W=5", "ObjectType=3",
                                    "Name=Push", "Text=Push", "ObjAction=GotoNextPage"}));
  CompatReport r = compatReport(p);
  const ObjectFinding* movie = nullptr;
  const ObjectFinding* click = nullptr;
  for (const ObjectFinding& o : r.objects) {
    // A finding with an empty key stands for the type as a whole, not for one of its keys.
    if (o.type == objects::otFlash && o.key.empty()) movie = &o;
    // A movie runs no click script.
    if (o.type == objects::otFlash && o.key == "OBJACTION") click = &o;
    EXPECT_NE(o.type, objects::otRect) << o.key;  // a rectangle acts on where it stands
    EXPECT_NE(o.type, objects::otPushButton) << o.key;  // a push button runs its click script
    EXPECT_NE(o.type, objects::otTimer) << o.key;  // a timer ticks and runs its script
  }
  // The movie as a whole is a gap only where no Flash player is built in.
  if (objects::typeGap(objects::otFlash).empty()) {
    EXPECT_EQ(movie, nullptr);
  } else {
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(movie->why, std::string(objects::typeGap(objects::otFlash)));
  }
  ASSERT_NE(click, nullptr);
  // Go and Back both carry ObjAction, so the movie's click key is counted twice. The first place
  // recorded is Go's.
  EXPECT_EQ(click->uses, 2);
  EXPECT_EQ(click->first.where, "page \"One\", object \"Go\", OBJACTION");
#ifdef RIVAZE_HAVE_WEB
  EXPECT_EQ(objects::typeGap(objects::otWebBrowser), "");  // browsers are built here
#endif
  // Clearing the factory after the report makes typeGap give the no-player text whatever this
  // build has.
  objects::setFlashPlayerFactory(nullptr);  // as without a Flash player
  EXPECT_EQ(objects::typeGap(objects::otFlash), "no Flash player: the movie is not shown");
  // The scripts in object keys are scanned with their place.
  const CommandFinding* next = command(r, "GotoNextPage");
  ASSERT_NE(next, nullptr);
  // The same ObjAction is also scanned as a script, so its command carries the object's place.
  EXPECT_EQ(next->first.where, "page \"One\", object \"Go\", OBJACTION");
}

// Whatever the key table says acted on must be a key the loader reads; a misspelt key would
// hide a gap.
TEST(Compat, ActedKeysAreLoaderKeys) {
  std::vector<std::string_view> keys = publicationKeys();
  int acted = 0;
  // Covers the 23 type ids from 2 to 24. Each type must have a label that is not blank.
  for (int type = 2; type <= 24; ++type) {
    EXPECT_NE(objects::typeLabel(type).find_first_not_of(' '), std::string_view::npos);
    for (std::string_view k : keys) acted += objects::actsOnKey(type, k);
  }
  // The bound of 230 equals 23 types times 10. That asks for at least ten acted keys per type on
  // average.
  EXPECT_GT(acted, 23 * 10);  // every type acts on its placement keys at least
  int declared = 0;
  // Every key the key table declares must appear in the loader's key list. This is what the
  // comment above guards against.
  objects::forEachDeclaredKey([&](std::string_view k) {
    ++declared;
    EXPECT_NE(std::find(keys.begin(), keys.end(), k), keys.end()) << k;
  });
  EXPECT_GT(declared, 0);
  // Type 1 acts on nothing. Keys are matched with their trailing "=": "X" does not match, while
  // "OBJACTION=" is a script key and "TEXT=" is not.
  EXPECT_FALSE(objects::actsOnKey(1, "X="));
  EXPECT_FALSE(objects::actsOnKey(objects::otRect, "X"));
  EXPECT_TRUE(objects::isScriptKey("OBJACTION="));
  EXPECT_FALSE(objects::isScriptKey("TEXT="));
}

TEST(Compat, SettingsReadAndIgnoredCarryAReason) {
  QTemporaryDir dir;
  ContainerHeader h;
  // The display change and window mode live in the header rather than the text. They must still be
  // listed as settings, with the display written as WxHxD, here 800x600x16.
  h.changeDisplay = true;
  h.displayWidth = 800;
  h.displayHeight = 600;
  h.displayDepth = 16;
  h.applicationMode = kAppWindow;
  h.isPackage = false;
  PackEntry pub = entryOf(std::string(kPublicationName), kKindPublication,
                          QByteArray::fromStdString(pubText({"NoCtrlAltDel=Yes", "CustomCharset=186", "NewPage=One"})));
  QString p = dir.filePath("player.exe");
  QFile f(p);
  f.open(QIODevice::WriteOnly);
  // The third argument is the player image that goes with a program container. The report must
  // still read the container from a file named .exe.
  f.write(buildContainer(h, {pub}, QByteArray("MZ-player-image")));
  f.close();
  CompatReport r = compatReport(p);
  EXPECT_EQ(r.source, "container");
  std::vector<std::string> names;
  for (const SettingFinding& s : r.settings) {
    names.push_back(s.setting);
    EXPECT_FALSE(s.why.empty()) << s.setting;
  }
  EXPECT_NE(std::find(names.begin(), names.end(), "NoCtrlAltDel=Yes"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "CustomCharset=186"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "ChangeDisplay=800x600x16"), names.end());
  // Settings that are read and ignored are enough on their own to turn the verdict into plays with
  // gaps.
  EXPECT_EQ(r.verdict, Verdict::PlaysWithGaps);
}

TEST(Compat, EmbeddedFilesByKind) {
  QTemporaryDir dir;
  // Files are sorted into categories by name and kind. The checks show that an upper-case ".MID"
  // is still classed as MIDI, and that a lower-case "{folvane function}" header still makes a
  // function file.
  QString p = writePackage(dir, "files.pkg", pubText({"NewPage=One"}),
                           {entryOf("embedded:\\\\\\face.ttf", kKindFont, "font"),
                            entryOf("embedded:\\\\\\song.MID", kKindOther, "MThd"),
                            entryOf("embedded:\\\\\\clip.avi", kKindOther, "RIFF"),
                            entryOf("embedded:\\\\\\intro.swf", kKindOther, "FWS"),
                            entryOf("embedded:\\\\\\voz.oga", kKindOther, "OggS"),
                            entryOf("embedded:\\\\\\voz.opus", kKindOther, "OggS"),
                            entryOf("embedded:\\\\\\voz.flac", kKindOther, "fLaC"),
                            entryOf("embedded:\\\\\\voz.m4a", kKindOther, "ftyp"),
                            entryOf("embedded:\\\\\\clip.webm", kKindOther, "webm"),
                            entryOf("embedded:\\\\\\sum.txt", kKindOther, "{folvane function}\r\n{End}\r\nSetVar \"[s]\" \"1\"")});
  CompatReport r = compatReport(p);
  std::vector<std::string> seen;
  for (const FileFinding& f : r.files) seen.push_back(f.category + ":" + f.name);
  auto has = [&](const std::string& s) { return std::find(seen.begin(), seen.end(), s) != seen.end(); };
  EXPECT_TRUE(has("font:embedded:\\\\\\face.ttf"));
  EXPECT_TRUE(has("MIDI:embedded:\\\\\\song.MID"));
  EXPECT_TRUE(has("video:embedded:\\\\\\clip.avi"));
  EXPECT_TRUE(has("Flash movie:embedded:\\\\\\intro.swf"));
  for (const char* sound : {"voz.oga", "voz.opus", "voz.flac", "voz.m4a"})
    EXPECT_TRUE(has(std::string("sound:embedded:\\\\\\") + sound)) << sound;
  EXPECT_TRUE(has("video:embedded:\\\\\\clip.webm"));
  EXPECT_TRUE(has("function file:embedded:\\\\\\sum.txt"));
  // The body of a function file in this language is scanned like any script.
  const CommandFinding* set = command(r, "SetVar");
  ASSERT_NE(set, nullptr);
  // The SetVar found in the function file's body carries that file as its place.
  EXPECT_EQ(set->first.where, "function file \"embedded:\\\\\\sum.txt\"");
  const FileFinding* fn = file(r, "function file");
  // The function file is a gap exactly when the global runtime has no handler for Call.
  bool callBuilt = script::ScriptRuntime::global().handler(script::kCallCommandId) != nullptr;
  EXPECT_EQ(fn->gap, !callBuilt) << fn->detail;
}

TEST(Compat, PublicationTextFile) {
  QTemporaryDir dir;
  // A loose text file named RUNTIME.PUB is read directly, without a container.
  QString p = dir.filePath("RUNTIME.PUB");
  QFile f(p);
  f.open(QIODevice::WriteOnly);
  f.write(QByteArray::fromStdString(pubText({"Title=Loose", "NewPage=One", "PgEnterAction=SetVar \"[a]\" \"1\""})));
  f.close();
  CompatReport r = compatReport(p);
  EXPECT_EQ(r.source, "publication text");
  EXPECT_EQ(r.verdict, Verdict::Plays) << compatText({r});
  EXPECT_EQ(r.title, "Loose");
}

// ---- one source of truth ----

// The report's word on every catalogue command follows the handler table: a handler bound but
// the command called unavailable fails, and so does the reverse.
TEST(Compat, CommandStatusFollowsTheHandlers) {
  // A runtime bound as the report binds its own.
  script::ScriptRuntime rt;
  script::bindAllFamilies(rt);
  rivaze::shell::PublicationEngines engines(rt, nullptr);
  rivaze::shell::bindPlayerCommands(rt, engines);
  rivaze::shell::declareWebBrowsers(rt);
  std::string script;
  // Every catalogue command is written with no arguments, each on its own script line.
  for (const script::CommandSpec& c : script::builtinCommands()) script += std::string(c.name) + "\xb6";
  QTemporaryDir dir;
  CompatReport r = compatReport(writePackage(dir, "all.pkg", pubText({("StartupAction=" + script).c_str(), "NewPage=One"})));
  int checked = 0;
  for (const script::CommandSpec& c : script::builtinCommands()) {
    const CommandFinding* f = command(r, c.name);
    ASSERT_NE(f, nullptr) << c.name;
    // The expected status comes from this runtime's handler table. The report must agree with it,
    // command by command.
    EXPECT_EQ(f->status, rt.handler(c.id) ? "works" : "not available") << c.name;
    ++checked;
  }
  // The count confirms that every catalogue command was visited. An ASSERT above would end the
  // test early.
  EXPECT_EQ(checked, static_cast<int>(script::builtinCommands().size()));
}

// The classification reads the runtime it is given: binding a handler turns a command from
// not available into works.
TEST(Compat, BindingAHandlerMakesACommandWork) {
  script::ScriptRuntime rt;
  // A new runtime has no handlers bound. Classification ignores case and returns the catalogue's
  // spelling, "GotoPage".
  EXPECT_EQ(script::classifyCommand(rt, "gotopage").status, script::CommandStatus::NotAvailable);
  EXPECT_EQ(script::classifyCommand(rt, "gotopage").name, "GotoPage");
  // Only the presence of a handler matters; the bound lambda does nothing.
  const script::HandlerBinding b[] = {{17, [](script::CommandCall&) {}}};
  rt.bindHandlers(b);
  EXPECT_EQ(script::classifyCommand(rt, "GOTOPAGE").status, script::CommandStatus::Works);
  // A near-miss spelling is unknown, and a bracketed word is decided at run time.
  EXPECT_EQ(script::classifyCommand(rt, "GotoPages").status, script::CommandStatus::Unknown);
  EXPECT_EQ(script::classifyCommand(rt, "[x]").status, script::CommandStatus::RunTime);
}

// ---- output ----

TEST(Compat, JsonShape) {
  QTemporaryDir dir;
  QString ok = writePackage(dir, "ok.pkg", pubText({"NewPage=One", "PgEnterAction=Frobnicate"}));
  // Two reports are compared: one plays with an unknown word, and one points to a file that does
  // not exist.
  std::vector<CompatReport> reports{compatReport(ok), compatReport(dir.filePath("missing.pkg"))};
  QJsonParseError e;
  QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(compatJson(reports)), &e);
  ASSERT_EQ(e.error, QJsonParseError::NoError) << e.errorString().toStdString();
  ASSERT_TRUE(doc.isArray());
  QJsonArray all = doc.array();
  ASSERT_EQ(all.size(), 2);
  QJsonObject a = all[0].toObject();
  // Every field must exist with the right JSON type, even when it is empty.
  for (const char* k : {"file", "source", "title", "verdict", "error"}) EXPECT_TRUE(a[k].isString()) << k;
  for (const char* k : {"gaps", "commands", "objects", "settings", "files"}) EXPECT_TRUE(a[k].isArray()) << k;
  EXPECT_EQ(a["verdict"].toString(), "plays with gaps");
  EXPECT_EQ(a["exit"].toInt(), 1);
  QJsonObject c = a["commands"].toArray()[0].toObject();
  EXPECT_EQ(c["word"].toString(), "Frobnicate");
  EXPECT_EQ(c["status"].toString(), "unknown");
  EXPECT_EQ(c["uses"].toInt(), 1);
  EXPECT_EQ(c["first"].toObject()["where"].toString(), "page \"One\", PgEnterAction");
  EXPECT_EQ(c["first"].toObject()["line"].toInt(), 1);
  EXPECT_FALSE(c["why"].toString().isEmpty());
  QJsonObject b = all[1].toObject();
  EXPECT_EQ(b["verdict"].toString(), "will not start");
  EXPECT_EQ(b["exit"].toInt(), 2);
  EXPECT_FALSE(b["error"].toString().isEmpty());
  // The overall exit code is that of the worst report, here 2 from the missing file.
  EXPECT_EQ(compatExitCode(reports), 2);
}

TEST(Compat, TextGroupsCommandsAndNamesTheVerdict) {
  QTemporaryDir dir;
  std::string unbuilt = unbuiltCommand();
  // As in the table, the literal is split after "\xb6" so the hex escape stops before "F". The
  // script has one working word, one unknown word and one run-time word, plus an unbuilt one when
  // there is one.
  std::string script = "StartupAction=SetVar \"[a]\" \"1\"\xb6" "Frobnicate\xb6[w]";
  if (!unbuilt.empty()) script += "\xb6" + unbuilt;
  CompatReport r = compatReport(writePackage(dir, "t.pkg", pubText({script.c_str(), "NewPage=One"})));
  std::string t = compatText({r});
  EXPECT_NE(t.find("Verdict: plays with gaps"), std::string::npos) << t;
  // The groups must appear in the order works, unknown, run time. Each shows its count, here 1.
  std::size_t works = t.find("  works (1):"), unknown = t.find("  unknown word (1):"),
              runtime = t.find("  decided at run time (1):");
  ASSERT_NE(works, std::string::npos) << t;
  ASSERT_NE(unknown, std::string::npos) << t;
  ASSERT_NE(runtime, std::string::npos) << t;
  EXPECT_LT(works, unknown);
  EXPECT_LT(unknown, runtime);
  if (!unbuilt.empty()) EXPECT_NE(t.find("  not available here (1):"), std::string::npos) << t;
}

// ---- hostile input ----

TEST(Compat, HostileFilesEndInAClearError) {
  QTemporaryDir dir;
  auto write = [&](const QString& name, const QByteArray& data) {
    QFile f(dir.filePath(name));
    f.open(QIODevice::WriteOnly);
    f.write(data);
    return dir.filePath(name);
  };
  QByteArray noise;
  // The noise bytes come from a fixed formula rather than a random source, so every run feeds the
  // same input.
  for (int i = 0; i < 5000; ++i) noise.append(char((i * 7919) & 0xFF));
  // Six inputs: an empty file, noise named both .pkg and .exe, a two-byte file, a directory, and a
  // path that does not exist.
  const QString files[] = {write("empty.pkg", {}), write("noise.pkg", noise), write("noise.exe", noise),
                           write("short.pkg", QByteArray("\x01\x02", 2)), dir.path(), dir.filePath("absent.pkg")};
  for (const QString& f : files) {
    CompatReport r = compatReport(f);
    EXPECT_EQ(r.verdict, Verdict::WillNotStart) << f.toStdString();
    EXPECT_FALSE(r.error.empty()) << f.toStdString();
    EXPECT_NE(compatText({r}).find("will not start"), std::string::npos);
  }
}

// A publication text whose scripts are one long line, deep menus and stray bytes still reports.
TEST(Compat, OddScriptsStillReport) {
  QTemporaryDir dir;
  // One 200000-character word, empty script lines and stray CRs before the line end.
  std::string longLine = "StartupAction=" + std::string(200000, 'A') + "\xb6\xb6\r\r\n";
  // Menus nested three deep. A MenuAction that starts with a quote has no command word, and
  // leading spaces before GotoPage are skipped.
  std::string text = longLine + pubText({"MenuBegin", "MenuName=A", "MenuBegin", "MenuName=B", "MenuAction=\"quoted first",
                                         "MenuBegin", "MenuName=C", "MenuAction=  GotoPage \"x\"", "MenuEnd", "MenuEnd",
                                         "MenuEnd", "NewPage=One"});
  CompatReport r = compatReport(writePackage(dir, "odd.pkg", text));
  EXPECT_EQ(r.verdict, Verdict::PlaysWithGaps);
  ASSERT_NE(command(r, "GotoPage"), nullptr);
  // The place names the innermost menu item, C.
  EXPECT_EQ(command(r, "GotoPage")->first.where, "menu item \"C\", MenuAction");
  EXPECT_EQ(r.commands.size(), 2u);  // the long word and GotoPage; the quoted line has no word
}

// ---- the player as a process ----

TEST(Compat, PlayerReportsAsAProcess) {
  QTemporaryDir dir;
  QString ok = writePackage(dir, "ok.pkg", pubText({"Title=Fine", "NewPage=One"}));
  QString gaps = writePackage(dir, "gaps.pkg", pubText({"NewPage=One", "PgEnterAction=Frobnicate"}));
  struct Run {
    QStringList args;
    int exit;
    const char* out;
  };
  const Run runs[] = {
      {{"--compat", ok}, 0, "Verdict: plays\n"},
      {{"--compat", gaps}, 1, "unknown word Frobnicate"},
      {{"--compat", "--json", ok, dir.filePath("absent.pkg")}, 2, "\"verdict\": \"will not start\""},
      {{"--compat"}, 2, ""},
  };
  for (const Run& run : runs) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("FOLVANE_HEADLESS", "1");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // The C locale keeps the report's wording independent of the machine it runs on.
    env.insert("LC_ALL", "C");
    p.setProcessEnvironment(env);
    p.start(kPlayer, run.args);
    ASSERT_TRUE(p.waitForFinished(30000)) << run.args.join(' ').toStdString();
    std::string out = p.readAllStandardOutput().toStdString();
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    // The arguments and the whole output are printed with a wrong exit code to show what the
    // player said.
    EXPECT_EQ(p.exitCode(), run.exit) << run.args.join(' ').toStdString() << "\n" << out;
    EXPECT_NE(out.find(run.out), std::string::npos) << out;
  }
}

}  // namespace
}  // namespace rivaze::shell::test
