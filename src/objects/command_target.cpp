// Finding the object of a command, with the runtime's report when it is missing.
#include "objects/command_target.h"

#include "objects/pagelist.h"
#include "script/command.h"
#include "script/messages.h"
#include "script/runtime.h"

namespace rivaze::objects {

TFolvaneObj* commandObject(script::CommandCall& c) {
  TFVPageList* pages = c.context<TFVPageList>();
  TFolvaneObj* o = pages ? pages->findObject(c.param(1)).object : nullptr;
  if (!o) c.rt.setLastError(script::objectNotFoundText(c.param(1)));
  else c.rt.clearLastError();
  return o;
}

}  // namespace rivaze::objects
