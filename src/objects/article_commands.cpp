// The article command, bound from the objects layer: ArticleJumpTo, and the showing of the
// frame a linked article's jump found.
#include "objects/command_target.h"
#include "objects/pagelist.h"
#include "objects/types.h"
#include "script/cmd_common.h"
#include "script/host.h"
#include "script/runtime.h"

namespace rivaze::objects {

namespace {

// The pages the bound handlers find objects in.
TFVPageList* gPages = nullptr;

// Makes a page the current one through the main window (its actions and effect included).
void showPage(int page) {
  if (gPages && page > 0 && page != gPages->currentIndex()) script::ScriptRuntime::global().host().gotoPage(page);
}

// A frame found by a jump: its custom window comes to the front, or its page is shown.
void showFoundObject(std::string_view name) {
  if (!gPages) return;
  FoundObject f = gPages->findObject(name);
  if (!f) return;
  if (f.page < 0) {
    if (QWidget* w = f.object->window()) {
      w->raise();
      w->activateWindow();
    }
    return;
  }
  showPage(f.page);
}

// ArticleJumpTo name, bookmark: an article on another page has that page shown first, then
// scrolls to the bookmark; a linked article finds the frame holding it; other types do
// nothing; a missing object reports message 251.
void cmdArticleJumpTo(script::CommandCall& c) {
  TFolvaneObj* o = commandObject(gPages, c);
  if (!o) return;
  if (o->ObjType() == otArticle) {
    showPage(gPages->findObject(c.param(1)).page);
    static_cast<TBaseArticle*>(o)->JumpTo(c.param(2));
  } else if (auto* l = qobject_cast<TFolvaneLinkedArticle*>(o)) {
    l->JumpTo(c.param(2));
  }
}

const script::cmd::NamedHandler kHandlers[] = {
    {"ArticleJumpTo", script::cmd::guarded<cmdArticleJumpTo>},
};

}  // namespace

void bindArticleCommands(script::ScriptRuntime& rt, TFVPageList* pages) {
  gPages = pages;
  setShowObjectHandler(showFoundObject);
  script::cmd::bindNamed(rt, kHandlers);
}

}  // namespace rivaze::objects
