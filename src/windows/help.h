// The publication's help: HelpTopic and F1 open the help file at a topic or at its contents.
// Compiled HTML help (.chm) shows in our own help window; other documents go to the desktop.
#pragma once

#include <QString>

#include <string>

namespace rivaze::script {
class ScriptRuntime;
}

namespace rivaze::windows {

// A topic as a page name: only "#", "-", ".", "_", digits and unaccented letters kept, ".html"
// added unless the result already holds it (in any case). Empty stays empty.
QString helpPage(const QString& topic);

// The publication's help-file setting (as the publication text gives it).
void setHelpFile(const std::string& setting);

// Opens a help file (a host path) at a topic (empty: its contents). Headless, prints
// "help: <file>::/<page>" instead of showing it. False with error set when it cannot be shown.
bool showHelp(const QString& path, const QString& topic, std::string& error);

// Binds HelpTopic.
void bindHelpCommand(script::ScriptRuntime& rt);

// Closes the help window (the publication ends).
void closeHelpWindow();

}  // namespace rivaze::windows
