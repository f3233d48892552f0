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

// Makes a page the current one through the main window (its actions and effect included).
void showPage(script::ScriptRuntime& rt, TFVPageList* pages, int page) {
  if (pages && page > 0 && page != pages->currentIndex()) rt.host().gotoPage(page);
}

// A frame found by a jump: its custom window comes to the front, or its page is shown.
void showFoundObject(script::ScriptRuntime& rt, TFVPageList* pages, std::string_view name) {
  if (!pages) return;
  FoundObject f = pages->findObject(name);
  if (!f) return;
  if (f.page < 0) {
    if (QWidget* w = f.object->window()) {
      w->raise();
      w->activateWindow();
    }
    return;
  }
  showPage(rt, pages, f.page);
}

// ArticleJumpTo name, bookmark: an article on another page has that page shown first, then
// scrolls to the bookmark; a linked article finds the frame holding it; other types do
// nothing; a missing object reports message 251.
void cmdArticleJumpTo(script::CommandCall& c) {
  TFolvaneObj* o = commandObject(c);
  if (!o) return;
  if (o->ObjType() == otArticle) {
    TFVPageList* pages = c.context<TFVPageList>();
    showPage(c.rt, pages, pages->findObject(c.param(1)).page);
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
  // A linked article's link shows objects of its own pages; nothing once the runtime has gone.
  if (pages)
    pages->showObject = [&rt, alive = rt.lifetime(), pages](std::string_view name) {
      if (!alive.expired()) showFoundObject(rt, pages, name);
    };
  script::cmd::bindNamed(rt, kHandlers, pages);
}

}  // namespace rivaze::objects
