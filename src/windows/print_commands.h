// The printing commands other than PrintPage: PrintSetup, SetPrinterOrientation, PrintImageFile,
// PrintImageFileWH, PrintTextFile and PrintDataFile.
#pragma once

namespace rivaze::script {
class ScriptRuntime;
}

namespace rivaze::windows {

// Binds the commands of this family into a runtime.
void bindPrintCommands(script::ScriptRuntime& rt);

}  // namespace rivaze::windows
