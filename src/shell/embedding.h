// Programs embedded in page objects (RunInRectangle): the pages' side.
#pragma once

namespace rivaze::objects {
class TFVPageList;
}

namespace rivaze::shell {

// Lets RunInRectangle find objects in these pages and embed programs' windows in them.
void installEmbedding(objects::TFVPageList* pages);

}  // namespace rivaze::shell
