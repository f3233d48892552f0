// The table of settings read and not carried out, and the check of a publication against it.
#include "shell/dropped_settings.h"

namespace rivaze::shell {

namespace {

using S = PublicationSettings;

// One setting: its key as publications write it and how to tell it from the default.
struct Dropped {
  const char* key;
  std::string S::*text = nullptr;
  int S::*number = nullptr;
  bool S::*flag = nullptr;
};

Dropped txt(const char* k, std::string S::*m) { return {k, m, nullptr, nullptr}; }
Dropped num(const char* k, int S::*m) { return {k, nullptr, m, nullptr}; }
Dropped yes(const char* k, bool S::*m) { return {k, nullptr, nullptr, m}; }

// Settings without any effect in this player yet.
const Dropped kDropped[] = {
    txt("HotspotCursor", &S::hotspotCursor), txt("DragCursor", &S::dragCursor),
    txt("BusyCursor", &S::busyCursor),       num("BidiMode", &S::bidiMode),
    yes("ShowMarquee", &S::showMarquee),     yes("NoCtrlAltDel", &S::noCtrlAltDel),
    yes("NoPrintScrn", &S::noPrintScrn),     yes("BypassPrintDlg", &S::bypassPrintDlg),
    txt("AlertBoxImage", &S::alertBoxImage), txt("MsgBoxImage", &S::msgBoxImage),
    txt("ExitBoxImage", &S::exitBoxImage),   txt("CustomFontName", &S::customFontName),
    num("CustomFontSize", &S::customFontSize), num("CustomFontStyle", &S::customFontStyle),
    num("CustomCharset", &S::customCharset), num("LinkColor", &S::linkColor),
};

}  // namespace

std::vector<std::string> droppedSettings(const PublicationSettings& s) {
  static const PublicationSettings defaults;
  std::vector<std::string> out;
  for (const Dropped& d : kDropped) {
    if (d.text && s.*d.text != defaults.*d.text) out.push_back(std::string(d.key) + "=" + s.*d.text);
    if (d.number && s.*d.number != defaults.*d.number)
      out.push_back(std::string(d.key) + "=" + std::to_string(s.*d.number));
    if (d.flag && s.*d.flag != defaults.*d.flag) out.push_back(std::string(d.key) + (s.*d.flag ? "=Yes" : "=No"));
  }
  return out;
}

}  // namespace rivaze::shell
