// PrintPage: pages of the publication printed one job each, as pictures of how they show.
#pragma once

#include <QImage>

namespace rivaze::objects {
class TFVPageList;
}
namespace rivaze::script {
class ScriptRuntime;
}

namespace rivaze::shell {

// A picture of the publication area of a page as it shows on screen (background, master page
// when the page shows it, visible objects). The shown page is left untouched: another page is
// rendered from its own surface and the master page handed back afterwards.
QImage renderPageForPrint(objects::TFVPageList& pages, int index);

// Binds PrintPage into a runtime for these pages.
void bindPrintPageCommand(script::ScriptRuntime& rt, objects::TFVPageList* pages);

}  // namespace rivaze::shell
