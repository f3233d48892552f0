// The 200-object page of the page benchmarks: eight kinds of object in turn on a gradient page
// at 1024 x 768, and a quiet page to change from.
#pragma once

#include <string>

namespace rivaze::bench {

// One object of the mix: eight kinds in turn, two of them transparent (a hollow rectangle
// and an ellipse).
inline std::string object(int i) {
  static const char* const kinds[] = {
      "ObjectType=5\r\nFillColor=12632256\r\n",
      "ObjectType=3\r\nText=Button ^A\r\nFillColor=-2147483633\r\n",
      "ObjectType=5\r\nFillPattern=1\r\nLineColor=255\r\n",
      "ObjectType=9\r\nText=Field\r\nFillColor=16777215\r\n",
      "ObjectType=10\r\nText=One\xb6Two\xb6Three\r\nFillColor=16777215\r\n",
      "ObjectType=6\r\nFillColor=65280\r\n",
      "ObjectType=5\r\nFillPattern=3\r\nFillColor=16711680\r\n",
      "ObjectType=11\r\nText=Choice\xb6Other\r\nFillColor=16777215\r\n",
  };
  const int col = i % 20, row = i / 20;
  return std::string(kinds[i % 8]) + "Name=O" + std::to_string(i) + "\r\nX=" + std::to_string(col * 51) +
         "\r\nY=" + std::to_string(row * 76) + "\r\nW=60\r\nH=40\r\n";
}

// The publication: page 1 the 200 objects, page 2 quiet; the start-up script when one is given.
inline std::string publication(const std::string& startup) {
  std::string t = "Title=Bench\r\nScreenWidth=1024\r\nScreenHeight=768\r\n";
  if (!startup.empty()) t += "StartupAction=" + startup + "\r\n";
  t += "NewPage=Busy\r\nPageStyle=1\r\nPageGradient1=0\r\nPageGradient2=16777215\r\n";
  for (int i = 0; i < 200; ++i) t += object(i);
  t += "NewPage=Quiet\r\nPageColor=8421504\r\n";
  return t;
}

}  // namespace rivaze::bench
