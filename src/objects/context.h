// ObjectContext: what the objects of one publication reach as they run, handed to them when
// they are made (through the surface or holder they are made on).
#pragma once

namespace rivaze::script {
class ScriptRuntime;
}

namespace rivaze::objects {

class ImageCache;

struct ObjectContext {
  script::ScriptRuntime& runtime;  // where their scripts run and their variables live
  ImageCache& images;              // where their pictures come from
};

}  // namespace rivaze::objects
