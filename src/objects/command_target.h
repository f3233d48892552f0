// The object a type's command names by its first parameter.
#pragma once

namespace rivaze::script {
struct CommandCall;
}

namespace rivaze::objects {

class TFVPageList;
class TFolvaneObj;

// The object named by the command's first parameter in the pages its family was bound with
// (the command's context; custom windows included): [LastError] emptied when found; null with
// the not-found report (the name and message 251) in [LastError] when there is none.
TFolvaneObj* commandObject(script::CommandCall& c);

}  // namespace rivaze::objects
