// The picture's own command, bound from the objects layer: PictureMagnify.
#include "objects/pagelist.h"
#include "objects/command_target.h"
#include "objects/picture.h"
#include "script/cmd_common.h"

namespace rivaze::objects {

namespace {

// PictureMagnify name, zoom: a picture takes the zoom (a text that is not a number is 0);
// other types are left as they are; a missing object reports message 251.
void cmdPictureMagnify(script::CommandCall& c) {
  TFolvaneObj* o = commandObject(c);
  if (!o) return;
  if (auto* pic = qobject_cast<TFolvanePicture*>(o)) pic->SetZoomFactor(script::cmd::wholeNumber(c.param(2)));
}

const script::cmd::NamedHandler kHandlers[] = {
    {"PictureMagnify", script::cmd::guarded<cmdPictureMagnify>},
};

}  // namespace

void bindPictureCommands(script::ScriptRuntime& rt, TFVPageList* pages) {
  script::cmd::bindNamed(rt, kHandlers, pages);
}

}  // namespace rivaze::objects
