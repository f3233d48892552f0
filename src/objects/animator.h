// The animator's commands, bound from the objects layer: GIFPlay and GIFStop.
#pragma once

namespace rivaze::script {
class ScriptRuntime;
}

namespace rivaze::objects {

class TFVPageList;

// Binds GIFPlay and GIFStop to the objects of these pages.
void bindAnimatorCommands(script::ScriptRuntime& rt, TFVPageList* pages);

}  // namespace rivaze::objects
