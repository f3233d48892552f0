// The generic object commands: visibility, enabling, place and size, stacking, focus,
// refresh, handles, facts, fill, line, font, caption and file, for every object type.
#include "objects/object_commands.h"

#include "objects/browser_engine.h"

#include "objects/background.h"
#include "objects/buttons.h"
#include "objects/edits.h"
#include "objects/lists.h"
#include "objects/pagelist.h"
#include "objects/picture.h"
#include "objects/shapes.h"
#include "objects/transition.h"
#include "objects/flash.h"
#include "objects/types.h"
#include "platform/codepage.h"
#include "platform/handles.h"
#include "script/cmd_common.h"
#include "script/variables.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cctype>

namespace rivaze::objects {

namespace {

using V = std::string_view;

constexpr int kSystemColour = -16777216;

struct NamedColour {
  V name;  // without "cl"
  int value;
};

// The standard colour names with their values (system colours as -16777216 + index).
constexpr NamedColour kColours[] = {
    {"Black", 0}, {"Maroon", 128}, {"Green", 32768}, {"Olive", 32896}, {"Navy", 8388608},
    {"Purple", 8388736}, {"Teal", 8421376}, {"Gray", 8421504}, {"Silver", 12632256}, {"Red", 255},
    {"Lime", 65280}, {"Yellow", 65535}, {"Blue", 16711680}, {"Fuchsia", 16711935}, {"Aqua", 16776960},
    {"White", 16777215}, {"MoneyGreen", 12639424}, {"SkyBlue", 15780518}, {"Cream", 15793151},
    {"MedGray", 10789024}, {"None", 536870911}, {"Default", 536870912},
    {"ScrollBar", kSystemColour + 0}, {"Background", kSystemColour + 1},
    {"ActiveCaption", kSystemColour + 2}, {"InactiveCaption", kSystemColour + 3}, {"Menu", kSystemColour + 4},
    {"Window", kSystemColour + 5}, {"WindowFrame", kSystemColour + 6}, {"MenuText", kSystemColour + 7},
    {"WindowText", kSystemColour + 8}, {"CaptionText", kSystemColour + 9}, {"ActiveBorder", kSystemColour + 10},
    {"InactiveBorder", kSystemColour + 11}, {"AppWorkSpace", kSystemColour + 12},
    {"Highlight", kSystemColour + 13}, {"HighlightText", kSystemColour + 14}, {"BtnFace", kSystemColour + 15},
    {"BtnShadow", kSystemColour + 16}, {"GrayText", kSystemColour + 17}, {"BtnText", kSystemColour + 18},
    {"InactiveCaptionText", kSystemColour + 19}, {"BtnHighlight", kSystemColour + 20},
    {"3DDkShadow", kSystemColour + 21}, {"3DLight", kSystemColour + 22}, {"InfoText", kSystemColour + 23},
    {"InfoBk", kSystemColour + 24}, {"HotLight", kSystemColour + 26},
    {"GradientActiveCaption", kSystemColour + 27}, {"GradientInactiveCaption", kSystemColour + 28},
    {"MenuHighlight", kSystemColour + 29}, {"MenuBar", kSystemColour + 30},
};

struct NamedCharset {
  V name;
  int value;
};

// The character-set names of the platform's font interface.
constexpr NamedCharset kCharsets[] = {
    {"ANSI_CHARSET", 0}, {"DEFAULT_CHARSET", 1}, {"SYMBOL_CHARSET", 2}, {"MAC_CHARSET", 77},
    {"SHIFTJIS_CHARSET", 128}, {"HANGEUL_CHARSET", 129}, {"JOHAB_CHARSET", 130}, {"GB2312_CHARSET", 134},
    {"CHINESEBIG5_CHARSET", 136}, {"GREEK_CHARSET", 161}, {"TURKISH_CHARSET", 162},
    {"VIETNAMESE_CHARSET", 163}, {"HEBREW_CHARSET", 177}, {"ARABIC_CHARSET", 178}, {"BALTIC_CHARSET", 186},
    {"RUSSIAN_CHARSET", 204}, {"THAI_CHARSET", 222}, {"EASTEUROPE_CHARSET", 238}, {"OEM_CHARSET", 255},
};

struct StyleWord {
  V word;
  int bit;
};

constexpr StyleWord kStyleWords[] = {{"BOLD", 1}, {"ITALIC", 2}, {"UNDERLINE", 4}, {"STRIKEOUT", 8}};

V trimmed(V t) {
  while (!t.empty() && static_cast<unsigned char>(t.front()) <= 32) t.remove_prefix(1);
  while (!t.empty() && static_cast<unsigned char>(t.back()) <= 32) t.remove_suffix(1);
  return t;
}

// A whole number of a parameter (0 when it is not one), kept within the coordinate range.
int coordinate(V text, int low) {
  return static_cast<int>(std::clamp<long long>(script::cmd::wholeNumber(text), low, kMaxCoordinate));
}

std::string boolText(bool on) { return on ? "True" : "False"; }

bool isCaptionButton(const TFolvaneObj& o) {
  return o.ObjType() == otPushButton || o.ObjType() == otCheckBox || o.ObjType() == otRadioButton;
}

// ---- facts ----

// The rectangle spanned by a line's end points (parent coordinates).
QRect lineSpan(const TFolvaneLine& l) {
  if (!l.placed()) return l.geometry();
  const QPoint a = l.startPoint(), b = l.endPoint();
  return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())), QSize(std::abs(a.x() - b.x()), std::abs(a.y() - b.y())));
}

std::string fileNameOf(TFolvaneObj& o) {
  if (auto* p = qobject_cast<TFolvanePicture*>(&o)) return p->ImageFile;
  if (auto* p = qobject_cast<TFolvanePolygon*>(&o)) return p->ImageFile;
  if (auto* a = qobject_cast<TFolvaneAnimator*>(&o)) return a->ImageFile;
  if (auto* a = qobject_cast<TBaseArticle*>(&o)) return a->TextFile;
  if (auto* m = qobject_cast<TFolvaneMediaPlayer*>(&o)) return m->FileName;
  if (auto* f = qobject_cast<TFolvaneFlash*>(&o)) return f->FileName;
  if (auto* w = qobject_cast<TFolvaneWebBrowser*>(&o)) return browserEngine() ? browserEngine()->currentUrl(*w) : w->DefaultURL;
  if (auto* b = qobject_cast<TFolvanePushBtn*>(&o)) {
    if (b->ImageStyle == 1) return b->LibImage;
    if (b->ImageStyle == 2) return b->UpImage;
  }
  return {};
}

std::string captionOf(TFolvaneObj& o) {
  if (auto* e = qobject_cast<TFolvaneEditField*>(&o)) return e->text();
  if (auto* l = qobject_cast<TFolvaneListBox*>(&o)) return platform::toCodePage(l->itemTexts().join(QLatin1Char('|')));
  if (isCaptionButton(o) || o.ObjType() == otText) return o.Txt();
  return {};
}

std::string selectedTextOf(TFolvaneObj& o) {
  if (auto* e = qobject_cast<TFolvaneEditField*>(&o)) return e->selectedText();
  if (auto* a = qobject_cast<TBaseArticle*>(&o)) return a->selectedText();
  return {};
}

using InfoFn = std::string (*)(TFolvaneObj&);

struct InfoProperty {
  V name;
  InfoFn read;
};

// The properties of GetObjectInfo with how each is read.
const InfoProperty kInfo[] = {
    {"Visible", [](TFolvaneObj& o) { return boolText(!o.isHidden()); }},
    {"Enabled", [](TFolvaneObj& o) { return boolText(o.EnabledState()); }},
    {"Left", [](TFolvaneObj& o) {
       auto* l = qobject_cast<TFolvaneLine*>(&o);
       return std::to_string(l ? lineSpan(*l).left() : o.x());
     }},
    {"Top", [](TFolvaneObj& o) {
       auto* l = qobject_cast<TFolvaneLine*>(&o);
       return std::to_string(l ? lineSpan(*l).top() : o.y());
     }},
    {"Width", [](TFolvaneObj& o) {
       auto* l = qobject_cast<TFolvaneLine*>(&o);
       return std::to_string(l ? lineSpan(*l).width() : o.width());
     }},
    {"Height", [](TFolvaneObj& o) {
       auto* l = qobject_cast<TFolvaneLine*>(&o);
       return std::to_string(l ? lineSpan(*l).height() : o.height());
     }},
    {"AbsLeft", [](TFolvaneObj& o) {
       auto* l = qobject_cast<TFolvaneLine*>(&o);
       return std::to_string(o.offset().x() + (l ? lineSpan(*l).left() : o.x()));
     }},
    {"AbsTop", [](TFolvaneObj& o) {
       auto* l = qobject_cast<TFolvaneLine*>(&o);
       return std::to_string(o.offset().y() + (l ? lineSpan(*l).top() : o.y()));
     }},
    {"FileName", fileNameOf},
    {"SelectedText", selectedTextOf},
    {"CursorPosition", [](TFolvaneObj& o) {
       auto* e = qobject_cast<TFolvaneEditField*>(&o);
       return e ? std::to_string(e->caretPosition()) : std::string();
     }},
    {"ImageWidth", [](TFolvaneObj& o) {
       auto* p = qobject_cast<TFolvanePicture*>(&o);
       return p ? std::to_string(p->ImageWidth()) : std::string();
     }},
    {"ImageHeight", [](TFolvaneObj& o) {
       auto* p = qobject_cast<TFolvanePicture*>(&o);
       return p ? std::to_string(p->ImageHeight()) : std::string();
     }},
    // A media player with an open file: its length (ms); a Flash object with an open movie:
    // its frames; anything else "0".
    {"MediaLength", [](TFolvaneObj& o) {
       if (auto* f = qobject_cast<TFolvaneFlash*>(&o)) return std::to_string(f->FrameCount());
       auto* m = qobject_cast<TFolvaneMediaPlayer*>(&o);
       return std::to_string(m && m->isOpen() ? m->mediaLength() : 0);
     }},
    {"Caption", captionOf},
};

}  // namespace

// ---- readings ----

std::optional<int> colourFromText(V text) {
  text = trimmed(text);
  if (text.empty()) return std::nullopt;
  const unsigned char first = static_cast<unsigned char>(text.front());
  if (std::isalpha(first)) {
    for (const NamedColour& c : kColours)
      if (platform::equalsNoCase(c.name, text)) return c.value;
    return std::nullopt;
  }
  int parts[3] = {0, 0, 0};
  for (int i = 0; i < 3 && !text.empty(); ++i) {
    const std::size_t comma = text.find(',');
    const V part = trimmed(text.substr(0, comma));
    const std::optional<long long> v = script::parseInteger(part);
    if (!v) return std::nullopt;
    parts[i] = static_cast<int>(*v & 0xFF);  // each component is taken as a byte
    text = comma == V::npos ? V() : text.substr(comma + 1);
  }
  return parts[0] | (parts[1] << 8) | (parts[2] << 16);
}

int fontStyleFromText(V text) {
  int bits = 0;
  for (const StyleWord& w : kStyleWords)
    if (script::cmd::hasOption(text, w.word)) bits |= w.bit;
  return bits;
}

int charsetFromText(V text) {
  text = trimmed(text);
  for (const NamedCharset& c : kCharsets)
    if (platform::equalsNoCase(c.name, text)) return c.value;
  const std::optional<long long> v = script::parseInteger(text);
  return v && *v >= 0 && *v <= 255 ? static_cast<int>(*v) : 1;
}

std::optional<std::string> objectInfo(TFolvaneObj& o, V property) {
  for (const InfoProperty& p : kInfo)
    if (platform::equalsNoCase(p.name, property)) return p.read(o);
  return std::nullopt;
}

QRect objectPageRect(const TFolvaneObj& o) { return QRect(o.pagePosition(), o.size()); }

std::string objectHandleText(TFolvaneObj& o) {
  QWidget* w = &o;
  if (auto* e = qobject_cast<TFolvaneEditField*>(&o)) w = e->inner();
  else if (auto* l = qobject_cast<TFolvaneListBox*>(&o)) w = l->inner();
  else if (auto* a = qobject_cast<TBaseArticle*>(&o)) w = a->document() ? &o : nullptr;
  else if (auto* m = qobject_cast<TFolvaneMediaPlayer*>(&o)) w = m->videoBox();  // "0" without a device
  else if (auto* fl = qobject_cast<TFolvaneFlash*>(&o)) w = fl->playerWidget();  // "0" without a player
  else if (auto* b = qobject_cast<TFolvaneWebBrowser*>(&o))
    w = browserEngine() ? browserEngine()->view(*b) : nullptr;  // "0" until the page is shown
  else if (o.ObjType() == otTimer)
    w = nullptr;  // timers have no window
  return std::to_string(platform::handleOf(w));
}

namespace {

// ---- look-up and re-composition ----

// An object a command found, with the pages it was looked up in (the command's context).
struct Target : FoundObject {
  TFVPageList* pages = nullptr;
};

// The object named by parameter 1; a missing one reports message 251 with its name.
Target target(script::CommandCall& c) {
  TFVPageList* pages = c.context<TFVPageList>();
  Target f{pages ? pages->findObject(c.param(1)) : FoundObject{}, pages};
  if (!f) {
    c.rt.setLastError(script::objectNotFoundText(c.param(1)));
    return f;
  }
  c.rt.clearLastError();
  return f;
}

// Whether the object is on screen now: in a custom window, on the current page, or on the
// master page while the current page shows it.
bool shownNow(const Target& f) {
  if (f.page < 0) return true;
  TFVPageList* pages = f.pages;
  if (!pages) return false;
  const int current = pages->currentIndex();
  if (f.page == current) return pages->hasSurface(current) && f.object->page() && f.object->page()->isVisible();
  if (f.page != 0 || !pages->hasSurface(current)) return false;
  TFolvaneBackground* s = pages->surface(current);
  return s && s->showsMaster() && s->isVisible();
}

// Animations stop painting while a command re-composes the page, and go on afterwards
// (also when the change throws).
struct AnimationPause {
  explicit AnimationPause(TFVPageList* pages) : pages_(pages) {
    if (pages_) pages_->broadcastSuspend(true);
  }
  ~AnimationPause() {
    if (pages_) pages_->broadcastSuspend(false);
  }
  AnimationPause(const AnimationPause&) = delete;
  AnimationPause& operator=(const AnimationPause&) = delete;

 private:
  TFVPageList* pages_;
};

// The look of a rectangle of the surface with everything on it (null when it cannot be made).
QImage renderArea(QWidget* surface, const QRect& area) {
  QImage img(area.size(), QImage::Format_ARGB32_Premultiplied);
  if (img.isNull()) return img;
  img.fill(Qt::transparent);
  QPainter p(&img);
  surface->render(&p, QPoint(), QRegion(area), QWidget::DrawChildren | QWidget::DrawWindowBackground);
  return img;
}

// After a change of the object: the page rectangle (clipped to its surface) is painted in
// one pass, objects meeting it redraw their part and the object hears of its new layout.
void recompose(const Target& f, QRect pageRect) {
  QWidget* surface = f.object->page();
  if (!surface) return;
  pageRect &= surface->rect();
  if (!pageRect.isEmpty()) {
    surface->update(pageRect);
    Notice refresh{FVM_REFRESH, {}, {}, 1, pageRect};
    if (f.page < 0) static_cast<TFolvaneBackground*>(surface)->broadcast(refresh, false);
    else f.pages->refreshArea(pageRect);
  }
  f.object->receive(Notice{FVM_LAYOUTCHANGED});
}

// The redraw after a SetObject command: through the show path without effect.
void redrawAfterChange(const Target& f) {
  if (f.object->isHidden() || !shownNow(f)) return;
  AnimationPause pause(f.pages);
  recompose(f, objectPageRect(*f.object));
}

// ---- commands ----

// ShowObject / HideObject name, effect, speed.
void showOrHide(script::CommandCall& c, bool show) {
  Target f = target(c);
  if (!f || f.object->ObjType() == otTimer) return;
  TFolvaneObj* o = f.object;
  QWidget* surface = o->page();
  if (!surface || !shownNow(f)) {
    o->SetVisibleState(show);
    return;
  }
  AnimationPause pause(f.pages);
  const QRect area = objectPageRect(*o) & surface->rect();
  const QByteArray effect = QByteArray::fromStdString(std::string(trimmed(c.param(2))));
  const QImage before = effect.isEmpty() || area.isEmpty() ? QImage() : renderArea(surface, area);
  o->SetVisibleState(show);
  if (!effect.isEmpty() && !area.isEmpty()) {
    playObjectTransition(surface, area, before, renderArea(surface, area), effect,
                         QByteArray::fromStdString(c.param(3)));
  }
  recompose(f, area);
}

void cmdShowObject(script::CommandCall& c) { showOrHide(c, true); }
void cmdHideObject(script::CommandCall& c) { showOrHide(c, false); }

void enable(script::CommandCall& c, bool on) {
  Target f = target(c);
  if (!f) return;
  f.object->SetEnabledState(on);
  f.object->update();
}

void cmdEnableObject(script::CommandCall& c) { enable(c, true); }
void cmdDisableObject(script::CommandCall& c) { enable(c, false); }

// MoveObject name, x, y: objects lying directly on a page take the publication area's offset
// (those in groups and containers are placed within their holder, as they were read); a line's
// window starts at (x - width, y - width) and its end points move with it.
void cmdMoveObject(script::CommandCall& c) {
  Target f = target(c);
  if (!f || f.object->ObjType() == otTimer) return;
  TFolvaneObj* o = f.object;
  QPoint to(coordinate(c.param(2), -kMaxCoordinate), coordinate(c.param(3), -kMaxCoordinate));
  if (f.page >= 0 && f.pages && qobject_cast<TFolvaneBackground*>(o->parentWidget())) to += f.pages->areaOrigin();
  AnimationPause pause(f.pages);
  const QRect before = objectPageRect(*o);
  if (auto* line = qobject_cast<TFolvaneLine*>(o)) {
    const QPoint shift = to - QPoint(line->LineWidth(), line->LineWidth()) - line->pos();
    line->setPoints(line->startPoint() + shift, line->endPoint() + shift);
  } else {
    o->move(to);
  }
  if (shownNow(f)) recompose(f, before | objectPageRect(*o));
}

// SizeObject name, width, height: the object keeps its place; a line's ends go to the
// corners of the new box inside its border.
void cmdSizeObject(script::CommandCall& c) {
  Target f = target(c);
  if (!f || f.object->ObjType() == otTimer) return;
  TFolvaneObj* o = f.object;
  const QSize size(coordinate(c.param(2), 0), coordinate(c.param(3), 0));
  AnimationPause pause(f.pages);
  const QRect before = objectPageRect(*o);
  if (auto* line = qobject_cast<TFolvaneLine*>(o))
    line->fitToBox(QRect(line->pos() + QPoint(line->LineWidth(), line->LineWidth()), size));
  else
    o->resize(size);
  if (shownNow(f)) recompose(f, before | objectPageRect(*o));
}

// ObjectToFront: top of the siblings and last in the owner's order (one and the same list).
void cmdObjectToFront(script::CommandCall& c) {
  Target f = target(c);
  if (!f) return;
  f.object->raise();
  f.object->update();
}

// ObjectToBack: bottom of the siblings; the master page's surface goes back under all.
void cmdObjectToBack(script::CommandCall& c) {
  Target f = target(c);
  if (!f) return;
  f.object->lower();
  if (auto* s = qobject_cast<TFolvaneBackground*>(f.object->parentWidget()); s && s->showsMaster())
    s->MasterPage()->lower();
  f.object->update();
}

bool tabStop(const QWidget* w) { return (w->focusPolicy() & Qt::TabFocus) != 0; }

// The control that takes the focus for an object (null: none).
QWidget* focusTarget(TFolvaneObj& o) {
  const bool visible = o.isVisible();
  switch (o.ObjType()) {
    case otEditField: return visible ? static_cast<TFolvaneEditField&>(o).inner() : nullptr;
    case otListBox: case otComboBox: return visible ? static_cast<TFolvaneListBox&>(o).inner() : nullptr;
    case otArticle: return visible ? &o : nullptr;
    case otPicture: {
      QWidget* box = static_cast<TFolvanePicture&>(o).ScrollBox();
      return visible && box && tabStop(box) ? box : nullptr;
    }
    case otMediaPlayer: {
      // The player's own control: its video area while a device is open.
      QWidget* box = static_cast<TFolvaneMediaPlayer&>(o).videoBox();
      return visible && box ? box : nullptr;
    }
    case otFlash: {
      // The movie's player while the page is shown.
      QWidget* player = static_cast<TFolvaneFlash&>(o).playerWidget();
      return visible && player ? player : nullptr;
    }
    case otWebBrowser:  // the browser's document
      return visible && browserEngine() ? browserEngine()->view(static_cast<TFolvaneWebBrowser&>(o)) : nullptr;
    case otTimer: case otTrackBar: case otAnimator: case otPolygon: case otText: case otLinkedArticle:
    case otRect:
      return nullptr;  // rectangles focus hosted windows: none yet
    default: return visible && tabStop(&o) ? &o : nullptr;
  }
}

// FocusObject: the window holding the object becomes active, then the object's control takes
// the focus.
void cmdFocusObject(script::CommandCall& c) {
  Target f = target(c);
  if (!f) return;
  if (QWidget* win = f.object->window()) win->activateWindow();
  QWidget* w = focusTarget(*f.object);
  if (!w) return;
  if (auto* field = qobject_cast<TFolvaneEditField*>(f.object)) field->takeFocus();
  else w->setFocus(Qt::OtherFocusReason);
}

// The whole window drawn again: Qt leaves opaque children out of a parent's update, so every
// widget in it is asked.
void repaintWindow(QWidget* win) {
  win->update();
  for (QWidget* w : win->findChildren<QWidget*>())
    if (w->isVisible()) w->update();
}

// RefreshObject: fields and rectangles repaint, content objects reload, timers and track bars
// do nothing, the rest repaints the whole main window.
void cmdRefreshObject(script::CommandCall& c) {
  Target f = target(c);
  if (!f) return;
  TFolvaneObj* o = f.object;
  if (auto* p = qobject_cast<TFolvanePicture*>(o)) p->reload();
  else if (auto* g = qobject_cast<TFolvanePolygon*>(o)) g->reload();
  else if (auto* t = qobject_cast<TFolvaneText*>(o)) t->render();
  else if (auto* a = qobject_cast<TBaseArticle*>(o)) a->LoadText(true);  // back to the top
  else if (auto* an = qobject_cast<TFolvaneAnimator*>(o)) an->load();            // loaded again
  else if (auto* m = qobject_cast<TFolvaneMediaPlayer*>(o); m && m->videoBox()) m->openFile();  // opened again
  else if (auto* fl = qobject_cast<TFolvaneFlash*>(o); fl && fl->player()) fl->refresh();  // player made again
  else if (auto* w = qobject_cast<TFolvaneWebBrowser*>(o); w && browserEngine()) browserEngine()->reload(*w);
  switch (o->ObjType()) {
    case otTimer: case otTrackBar: return;
    case otListBox: case otComboBox: case otEditField: case otRect: case otPicture: case otPolygon: case otText:
    case otArticle: case otLinkedArticle: case otAnimator: case otMediaPlayer: case otFlash: case otWebBrowser:
      o->update();
      return;
    default:
      if (QWidget* win = o->window()) repaintWindow(win);
  }
}

// GetObjectHandle name, variable: the handle of the control that stands for the object.
void cmdGetObjectHandle(script::CommandCall& c) {
  Target f = target(c);
  if (!f) return;
  c.rt.vars().set(c.param(2), objectHandleText(*f.object));
}

// The place of the window that shows a lifted container, relative to the main window's client
// area (nullopt: the object is no window's content).
std::optional<QPoint> windowPlace(const Target& f) {
  if (f.page >= 0 || !f.pages || !f.pages->host()) return std::nullopt;
  auto* background = qobject_cast<TFolvaneBackground*>(f.object->parentWidget());
  QWidget* form = background ? background->parentWidget() : nullptr;
  QWidget* main = f.pages->host()->window();
  if (!form || form == main) return std::nullopt;
  const QPoint outer = form->isWindow() ? form->frameGeometry().topLeft() : form->mapToGlobal(QPoint());
  return outer - main->mapToGlobal(QPoint());
}

// GetObjectInfo name, property, variable; an unknown property reports message 252.
void cmdGetObjectInfo(script::CommandCall& c) {
  Target f = target(c);
  if (!f) return;
  std::optional<std::string> value = objectInfo(*f.object, c.param(2));
  const bool left = platform::equalsNoCase(c.param(2), "Left"), top = platform::equalsNoCase(c.param(2), "Top");
  if (left || top)
    if (std::optional<QPoint> at = windowPlace(f)) value = std::to_string(left ? at->x() : at->y());
  if (!value) {
    c.rt.setLastError(c.param(2) + "||" + script::message(252));
    return;
  }
  c.rt.vars().set(c.param(3), *value);
}

// SetObjectFill name, colour, pattern, transparent.
void cmdSetObjectFill(script::CommandCall& c) {
  Target f = target(c);
  if (!f) return;
  TFolvaneObj* o = f.object;
  if (std::optional<int> colour = colourFromText(c.param(2))) o->SetFillColor(*colour);
  const V pattern = trimmed(c.param(3));
  std::optional<long long> p = platform::equalsNoCase(pattern, "Solid")    ? 0
                               : platform::equalsNoCase(pattern, "Hollow") ? 1
                                                                           : script::parseInteger(pattern);
  if (p && *p >= 0 && *p <= 48) o->SetFillPattern(static_cast<int>(*p));
  if (script::isTrueWord(c.param(4))) o->SetTransparent(true);
  else if (script::isFalseWord(c.param(4))) o->SetTransparent(false);
  redrawAfterChange(f);
}

// SetObjectLine name, colour, width, style: dash and dot styles draw one pixel wide.
void cmdSetObjectLine(script::CommandCall& c) {
  Target f = target(c);
  if (!f) return;
  TFolvaneObj* o = f.object;
  if (std::optional<int> colour = colourFromText(c.param(2))) o->SetLineColor(*colour);
  const long long width = script::cmd::wholeNumber(c.param(3));
  if (width >= 0 && width <= 100) o->SetLineWidth(static_cast<int>(width));
  const std::optional<long long> style = script::parseInteger(trimmed(c.param(4)));
  if (style && *style >= 0 && *style <= 6) {
    o->SetLineStyle(static_cast<int>(*style));
    if (*style >= 1 && *style <= 4) o->SetLineWidth(1);
  }
  redrawAfterChange(f);
}

// SetObjectFont name, colour, font name, size, style [, character set].
void cmdSetObjectFont(script::CommandCall& c) {
  Target f = target(c);
  if (!f) return;
  TFolvaneObj* o = f.object;
  if (std::optional<int> colour = colourFromText(c.param(2))) o->SetFontColor(*colour);
  const V name = trimmed(c.param(3)), style = c.param(5);
  const std::string& charset = c.param(6);
  const long long size = script::cmd::wholeNumber(c.param(4));
  if (!name.empty() || !trimmed(style).empty() || !trimmed(charset).empty() || size >= 1) {
    QFont font = o->objectFont();
    if (!name.empty()) font.setFamily(platform::fromCodePage(name));
    if (size >= 1) font.setPointSize(static_cast<int>(std::min<long long>(size, 1000)));
    const int bits = fontStyleFromText(style);
    font.setBold(bits & 1);
    font.setItalic(bits & 2);
    font.setUnderline(bits & 4);
    font.setStrikeOut(bits & 8);
    if (!trimmed(charset).empty()) o->SetFontCharset(charsetFromText(charset));
    o->SetObjectFont(font);
    if (auto* l = qobject_cast<TFolvaneLinkedArticle*>(o)) {
      l->overrideChainFont();
      return;
    }
    if (auto* a = qobject_cast<TBaseArticle*>(o)) {
      a->OverrideFont = true;
      a->LoadText(false);
      return;
    }
  }
  redrawAfterChange(f);
}

// SetObjectCaption name, text: fields, text objects, lists and captioned buttons.
void cmdSetObjectCaption(script::CommandCall& c) {
  Target f = target(c);
  if (!f) return;
  TFolvaneObj* o = f.object;
  if (auto* e = qobject_cast<TFolvaneEditField*>(o)) e->SetText(c.param(2));
  else if (auto* l = qobject_cast<TFolvaneListBox*>(o))
    // Items as lines, like the publication's own list text: "" empties the list and a
    // trailing "|" adds no empty item.
    l->setItems(itemLines(platform::fromCodePage(c.param(2)).replace(QLatin1Char('|'), QLatin1Char('\n'))));
  else if (o->ObjType() == otText || isCaptionButton(*o)) o->SetTxt(c.param(2));
  else {
    c.rt.setLastError(script::message(341));
    return;
  }
  o->update();
  redrawAfterChange(f);
}

// SetObjectFileName name, file: the picture, text or media file an object shows.
void cmdSetObjectFileName(script::CommandCall& c) {
  Target f = target(c);
  if (!f) return;
  TFolvaneObj* o = f.object;
  const std::string& file = c.param(2);
  if (auto* p = qobject_cast<TFolvanePicture*>(o)) p->SetImageFile(file);
  else if (auto* g = qobject_cast<TFolvanePolygon*>(o)) g->SetImageFile(file);
  else if (auto* a = qobject_cast<TFolvaneAnimator*>(o)) a->SetImageFile(file);
  else if (auto* t = qobject_cast<TBaseArticle*>(o)) t->SetTextFile(file);
  else if (auto* m = qobject_cast<TFolvaneMediaPlayer*>(o)) {
    // The same name again changes nothing (a playing file goes on); a new one on the shown
    // page is opened at once.
    if (m->FileName != file) {
      m->FileName = file;
      if (m->videoBox()) m->openFile();
    }
  }
  else if (auto* w = qobject_cast<TFolvaneWebBrowser*>(o)) {
    if (browserEngine()) browserEngine()->setUrl(*w, file);  // the address it goes to
    else w->DefaultURL = file;
  }
  else if (auto* fl = qobject_cast<TFolvaneFlash*>(o)) fl->SetFileName(file);  // loaded when its page is shown
  else if (auto* b = qobject_cast<TFolvanePushBtn*>(o)) {
    if (b->ImageStyle == 1) b->LibImage = file;
    else if (b->ImageStyle == 2) b->UpImage = file;
  } else {
    c.rt.setLastError(script::message(342));
    return;
  }
  o->update();
  redrawAfterChange(f);
}

const script::cmd::NamedHandler kHandlers[] = {
    {"ShowObject", script::cmd::guarded<cmdShowObject>},
    {"HideObject", script::cmd::guarded<cmdHideObject>},
    {"EnableObject", script::cmd::guarded<cmdEnableObject>},
    {"DisableObject", script::cmd::guarded<cmdDisableObject>},
    {"MoveObject", script::cmd::guarded<cmdMoveObject>},
    {"SizeObject", script::cmd::guarded<cmdSizeObject>},
    {"ObjectToFront", script::cmd::guarded<cmdObjectToFront>},
    {"ObjectToBack", script::cmd::guarded<cmdObjectToBack>},
    {"FocusObject", script::cmd::guarded<cmdFocusObject>},
    {"RefreshObject", script::cmd::guarded<cmdRefreshObject>},
    {"GetObjectHandle", script::cmd::guarded<cmdGetObjectHandle>},
    {"GetObjectInfo", script::cmd::guarded<cmdGetObjectInfo>},
    {"SetObjectFill", script::cmd::guarded<cmdSetObjectFill>},
    {"SetObjectLine", script::cmd::guarded<cmdSetObjectLine>},
    {"SetObjectFont", script::cmd::guarded<cmdSetObjectFont>},
    {"SetObjectCaption", script::cmd::guarded<cmdSetObjectCaption>},
    {"SetObjectFileName", script::cmd::guarded<cmdSetObjectFileName>},
};

}  // namespace

void bindObjectCommands(script::ScriptRuntime& rt, TFVPageList* pages) {
  script::cmd::bindNamed(rt, kHandlers, pages);
}

}  // namespace rivaze::objects
