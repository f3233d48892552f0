// The table of settings read and not carried out, and the check of a publication against it.
#include "publication/dropped_settings.h"

namespace rivaze::shell {

namespace {

using S = PublicationSettings;

// One setting: its key as publications write it, how to tell it from the default, and one
// line on why it has no effect here.
struct Dropped {
  const char* key;
  const char* why;
  std::string S::*text = nullptr;
  int S::*number = nullptr;
  bool S::*flag = nullptr;
};

Dropped txt(const char* k, std::string S::*m, const char* why) { return {k, why, m, nullptr, nullptr}; }
Dropped num(const char* k, int S::*m, const char* why) { return {k, why, nullptr, m, nullptr}; }
Dropped yes(const char* k, bool S::*m, const char* why) { return {k, why, nullptr, nullptr, m}; }

constexpr const char* kCursors = "custom cursors are not loaded yet: the desktop's own cursor shows";

// Settings without any effect in this player yet.
const Dropped kDropped[] = {
    txt("HotspotCursor", &S::hotspotCursor, kCursors),
    txt("DragCursor", &S::dragCursor, kCursors),
    txt("BusyCursor", &S::busyCursor, kCursors),
    num("BidiMode", &S::bidiMode, "right-to-left reading order is not applied to pages and dialogs"),
    yes("ShowMarquee", &S::showMarquee, "the marquee is not drawn"),
    yes("NoCtrlAltDel", &S::noCtrlAltDel, "a program cannot lock the system keys of a Linux desktop"),
    yes("NoPrintScrn", &S::noPrintScrn, "a program cannot lock the print-screen key of a Linux desktop"),
    num("CustomCharset", &S::customCharset, "dialog texts are Unicode: a character set changes nothing"),
};

}  // namespace

std::vector<DroppedSetting> droppedSettingReasons(const PublicationSettings& s) {
  static const PublicationSettings defaults;
  std::vector<DroppedSetting> out;
  for (const Dropped& d : kDropped) {
    if (d.text && s.*d.text != defaults.*d.text) out.push_back({std::string(d.key) + "=" + s.*d.text, d.why});
    if (d.number && s.*d.number != defaults.*d.number)
      out.push_back({std::string(d.key) + "=" + std::to_string(s.*d.number), d.why});
    if (d.flag && s.*d.flag != defaults.*d.flag) out.push_back({std::string(d.key) + (s.*d.flag ? "=Yes" : "=No"), d.why});
  }
  return out;
}

std::vector<std::string> droppedSettings(const PublicationSettings& s) {
  std::vector<std::string> out;
  for (DroppedSetting& d : droppedSettingReasons(s)) out.push_back(std::move(d.setting));
  return out;
}

std::vector<DroppedSetting> droppedContainerSettings(const ContainerHeader& h) {
  std::vector<DroppedSetting> out;
  if (h.changeDisplay && !h.isPackage)
    out.push_back({"ChangeDisplay=" + std::to_string(h.displayWidth) + "x" + std::to_string(h.displayHeight) + "x" +
                       std::to_string(h.displayDepth),
                   "the display mode is never switched on this platform; the publication plays in the current one"});
  return out;
}

}  // namespace rivaze::shell
