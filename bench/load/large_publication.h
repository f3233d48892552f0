// The large publication text the load benchmarks share: pages of objects that each carry a
// two-line click script.
#pragma once

#include <string>

namespace rivaze::bench {

// Builds pages × perPage objects; pages are named from "Page 1", objects "Obj<page>_<index>" with
// a zero-based page.
inline std::string largePublicationText(int pages, int perPage) {
  std::string t = "Title=Benchmark\r\nScreenWidth=1024\r\nScreenHeight=768\r\n";
  t += "StartupAction=SetVar \"[a]\" \"1\"\xb6If \"[a]\" \"=\" \"1\"\xb6SetVar \"[b]\" \"2\"\xb6" "EndIf\r\n";
  for (int p = 0; p < pages; ++p) {
    t += "NewPage=Page " + std::to_string(p + 1) + "\r\nPageColor=16777215\r\nPageStyle=1\r\n";
    t += "PgEnterAction=SetVar \"[page]\" \"" + std::to_string(p) + "\"\r\n";
    for (int o = 0; o < perPage; ++o) {
      // Cycles the type through 3 to 8, so each page mixes six object types: o = 0 gives 3, o = 5
      // gives 8 and o = 6 gives 3 again.
      int type = 3 + o % 6;
      t += "ObjectType=" + std::to_string(type) + "\r\nName=Obj" + std::to_string(p) + "_" +
           std::to_string(o) + "\r\nX=" + std::to_string(o * 10) + "\r\nY=" + std::to_string(o * 7) +
           "\r\nW=120\r\nH=30\r\nLineColor=0\r\nFillColor=12632256\r\nVisible=Yes\r\n"
           "Text=Caption " + std::to_string(o) + "\r\nObjAction=GotoPage \"Page " +
           std::to_string((p + 1) % pages + 1) + "\"\xb6SetVar \"[x]\" \"[x]+1\"\r\n"
           "Hint=Hint text\r\nFont=Arial\r\nFontSize=10\r\n";
    }
  }
  return t;
}

}  // namespace rivaze::bench
