// The command families the player binds beyond the language's own: those whose subject lives
// above the language (programs today; objects, windows and media as they come).
#pragma once

namespace rivaze::script {
class ScriptRuntime;
}

namespace rivaze::shell {

struct PublicationEngines;

// Binds them into a runtime (again is harmless) over the publication's engines, which must
// outlive the binding; object commands find objects in the engines' pages (none: they report
// the object missing, as for a report that plays nothing).
void bindPlayerCommands(script::ScriptRuntime& rt, PublicationEngines& engines);

}  // namespace rivaze::shell
