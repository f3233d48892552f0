// The cartoon command, bound by the shell (it draws over the main window's page area).
#pragma once

namespace rivaze::script {
class ScriptRuntime;
}

namespace rivaze::shell {

struct PublicationEngines;

// Binds PlayCartoonFile over the page area of the publication's pages; its cartoons are listed
// with its playing media.
void bindCartoonCommands(script::ScriptRuntime& rt, PublicationEngines& engines);

}  // namespace rivaze::shell
