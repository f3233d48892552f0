// The printing commands other than PrintPage: PrintSetup, SetPrinterOrientation, PrintImageFile,
// PrintImageFileWH, PrintTextFile and PrintDataFile.
#pragma once

#include "objects/context.h"

namespace rivaze::script {
class ScriptRuntime;
}

namespace rivaze::windows {

// Binds the commands of this family into a runtime; the pictures they show are found through
// `pictures` (none when null).
void bindPrintCommands(script::ScriptRuntime& rt, objects::ObjectContext* pictures);

}  // namespace rivaze::windows
