// The table of object keys this player acts on, by type. A key an object reads but that
// changes nothing yet (an event whose script no input runs, a setting no drawing uses) is left
// out of its type's row; a report then names it.
#include "objects/key_effects.h"

#include "objects/browser_engine.h"
#include "objects/flash.h"
#include "publication/record.h"

#include <array>
#include <string>

namespace rivaze::objects {

namespace {

// Key groups shared by several types (space-separated, each with its "=").
constexpr const char* kPlacement =
    "NAME= X= Y= W= H= LINECOLOR= LINEWIDTH= LINESTYLE= FILLCOLOR= FILLPATTERN= FILLMODE= VISIBLE= "
    "ENABLED= TABORDER= ANCHOR=";
// Font keys, added to the rows of the types that draw text.
constexpr const char* kFont = "FONT= FONTSIZE= FONTSTYLE= TEXTCOLOR= FONTCHARSET=";
// The pointer group adds HINT= to the enter and exit scripts; text, media player, container and
// linked article rows use kEnterExit below, so HINT= changes nothing for them.
constexpr const char* kPointer = "HINT= OBJENTERACTION= OBJEXITACTION=";
constexpr const char* kEnterExit = "OBJENTERACTION= OBJEXITACTION=";

// One type: its label, the key groups and own keys it acts on, and its gap as a whole.
struct TypeEffects {
  // Compared against the type codes passed to actsOnKey, typeLabel and typeGap.
  int type;
  const char* label;
  // Up to three key lists per type; an unused slot holds "", which listHolds rejects at once and
  // eachWord skips, so short rows cost nothing.
  std::array<const char*, 3> acts;
  // Shown by typeGap unless the engine it names is present; "" when the type lacks nothing.
  const char* gap;
};

// kPlacement is in no row: actsOnKey adds it for every type found here. A script key counts as
// acted on only where a row lists it, so OBJACTION= is acted on for a push button but not for a
// line.
const TypeEffects kTypes[] = {
    {otArticle, "article", {kPointer, kFont, "FILENAME= ALLOWCOPY= OVERRIDEFONT= WORDWRAP= SCROLLBAR="}, ""},
    {otPushButton, "push button", {kPointer, kFont, "TEXT= ALIGN= BEVELWIDTH= DEPRESSEFFECT= XPTHEME= KEY= OBJACTION= "
                                                   "OBJRACTION= IMAGESTYLE= LIBIMAGE= UPIMAGE= DOWNIMAGE= OVERIMAGE= "
                                                   "UPTRANSCOLOR= DOWNTRANSCOLOR= OVERTRANSCOLOR= OVERLAYTEXT="}, ""},
    {otPicture, "picture", {kPointer, "FILENAME= PICTSTYLE= PICTTRANSCOLOR= CENTERED= RESAMPLE= OPACITYEX= "
                                      "SCROLLBAR= PICTMOUSEPAN= PICTZOOMFACTOR=", "OBJACTION= OBJRACTION="}, ""},
    {otRect, "rectangle", {"", "", ""}, ""},
    {otCircle, "ellipse", {"", "", ""}, ""},
    {otLine, "line", {"X1= Y1= X2= Y2= ENDCAPS=", "", ""}, ""},
    {otText, "text", {kEnterExit, kFont, "TEXT= WORDWRAP= DRAGMODE= DROPTARGET= DROPACTION="}, ""},
    {otEditField, "edit field", {kPointer, kFont, "TEXT= VARNAME= KEY= OBJACTION= EDITLEN= EDITMASK= EDITCASE= EDITPASSWORD= "
                                                "EDITNUMBER= EDITMULTILINE= WORDWRAP= SCROLLBAR="}, ""},
    {otListBox, "list box", {kPointer, kFont, "TEXT= SORTED= VARNAME= VARTYPE= MULTISELECT= KEY= OBJACTION= DBLCLICK="}, ""},
    {otComboBox, "combo box", {kPointer, kFont, "TEXT= SORTED= VARNAME= VARTYPE= KEY= OBJACTION="}, ""},
    {otCheckBox, "check box", {kPointer, kFont, "TEXT= ALIGN= INITSTATE= XPTHEME= AUTOSIZE= VARNAME= KEY= OBJACTION="}, ""},
    {otRadioButton, "radio button", {kPointer, kFont, "TEXT= ALIGN= INITSTATE= XPTHEME= AUTOSIZE= VARNAME= KEY= OBJACTION="}, ""},
    {otWebBrowser, "web browser", {kPointer, kFont, "FILENAME= VARNAME= TITLEVARNAME= URLVARNAME= CONTEXTMENU= SCROLLBAR= "
                                                  "SILENTMODE= TRAPPOPUPS= SHOWTOOLBAR= SHOWSTATUSBAR= ENHSECURITY= "
                                                  "OBJACTION= NAVCOMPACTION="},
     "no web engine: the area stays empty"},
    {otTimer, "timer", {"INTERVAL= AUTOSTART= AUTOSTOP= RUNONCE= VARNAME= OBJACTION=", "", ""}, ""},
    {otTrackBar, "track bar", {kPointer, "ALIGN= MIN= MAX= INITSTATE= THUMBSIZE= TRACKSIZE= VARNAME= THUMBIMAGE= TRACKIMAGE= "
                               "THUMBTRANSCOLOR= TRACKTRANSCOLOR=",
                               "OBJACTION= CHANGINGACTION="}, ""},
    {otRoundRect, "rounded rectangle", {"", "", ""}, ""},
    {otMediaPlayer, "media player", {kEnterExit, "SHOWCONTROLS= OBJACTION= FILENAME= VARNAME= PICTSTYLE= LOOPPLAYBACK=",
                                     "OBJDONEACTION= OBJCANCELACTION= OBJPLAYACTION="},
     ""},
    {otAnimator, "animated picture", {kPointer, "FILENAME= AUTOSIZE= OBJACTION=", "AUTOSTART= AUTOREWIND= LOOPTIMES= OBJDONEACTION="}, ""},
    {otGroup, "group", {"", "", ""}, ""},
    {otContainer, "container", {kEnterExit, "", ""}, ""},
    {otFlash, "Flash movie", {kPointer, "FILENAME= IMAGESTYLE= USEBKNDCOLOR= CONTEXTMENU= ENHSECURITY= AUTOSTART= "
                                        "AUTOREWIND= LOOPPLAYBACK= USEINTERNALLOOP=",
                              "NAVCOMPACTION= OBJDONEACTION= OBJCANCELACTION="},
     "no Flash player: the movie is not shown"},
    {otPolygon, "polygon", {kPointer, "POINTS= FILENAME= PICTSTYLE= PICTTRANSCOLOR= OPACITYEX=", "OBJACTION= OBJRACTION= DRAGMODE= DROPTARGET= DROPACTION="}, ""},
    {otLinkedArticle, "linked article", {kEnterExit, kFont, "FILENAME= ALLOWCOPY= OVERRIDEFONT= TEXT="}, ""},
};

// Keys whose values are event scripts.
constexpr const char* kScriptKeys =
    "OBJACTION= OBJENTERACTION= OBJEXITACTION= OBJRACTION= DROPACTION= DBLCLICK= OBJDONEACTION= "
    "OBJCANCELACTION= OBJPLAYACTION= NAVCOMPACTION= CHANGINGACTION=";

// Whether the space-separated list holds key as one of its words.
bool listHolds(std::string_view list, std::string_view key) {
  // Compares whole words only, so "X=" does not match inside "X1="; for "A= B=" and key "B=", the
  // first pass fails on "A=", drops "A= " and the second pass matches.
  while (!list.empty()) {
    std::size_t blank = list.find(' ');
    // With no blank left, substr(0, npos) yields the rest of the list as the last word.
    if (list.substr(0, blank) == key) return true;
    if (blank == std::string_view::npos) break;
    list.remove_prefix(blank + 1);
  }
  return false;
}

// Calls fn for each word of a space-separated list.
void eachWord(std::string_view list, const std::function<void(std::string_view)>& fn) {
  while (!list.empty()) {
    std::size_t blank = list.find(' ');
    // A leading or doubled blank would give an empty word here; it is skipped rather than passed
    // to fn.
    if (blank != 0) fn(list.substr(0, blank));
    if (blank == std::string_view::npos) break;
    list.remove_prefix(blank + 1);
  }
}

// The row of a type, or nullptr.
const TypeEffects* row(int type) {
  // Linear scan of the table; the first row with the code wins.
  for (const TypeEffects& t : kTypes)
    if (t.type == type) return &t;
  return nullptr;
}

}  // namespace

// A type with no row acts on no key at all, placement keys included.
bool actsOnKey(int type, std::string_view key) {
  const TypeEffects* t = row(type);
  if (!t) return false;
  // Placement keys are checked first because every listed type shares them.
  if (listHolds(kPlacement, key)) return true;
  for (const char* group : t->acts)
    if (listHolds(group, key)) return true;
  return false;
}

// Words come in table order and are not deduplicated: OBJACTION= reaches fn once from kScriptKeys
// and again from each row that lists it, so callers that count keys must tolerate repeats.
void forEachDeclaredKey(const std::function<void(std::string_view)>& fn) {
  eachWord(kPlacement, fn);
  eachWord(kScriptKeys, fn);
  for (const TypeEffects& t : kTypes)
    for (const char* group : t.acts) eachWord(group, fn);
}

// Only the event-script list is consulted; the type does not matter here.
bool isScriptKey(std::string_view key) { return listHolds(kScriptKeys, key); }

std::string_view typeLabel(int type) {
  if (const TypeEffects* t = row(type)) return t->label;
  // Unlisted types need built text, kept in a per-thread string so the returned view outlives the
  // call; it stays valid only until the next call for an unlisted type on the same thread (type 99
  // gives "object type 99").
  static thread_local std::string other;
  other = "object type " + std::to_string(type);
  return other;
}

// Types without a row report no gap.
std::string_view typeGap(int type) {
  const TypeEffects* t = row(type);
  // Browsers and movies work once a web engine is installed.
  if (type == otWebBrowser && browserEngine()) return "";
  if (type == otFlash && flashPlayerAvailable()) return "";
  return t ? t->gap : "";
}

}  // namespace rivaze::objects
