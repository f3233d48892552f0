// Browser objects: the web engine wired to the publication when the player has one.
#pragma once

#include <QStringList>

#include <functional>
#include <memory>
#include <string>

namespace rivaze::script {
class ScriptRuntime;
}
namespace rivaze::objects {
class TFVPageList;
}

namespace rivaze::shell {

class Files;

// Before the application object exists: what the web engine needs declared early.
void prepareWebBrowsers();

// The folders of files the web engine serves from outside the container (Ruffle's), for a
// confined run to read; empty without a web engine.
QStringList webReadFolders();

// Flash objects get their player (Ruffle's when it is installed); before the pages are
// initialised, so that a publication with movies starts its players ahead of its first page.
void installFlashPlayers();

// Browser objects get the engine, the publication's files and the browser commands (nothing
// when the player was built without a web engine).
void attachWebBrowsers(script::ScriptRuntime& rt, objects::TFVPageList* pages, std::shared_ptr<shell::Files> files,
                       std::function<std::string()> title);

// Reports on publications: browser objects and commands count as built when the player has a
// web engine (the engine itself starts only with a browser's first view).
void declareWebBrowsers(script::ScriptRuntime& rt);

}  // namespace rivaze::shell
