// The object types: their key tables, defaults and the factory by type code.
#include "objects/types.h"

#include "objects/background.h"
#include "objects/image_cache.h"
#include "objects/painting.h"
#include "platform/codepage.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace rivaze::objects {

namespace {

using V = std::string_view;

// One key a type reads, with what it sets.
template <class T>
struct KeyRule {
  V key;
  void (*set)(T&, V);
};

// Applies the rule of key from a table; false when the table has none.
template <class T, std::size_t N>
bool applyRule(const KeyRule<T> (&rules)[N], T& o, V key, V value) {
  for (const KeyRule<T>& r : rules)
    if (r.key == key) {
      r.set(o, value);
      return true;
    }
  return false;
}

// Coordinates far outside any screen are brought back to it (they only overflow the geometry).
QPoint clampPoint(QPoint p) {
  return QPoint(std::clamp(p.x(), -kMaxCoordinate, kMaxCoordinate), std::clamp(p.y(), -kMaxCoordinate, kMaxCoordinate));
}

// A value from a range, or the old value when it lies outside.
int inRange(V value, int lo, int hi, int old) {
  int v = keyInt(value);
  return v >= lo && v <= hi ? v : old;
}

}  // namespace

// ---- holders ----

TFolvaneGroup::TFolvaneGroup(QWidget* parent) : TFolvaneRepositor(otGroup, parent) { fixTransparency(true); }

TFolvaneContainer::TFolvaneContainer(QWidget* parent) : TFolvaneRepositor(otContainer, parent) {}

// The keys a TFolvaneContainer reads (its own table first, then the shared groups it accepts).
void TFolvaneContainer::readKey(V key, V value) {
  static const KeyRule<TFolvaneContainer> rules[] = {
      {"OBJACTION=", [](TFolvaneContainer& o, V v) { o.SizeAction.assign(v); }},
      {"HMARGIN=", [](TFolvaneContainer& o, V v) { o.HorzMargin = keyInt(v); }},
      {"VMARGIN=", [](TFolvaneContainer& o, V v) { o.VertMargin = keyInt(v); }},
  };
  if (!applyRule(rules, *this, key, value)) readSharedKey(key, value, kEnterExitKeys);
}

// ---- drag objects ----

bool TFolvaneDragObj::readDragKey(V key, V value) {
  static const KeyRule<TFolvaneDragObj> rules[] = {
      {"DROPACTION=", [](TFolvaneDragObj& o, V v) { o.DropAction.assign(v); }},
      {"DROPTARGET=", [](TFolvaneDragObj& o, V v) { o.DropTargets.assign(v); }},
      {"DRAGMODE=", [](TFolvaneDragObj& o, V v) { o.DragMode = keyInt(v); }},
  };
  return applyRule(rules, *this, key, value);
}

Qt::CursorShape TFolvaneDragObj::cursorShape() const {
  return DragMode != 0 ? Qt::OpenHandCursor : Qt::ArrowCursor;
}


// The keys a TFolvaneText reads (its own table first, then the shared groups it accepts).
void TFolvaneText::readKey(V key, V value) {
  static const KeyRule<TFolvaneText> rules[] = {
      {"HMARGIN=", [](TFolvaneText& o, V v) { o.HorzMargin = keyInt(v); }},
      {"VMARGIN=", [](TFolvaneText& o, V v) { o.VertMargin = keyInt(v); }},
  };
  if (applyRule(rules, *this, key, value) || readDragKey(key, value)) return;
  readSharedKey(key, value, kFontKeys | kEnterExitKeys | kTextKey);
}

TFolvanePolygon::TFolvanePolygon(QWidget* parent) : TFolvaneDragObj(otPolygon, parent) { fixTransparency(true); }

// The keys a TFolvanePolygon reads (its own table first, then the shared groups it accepts).
void TFolvanePolygon::readKey(V key, V value) {
  static const KeyRule<TFolvanePolygon> rules[] = {
      {"OBJACTION=", [](TFolvanePolygon& o, V v) { o.ClickAction.assign(v); }},
      {"OBJRACTION=", [](TFolvanePolygon& o, V v) { o.RClickAction.assign(v); }},
      {"FILENAME=", [](TFolvanePolygon& o, V v) { o.ImageFile.assign(v); }},
      {"PICTSTYLE=", [](TFolvanePolygon& o, V v) { o.UseImageRgn = keyInt(v) == 1; }},
      {"PICTTRANSCOLOR=", [](TFolvanePolygon& o, V v) { o.TransColor = keyInt(v); }},
      {"OPACITYEX=", [](TFolvanePolygon& o, V v) { o.Opacity = std::clamp(keyInt(v), 0, 255); }},
      {"POINTS=", [](TFolvanePolygon& o, V v) { o.setPoints(v); }},
  };
  if (applyRule(rules, *this, key, value) || readDragKey(key, value)) return;
  readSharedKey(key, value, kHintKey | kEnterExitKeys);
}

Qt::CursorShape TFolvanePolygon::cursorShape() const {
  return ClickAction.empty() ? TFolvaneDragObj::cursorShape() : Qt::PointingHandCursor;
}

void TFolvanePolygon::setPoints(V list) {
  Points.clear();
  std::vector<int> items;
  while (!list.empty()) {
    std::size_t comma = list.find(',');
    items.push_back(keyInt(list.substr(0, comma)));
    if (comma == V::npos) break;
    list.remove_prefix(comma + 1);
  }
  if (items.empty() || items[0] <= 0) return;
  const std::size_t n = static_cast<std::size_t>(items[0]);
  for (std::size_t i = 0; i < n && 1 + 2 * i < items.size(); ++i)
    Points << clampPoint(QPoint(items[1 + 2 * i], 2 + 2 * i < items.size() ? items[2 + 2 * i] : 0));
  update();
}

void TFolvanePolygon::PaintShape(QPainter& p) {
  QPainterPath path;
  if (Points.size() >= 2) path.addPolygon(Points), path.closeSubpath();
  else path.addRect(rect());
  if (QBrush b = fillBrush(); b.style() != Qt::NoBrush) p.fillPath(path, b);
  if (LineWidth() > 0 && LineStyle() != fvpsClear)
    p.strokePath(path, QPen(pubColor(LineColor()), LineWidth(), dashStyle(LineStyle())));
}

// ---- buttons ----

void TFolvaneButton::SetUseXPTheme(bool on) {
  if (on == UseXPTheme) return;
  UseXPTheme = on;
  updateTransparency();
  update();
}

bool TFolvaneButton::readButtonKey(V key, V value) {
  static const KeyRule<TFolvaneButton> rules[] = {
      {"OBJACTION=", [](TFolvaneButton& o, V v) { o.ClickAction.assign(v); }},
      {"ALIGN=", [](TFolvaneButton& o, V v) { o.CaptionAlign = keyInt(v); }},
      {"XPTHEME=", [](TFolvaneButton& o, V v) { o.SetUseXPTheme(keyBool(v)); }},
  };
  if (applyRule(rules, *this, key, value)) return true;
  return readSharedKey(key, value, kFontKeys | kHintKey | kShortcutKey | kEnterExitKeys | kTextKey);
}

void TFolvaneButton::drawCaption(QPainter& p, const QRect& r) const {
  int flags = Qt::TextShowMnemonic | Qt::AlignVCenter | Qt::TextWordWrap;
  flags |= CaptionAlign == 1 ? Qt::AlignLeft : CaptionAlign == 4 ? Qt::AlignRight : Qt::AlignHCenter;
  p.save();
  p.setFont(objectFont());
  p.setPen(isEnabled() ? pubColor(FontColor()) : QColor(128, 128, 128));
  QString text = platform::fromCodePage(captionText(txt_));
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  p.drawText(r, flags, text);
  p.restore();
}

TFolvanePushBtn::TFolvanePushBtn(QWidget* parent) : TFolvaneButton(otPushButton, parent) {}

// The keys a TFolvanePushBtn reads (its own table first, then the shared groups it accepts).
void TFolvanePushBtn::readKey(V key, V value) {
  static const KeyRule<TFolvanePushBtn> rules[] = {
      {"OBJRACTION=", [](TFolvanePushBtn& o, V v) { o.RClickAction.assign(v); }},
      {"IMAGESTYLE=", [](TFolvanePushBtn& o, V v) { o.ImageStyle = inRange(v, 0, 2, o.ImageStyle); }},
      {"UPIMAGE=", [](TFolvanePushBtn& o, V v) { o.UpImage.assign(v); }},
      {"DOWNIMAGE=", [](TFolvanePushBtn& o, V v) { o.DownImage.assign(v); }},
      {"OVERIMAGE=", [](TFolvanePushBtn& o, V v) { o.OverImage.assign(v); }},
      {"UPTRANSCOLOR=", [](TFolvanePushBtn& o, V v) { o.UpTransparentColor = keyInt(v); }},
      {"DOWNTRANSCOLOR=", [](TFolvanePushBtn& o, V v) { o.DownTransparentColor = keyInt(v); }},
      {"OVERTRANSCOLOR=", [](TFolvanePushBtn& o, V v) { o.OverTransparentColor = keyInt(v); }},
      {"LIBIMAGE=", [](TFolvanePushBtn& o, V v) { o.LibImage.assign(v); }},
      {"OVERLAYTEXT=", [](TFolvanePushBtn& o, V v) { o.OverlayText = keyBool(v); }},
      {"BEVELWIDTH=", [](TFolvanePushBtn& o, V v) { o.BevelWidth = std::clamp(keyInt(v), 0, 1000); }},
      {"DEPRESSEFFECT=", [](TFolvanePushBtn& o, V v) { o.DepressEffect = keyBool(v); }},
  };
  if (!applyRule(rules, *this, key, value)) readButtonKey(key, value);
}

bool TFolvanePushBtn::GetIsTransparent() const { return TFolvaneObj::GetIsTransparent() || UseXPTheme; }

void TFolvanePushBtn::SetUseXPTheme(bool on) { TFolvaneButton::SetUseXPTheme(on); }

// The face: the fill, a raised bevel inside the border, the caption.
void TFolvanePushBtn::PaintShape(QPainter& p) {
  TFolvaneObj::PaintShape(p);
  const int lw = LineStyle() == fvpsClear ? 0 : std::max(0, LineWidth());
  QRect inner = rect().adjusted(lw, lw, -lw, -lw);
  if (BevelWidth > 0 && !GetIsTransparent() && inner.width() > 2 * BevelWidth && inner.height() > 2 * BevelWidth) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    for (int i = 0; i < BevelWidth; ++i) {
      QRect r = inner.adjusted(i, i, -i, -i);
      p.setPen(QColor(255, 255, 255));
      p.drawLine(r.topLeft(), r.topRight());
      p.drawLine(r.topLeft(), r.bottomLeft());
      p.setPen(QColor(128, 128, 128));
      p.drawLine(r.bottomLeft(), r.bottomRight());
      p.drawLine(r.topRight(), r.bottomRight());
    }
    p.restore();
  }
  drawCaption(p, inner.adjusted(BevelWidth + 2, BevelWidth, -BevelWidth - 2, -BevelWidth));
}

TFolvaneCheckBox::TFolvaneCheckBox(QWidget* parent, int type) : TFolvaneButton(type, parent) {
  CaptionAlign = 1;
  UseXPTheme = true;
  fixTransparency(true);
}

// The keys a TFolvaneCheckBox reads (its own table first, then the shared groups it accepts).
void TFolvaneCheckBox::readKey(V key, V value) {
  static const KeyRule<TFolvaneCheckBox> rules[] = {
      {"VARNAME=", [](TFolvaneCheckBox& o, V v) { o.VarName = keyVariable(v); }},
      {"INITSTATE=", [](TFolvaneCheckBox& o, V v) { o.InitialState = keyInt(v); }},
      {"AUTOSIZE=", [](TFolvaneCheckBox& o, V v) { o.AutoSize = keyBool(v); }},
  };
  if (!applyRule(rules, *this, key, value)) readButtonKey(key, value);
}

// A 13-pixel mark (square for check boxes, round for radio buttons) and the caption beside it.
void TFolvaneCheckBox::PaintShape(QPainter& p) {
  // A themed mark lies on the page; a plain one on its fill.
  if (!UseXPTheme && FillPattern() != 1) p.fillRect(rect(), fillBrush());
  const int box = 13;
  const bool right = CaptionAlign == 4;
  QRect mark(right ? width() - box - 1 : 1, (height() - box) / 2, box, box);
  p.save();
  p.setPen(QColor(128, 128, 128));
  p.setBrush(QColor(255, 255, 255));
  if (ObjType() == otRadioButton) p.drawEllipse(QRectF(mark).adjusted(0.5, 0.5, -0.5, -0.5));
  else p.drawRect(QRectF(mark).adjusted(0.5, 0.5, -0.5, -0.5));
  if (InitialState != 0) {
    p.setPen(Qt::NoPen);
    p.setBrush(InitialState == 2 ? QColor(160, 160, 160) : QColor(0, 0, 0));
    if (ObjType() == otRadioButton) p.drawEllipse(QRectF(mark).adjusted(4, 4, -4, -4));
    else p.drawRect(QRectF(mark).adjusted(3, 3, -3, -3));
  }
  p.restore();
  QRect text = right ? QRect(0, 0, width() - box - 6, height()) : QRect(box + 5, 0, width() - box - 5, height());
  drawCaption(p, text);
}

// ---- input controls ----

TFolvaneEditField::TFolvaneEditField(QWidget* parent) : TFolvaneObj(otEditField, parent) {
  setCursor(Qt::IBeamCursor);
}

// The keys a TFolvaneEditField reads (its own table first, then the shared groups it accepts).
void TFolvaneEditField::readKey(V key, V value) {
  static const KeyRule<TFolvaneEditField> rules[] = {
      {"OBJACTION=", [](TFolvaneEditField& o, V v) { o.ChangeAction.assign(v); }},
      {"VARNAME=", [](TFolvaneEditField& o, V v) { o.VarName = keyVariable(v); }},
      {"WORDWRAP=", [](TFolvaneEditField& o, V v) { o.WordWrap = keyBool(v); }},
      {"SCROLLBAR=", [](TFolvaneEditField& o, V v) { o.ScrollBar = keyBool(v); }},
      {"EDITLEN=", [](TFolvaneEditField& o, V v) { o.MaxLength = std::max(0, keyInt(v)); }},
      {"EDITMASK=", [](TFolvaneEditField& o, V v) { o.EditMask.assign(v); }},
      {"EDITMULTILINE=", [](TFolvaneEditField& o, V v) { o.MultiLine = keyBool(v); }},
      {"EDITCASE=", [](TFolvaneEditField& o, V v) { o.CharCase = inRange(v, 0, 2, o.CharCase); }},
      {"EDITPASSWORD=",
       [](TFolvaneEditField& o, V v) {
         if (!keyBool(v)) return;
         o.EditMask.clear();
         o.Password = true;
       }},
      {"EDITNUMBER=",
       [](TFolvaneEditField& o, V v) {
         if (!keyBool(v)) return;
         o.EditMask.clear();
         o.Password = false;
         o.NumbersOnly = true;
       }},
  };
  if (!applyRule(rules, *this, key, value))
    readSharedKey(key, value, kFontKeys | kHintKey | kShortcutKey | kEnterExitKeys | kTextKey);
}

void TFolvaneEditField::PaintShape(QPainter& p) {
  TFolvaneObj::PaintShape(p);
  const int lw = std::max(0, LineWidth());
  QString text = platform::fromCodePage(txt_);
  if (Password) text.fill(QChar('*'));
  p.save();
  p.setFont(objectFont());
  p.setPen(pubColor(FontColor()));
  int flags = Qt::AlignLeft | (MultiLine ? Qt::AlignTop : Qt::AlignVCenter) | (WordWrap ? Qt::TextWordWrap : 0);
  p.drawText(rect().adjusted(lw + 2, lw + 1, -lw - 2, -lw - 1), flags, text.replace(QLatin1String("\r\n"), QLatin1String("\n")));
  p.restore();
}

TFolvaneListBox::TFolvaneListBox(QWidget* parent, int type) : TFolvaneObj(type, parent) {}

// The keys a TFolvaneListBox reads (its own table first, then the shared groups it accepts).
void TFolvaneListBox::readKey(V key, V value) {
  static const KeyRule<TFolvaneListBox> rules[] = {
      {"OBJACTION=", [](TFolvaneListBox& o, V v) { o.ChangeAction.assign(v); }},
      {"VARNAME=", [](TFolvaneListBox& o, V v) { o.VarName = keyVariable(v); }},
      {"VARTYPE=", [](TFolvaneListBox& o, V v) { o.VariableType = keyInt(v); }},
      {"SORTED=", [](TFolvaneListBox& o, V v) { o.Sorted = keyBool(v); }},
  };
  static const KeyRule<TFolvaneListBox> listOnly[] = {
      {"DBLCLICK=", [](TFolvaneListBox& o, V v) { o.DblClickAction.assign(v); }},
      {"MULTISELECT=", [](TFolvaneListBox& o, V v) { o.MultiSelect = keyBool(v); }},
  };
  static const KeyRule<TFolvaneListBox> comboOnly[] = {
      {"XPTHEME=", [](TFolvaneListBox& o, V v) { o.UseXPTheme = keyBool(v); }},
  };
  if (applyRule(rules, *this, key, value)) return;
  if (ObjType() == otListBox ? applyRule(listOnly, *this, key, value) : applyRule(comboOnly, *this, key, value))
    return;
  readSharedKey(key, value, kFontKeys | kHintKey | kShortcutKey | kEnterExitKeys | kTextKey);
}

std::vector<std::string> TFolvaneListBox::items() const {
  std::vector<std::string> out;
  std::string_view rest = txt_;
  while (!rest.empty()) {
    std::size_t br = rest.find("\r\n");
    out.emplace_back(rest.substr(0, br));
    if (br == std::string_view::npos) break;
    rest.remove_prefix(br + 2);
  }
  if (Sorted)
    std::stable_sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
      return platform::fromCodePage(a).compare(platform::fromCodePage(b), Qt::CaseInsensitive) < 0;
    });
  return out;
}

void TFolvaneListBox::PaintShape(QPainter& p) {
  TFolvaneObj::PaintShape(p);
  const int lw = std::max(0, LineWidth());
  std::vector<std::string> lines = items();
  p.save();
  p.setFont(objectFont());
  p.setPen(pubColor(FontColor()));
  const int lineHeight = QFontMetrics(objectFont()).height();
  if (ObjType() == otComboBox) {
    const int button = std::min(height() - 2 * lw, 17);
    QRect arrowBox(width() - lw - button, lw, button, height() - 2 * lw);
    drawRectShape(p, arrowBox, QBrush(pubColor(kColorBtnFace)), 1, fvpsRaised, 8421504);
    QPointF c = QRectF(arrowBox).center();
    p.setBrush(QColor(0, 0, 0));
    p.setPen(Qt::NoPen);
    p.drawPolygon(QPolygonF({c + QPointF(-3.5, -1.5), c + QPointF(3.5, -1.5), c + QPointF(0, 2.5)}));
    p.setPen(pubColor(FontColor()));
    if (!lines.empty())
      p.drawText(QRect(lw + 2, lw, arrowBox.left() - lw - 4, height() - 2 * lw), Qt::AlignLeft | Qt::AlignVCenter,
                 platform::fromCodePage(lines.front()));
  } else {
    p.setClipRect(rect().adjusted(lw, lw, -lw, -lw));
    int y = lw + 1;
    for (const std::string& line : lines) {
      if (y > height()) break;
      p.drawText(QRect(lw + 2, y, width() - 2 * lw - 4, lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                 platform::fromCodePage(line));
      y += lineHeight;
    }
  }
  p.restore();
}

TFolvaneTrackBar::TFolvaneTrackBar(QWidget* parent) : TFolvaneObj(otTrackBar, parent) { fixTransparency(true); }

void TFolvaneTrackBar::setMinimum(int v) {
  Minimum = std::min(v, INT32_MAX - 1);
  if (Maximum < Minimum) Maximum = Minimum + 1;
  Position = std::clamp(Position, Minimum, Maximum);
}

void TFolvaneTrackBar::setMaximum(int v) {
  Maximum = std::max(v, INT32_MIN + 1);
  if (Maximum < Minimum) Minimum = Maximum - 1;
  Position = std::clamp(Position, Minimum, Maximum);
}

// The keys a TFolvaneTrackBar reads (its own table first, then the shared groups it accepts).
void TFolvaneTrackBar::readKey(V key, V value) {
  static const KeyRule<TFolvaneTrackBar> rules[] = {
      {"OBJACTION=", [](TFolvaneTrackBar& o, V v) { o.ChangeAction.assign(v); }},
      {"CHANGINGACTION=", [](TFolvaneTrackBar& o, V v) { o.ChangingAction.assign(v); }},
      {"ALIGN=", [](TFolvaneTrackBar& o, V v) { o.Orientation = inRange(v, 0, 1, o.Orientation); }},
      {"VARNAME=", [](TFolvaneTrackBar& o, V v) { o.VarName = keyVariable(v); }},
      {"INITSTATE=",
       [](TFolvaneTrackBar& o, V v) {
         o.InitialValue = keyInt(v);
         o.Position = std::clamp(o.InitialValue, o.Minimum, o.Maximum);
       }},
      {"MIN=", [](TFolvaneTrackBar& o, V v) { o.setMinimum(keyInt(v)); }},
      {"MAX=", [](TFolvaneTrackBar& o, V v) { o.setMaximum(keyInt(v)); }},
      {"THUMBSIZE=", [](TFolvaneTrackBar& o, V v) { o.ThumbHeight = keyInt(v); }},
      {"TRACKSIZE=", [](TFolvaneTrackBar& o, V v) { o.TrackWidth = std::clamp(keyInt(v), 0, 10000); }},
      {"THUMBIMAGE=", [](TFolvaneTrackBar& o, V v) { o.ThumbImageFile.assign(v); }},
      {"TRACKIMAGE=", [](TFolvaneTrackBar& o, V v) { o.TrackImageFile.assign(v); }},
      {"THUMBTRANSCOLOR=", [](TFolvaneTrackBar& o, V v) { o.ThumbTransColor = keyInt(v); }},
      {"TRACKTRANSCOLOR=", [](TFolvaneTrackBar& o, V v) { o.TrackTransColor = keyInt(v); }},
  };
  if (!applyRule(rules, *this, key, value)) readSharedKey(key, value, kHintKey | kEnterExitKeys);
}

// The track along the middle and the thumb at the position.
void TFolvaneTrackBar::PaintShape(QPainter& p) {
  const bool vertical = Orientation == 1;
  const int length = vertical ? height() : width();
  const int across = vertical ? width() : height();
  const long long span = std::max(1LL, (long long)Maximum - Minimum);
  const int thumbAlong = ThumbWidth, thumbAcross = std::clamp(ThumbHeight, 1, 10000);
  const int at = int((long long)(length - thumbAlong) * ((long long)Position - Minimum) / span);
  QRect track = vertical ? QRect((across - TrackWidth) / 2, thumbAlong / 2, TrackWidth, length - thumbAlong)
                         : QRect(thumbAlong / 2, (across - TrackWidth) / 2, length - thumbAlong, TrackWidth);
  QRect thumb = vertical ? QRect((across - thumbAcross) / 2, at, thumbAcross, thumbAlong)
                         : QRect(at, (across - thumbAcross) / 2, thumbAlong, thumbAcross);
  drawRectShape(p, track, QBrush(QColor(255, 255, 255)), 1, fvpsSunken, 8421504);
  drawRectShape(p, thumb, fillBrush(), 1, fvpsRaised, 8421504);
}

// ---- shapes ----

TFolvaneCircle::TFolvaneCircle(QWidget* parent, int type) : TFolvaneObj(type, parent) { fixTransparency(true); }

QRectF TFolvaneCircle::shapeArea() const {
  QRectF a(0, 0, width() - 1, height() - 1);
  if (LineWidth() > 1 && LineStyle() != fvpsClear) {
    double in = LineWidth() / 2;
    a.adjust(in, in, -in, -in);
  }
  return a;
}

void TFolvaneCircle::fillAndOutline(QPainter& p, const QPainterPath& path) const {
  if (QBrush b = fillBrush(); b.style() != Qt::NoBrush) p.fillPath(path, b);
  if (LineWidth() > 0 && LineStyle() != fvpsClear)
    p.strokePath(path, QPen(pubColor(LineColor()), LineWidth(), dashStyle(LineStyle())));
}

void TFolvaneCircle::PaintShape(QPainter& p) {
  QPainterPath path;
  QRectF a = shapeArea();
  if (LineWidth() == 1 && LineStyle() != fvpsClear) a.translate(0.5, 0.5);
  path.addEllipse(a);
  fillAndOutline(p, path);
}

// Corners are arcs of radius 10, cut to half the shorter side on small shapes.
void TFolvaneRoundRect::PaintShape(QPainter& p) {
  QRectF a = shapeArea();
  if (LineWidth() == 1 && LineStyle() != fvpsClear) a.translate(0.5, 0.5);
  double r = std::min({10.0, a.width() / 2, a.height() / 2});
  QPainterPath path;
  path.addRoundedRect(a, r, r);
  fillAndOutline(p, path);
}

TFolvaneLine::TFolvaneLine(QWidget* parent) : TFolvaneObj(otLine, parent) { fixTransparency(true); }

// The keys a TFolvaneLine reads (its own table first, then the shared groups it accepts).
void TFolvaneLine::readKey(V key, V value) {
  static const KeyRule<TFolvaneLine> rules[] = {
      {"X1=", [](TFolvaneLine& o, V v) { o.x1_ = keyInt(v); }},
      {"Y1=", [](TFolvaneLine& o, V v) { o.y1_ = keyInt(v); }},
      {"X2=", [](TFolvaneLine& o, V v) { o.x2_ = keyInt(v); }},
      {"Y2=", [](TFolvaneLine& o, V v) { o.setPoints(QPoint(o.x1_, o.y1_), QPoint(o.x2_, keyInt(v))); }},
      {"ENDCAPS=",
       [](TFolvaneLine& o, V v) {
         int caps = keyInt(v);
         o.StartCap = caps & 1;
         o.EndCap = (caps >> 9) & 1;
         o.place();
       }},
  };
  applyRule(rules, *this, key, value);
}

void TFolvaneLine::SetLineWidth(int w) {
  TFolvaneObj::SetLineWidth(w);
  place();
}

void TFolvaneLine::setPoints(QPoint start, QPoint end) {
  start_ = clampPoint(start);
  end_ = clampPoint(end);
  place();
}

QPolygon TFolvaneLine::arrowHead(QPoint p, QPoint q) const {
  const double s = 4.0 * (std::max(1.0, double(LineWidth())) + 1);
  double alpha = p.x() == q.x() ? M_PI / 2 : std::atan(double(q.y() - p.y()) / double(q.x() - p.x()));
  if (q.x() < p.x() || (q.x() == p.x() && q.y() < p.y())) alpha += M_PI;
  const double d = std::sqrt(s * s / 4 + s * s), spread = std::atan(0.5);
  auto corner = [&](double a) {
    return QPoint(int(std::lround(p.x() + d * std::cos(a))), int(std::lround(p.y() + d * std::sin(a))));
  };
  return QPolygon({p, corner(alpha + spread), corner(alpha - spread)});
}

void TFolvaneLine::place() {
  if (start_ == end_ && start_.isNull()) return;  // no points yet: the keys' geometry stays
  const int a = std::max(1, LineWidth() / 2);
  QRect box(QPoint(std::min(start_.x(), end_.x()), std::min(start_.y(), end_.y())),
            QPoint(std::max(start_.x(), end_.x()), std::max(start_.y(), end_.y())));
  const bool horizontal = start_.y() == end_.y(), vertical = start_.x() == end_.x();
  QRect win;
  if (horizontal && LineWidth() == 1) win = QRect(box.left(), box.top(), box.width() - 1, 2 * a);
  else if (vertical && LineWidth() == 1) win = QRect(box.left(), box.top(), 2 * a, box.height() - 1);
  else if (horizontal) win = QRect(box.left(), box.top() - a, box.width() - 1, 2 * a);
  else if (vertical) win = QRect(box.left() - a, box.top(), 2 * a, box.height() - 1);
  else win = QRect(QPoint(box.left() - a, box.top() - a), QPoint(box.right() + a - 1, box.bottom() + a - 1));
  if (StartCap) win |= arrowHead(start_, end_).boundingRect();
  if (EndCap) win |= arrowHead(end_, start_).boundingRect();
  setGeometry(win);
  update();
}

void TFolvaneLine::PaintShape(QPainter& p) {
  if (LineWidth() <= 0 || LineStyle() == fvpsClear) return;
  const QPoint s = start_ - pos(), e = end_ - pos();
  const bool straight = s.x() == e.x() || s.y() == e.y();
  p.setRenderHint(QPainter::Antialiasing, !straight || StartCap || EndCap);
  QPen pen(pubColor(LineColor()), LineWidth(), dashStyle(LineStyle()), Qt::FlatCap, Qt::MiterJoin);
  p.setPen(pen);
  p.drawLine(s, e);
  p.setBrush(pubColor(LineColor()));
  p.setPen(QPen(pubColor(LineColor()), 1));
  if (StartCap) p.drawPolygon(arrowHead(start_, end_).translated(-pos()));
  if (EndCap) p.drawPolygon(arrowHead(end_, start_).translated(-pos()));
}

// ---- pictures and animations ----

TFolvanePicture::TFolvanePicture(QWidget* parent) : TFolvaneObj(otPicture, parent) {}

Qt::CursorShape TFolvanePicture::cursorShape() const {
  return ClickAction.empty() ? Qt::ArrowCursor : Qt::PointingHandCursor;
}

bool TFolvanePicture::GetIsTransparent() const {
  if (ScrollBars || MouseScrollable) return false;
  return TFolvaneObj::GetIsTransparent();
}

// The keys a TFolvanePicture reads (its own table first, then the shared groups it accepts).
void TFolvanePicture::readKey(V key, V value) {
  static const KeyRule<TFolvanePicture> rules[] = {
      {"OBJACTION=", [](TFolvanePicture& o, V v) { o.ClickAction.assign(v); }},
      {"OBJRACTION=", [](TFolvanePicture& o, V v) { o.RClickAction.assign(v); }},
      {"SCROLLBAR=", [](TFolvanePicture& o, V v) { o.ScrollBars = keyBool(v); }},
      {"FILENAME=", [](TFolvanePicture& o, V v) { o.ImageFile.assign(v); }},
      {"PICTSTYLE=", [](TFolvanePicture& o, V v) { o.PaintMode = inRange(v, 0, 6, o.PaintMode); }},
      {"PICTTRANSCOLOR=", [](TFolvanePicture& o, V v) { o.TransColor = keyInt(v); }},
      {"PICTMOUSEPAN=", [](TFolvanePicture& o, V v) { o.MouseScrollable = keyBool(v); }},
      {"PICTZOOMFACTOR=", [](TFolvanePicture& o, V v) { o.ZoomFactor = std::max(10, keyInt(v)); }},
      {"CENTERED=", [](TFolvanePicture& o, V v) { o.Centered = keyBool(v); }},
      {"RESAMPLE=", [](TFolvanePicture& o, V v) { o.ResampleMode = keyBool(v); }},
      {"OPACITYEX=", [](TFolvanePicture& o, V v) { o.Opacity = std::clamp(keyInt(v), 0, 255); }},
  };
  if (!applyRule(rules, *this, key, value)) readSharedKey(key, value, kHintKey | kEnterExitKeys);
}

namespace {

// Draws a picture file of an object into r by paint mode (normal, stretched, stretched with
// its aspect, tiled); false when it cannot be fetched.
bool drawPictureFile(QPainter& p, const std::string& file, int key, const QRect& r, int mode, bool centred,
                     int opacity, bool smooth) {
  std::string name = expandVariables(file);
  while (!name.empty() && static_cast<unsigned char>(name.back()) <= 32) name.pop_back();
  while (!name.empty() && static_cast<unsigned char>(name.front()) <= 32) name.erase(name.begin());
  if (name.empty()) return false;
  ImageCache& cache = ImageCache::instance();
  CacheFetch f = cache.fetch(name, key);
  if (!f) return false;
  const int w = f.image->ImageWidth(), h = f.image->ImageHeight();
  p.save();
  p.setClipRect(r, Qt::IntersectClip);
  if (mode == 1 || w <= 0 || h <= 0) {
    drawKeyed(p, f, QRectF(r), opacity, smooth);
  } else if (mode == 2) {
    QSizeF s = QSizeF(w, h).scaled(QSizeF(r.size()), Qt::KeepAspectRatio);
    QRectF t(QPointF(r.left() + (r.width() - s.width()) / 2, r.top() + (r.height() - s.height()) / 2), s);
    drawKeyed(p, f, t, opacity, smooth);
  } else if (mode >= 3 && mode <= 5) {
    const int stepX = mode == 5 ? r.width() + 1 : w, stepY = mode == 4 ? r.height() + 1 : h;
    for (int y = r.top(); y <= r.bottom(); y += stepY)
      for (int x = r.left(); x <= r.right(); x += stepX) drawKeyed(p, f, QRectF(x, y, w, h), opacity, false);
  } else {
    QPoint at = centred ? QPoint(r.left() + (r.width() - w) / 2, r.top() + (r.height() - h) / 2) : r.topLeft();
    drawKeyed(p, f, QRectF(at, QSizeF(w, h)), opacity, false);
  }
  p.restore();
  cache.release(f.image);
  return true;
}

}  // namespace

void TFolvanePicture::PaintShape(QPainter& p) {
  const int lw = LineStyle() == fvpsClear ? 0 : std::max(0, LineWidth());
  if (QBrush b = fillBrush(); b.style() != Qt::NoBrush) p.fillRect(rect(), b);
  drawPictureFile(p, ImageFile, TransColor, rect().adjusted(lw, lw, -lw, -lw), PaintMode, Centered, Opacity, ResampleMode);
  drawRectShape(p, rect(), Qt::NoBrush, LineWidth(), LineStyle(), LineColor());
}

TFolvaneAnimator::TFolvaneAnimator(QWidget* parent) : TFolvaneObj(otAnimator, parent) {}

Qt::CursorShape TFolvaneAnimator::cursorShape() const {
  return ClickAction.empty() ? Qt::ArrowCursor : Qt::PointingHandCursor;
}

// The keys a TFolvaneAnimator reads (its own table first, then the shared groups it accepts).
void TFolvaneAnimator::readKey(V key, V value) {
  static const KeyRule<TFolvaneAnimator> rules[] = {
      {"OBJACTION=", [](TFolvaneAnimator& o, V v) { o.ClickAction.assign(v); }},
      {"OBJDONEACTION=", [](TFolvaneAnimator& o, V v) { o.DoneAction.assign(v); }},
      {"AUTOSTART=", [](TFolvaneAnimator& o, V v) { o.AutoStart = keyBool(v); }},
      {"AUTOSIZE=", [](TFolvaneAnimator& o, V v) { o.AutoSizing = keyBool(v); }},
      {"AUTOREWIND=", [](TFolvaneAnimator& o, V v) { o.AutoRewind = keyBool(v); }},
      {"FILENAME=", [](TFolvaneAnimator& o, V v) { o.ImageFile.assign(v); }},
      {"LOOPTIMES=", [](TFolvaneAnimator& o, V v) { o.LoopCount = std::max(0, keyInt(v)); }},
  };
  if (!applyRule(rules, *this, key, value)) readSharedKey(key, value, kHintKey | kEnterExitKeys);
}

// The fill and border with the picture's first frame at its natural size.
void TFolvaneAnimator::PaintShape(QPainter& p) {
  if (QBrush b = fillBrush(); b.style() != Qt::NoBrush) p.fillRect(rect(), b);
  drawPictureFile(p, ImageFile, kColorNone, rect(), AutoSizing ? 0 : 1, false, 255, false);
  drawRectShape(p, rect(), Qt::NoBrush, LineWidth(), LineStyle(), LineColor());
}

// ---- articles ----

bool TBaseArticle::readArticleKey(V key, V value) {
  static const KeyRule<TBaseArticle> rules[] = {
      {"FILENAME=", [](TBaseArticle& o, V v) { o.TextFile.assign(v); }},
      {"ALLOWCOPY=", [](TBaseArticle& o, V v) { o.AllowCopy = keyBool(v); }},
      {"OVERRIDEFONT=", [](TBaseArticle& o, V v) { o.OverrideFont = keyBool(v); }},
  };
  return applyRule(rules, *this, key, value);
}


// The keys a TFolvaneArticle reads (its own table first, then the shared groups it accepts).
void TFolvaneArticle::readKey(V key, V value) {
  static const KeyRule<TFolvaneArticle> rules[] = {
      {"WORDWRAP=", [](TFolvaneArticle& o, V v) { o.WordWrap = keyBool(v); }},
      {"SCROLLBAR=", [](TFolvaneArticle& o, V v) { o.ScrollBars = keyBool(v); }},
  };
  if (applyRule(rules, *this, key, value) || readArticleKey(key, value)) return;
  readSharedKey(key, value, kFontKeys | kHintKey | kEnterExitKeys);
}

TFolvaneLinkedArticle::TFolvaneLinkedArticle(QWidget* parent) : TBaseArticle(otLinkedArticle, parent) {}

// The keys a TFolvaneLinkedArticle reads (its own table first, then the shared groups it accepts).
void TFolvaneLinkedArticle::readKey(V key, V value) {
  if (readArticleKey(key, value)) return;
  readSharedKey(key, value, kFontKeys | kEnterExitKeys | kTextKey);
}

// ---- timers, media, browser, Flash ----

TFolvaneTimer::TFolvaneTimer(QWidget* parent) : TFolvaneObj(otTimer, parent) { resize(32, 32); }

// The keys a TFolvaneTimer reads (its own table first, then the shared groups it accepts).
void TFolvaneTimer::readKey(V key, V value) {
  static const KeyRule<TFolvaneTimer> rules[] = {
      {"OBJACTION=", [](TFolvaneTimer& o, V v) { o.TimerAction.assign(v); }},
      {"VARNAME=", [](TFolvaneTimer& o, V v) { o.VarName = keyVariable(v); }},
      {"AUTOSTART=", [](TFolvaneTimer& o, V v) { o.AutoStart = keyBool(v); }},
      {"INTERVAL=", [](TFolvaneTimer& o, V v) { o.Interval = keyInt(v); }},
      {"RUNONCE=", [](TFolvaneTimer& o, V v) { o.RunOnce = keyBool(v); }},
      {"AUTOSTOP=", [](TFolvaneTimer& o, V v) { o.AutoStop = keyBool(v); }},
  };
  applyRule(rules, *this, key, value);
}

// A timer keeps its 32 x 32 size whatever the text says and is never shown.
void TFolvaneTimer::endRead() { resize(32, 32); }

TFolvaneMediaPlayer::TFolvaneMediaPlayer(QWidget* parent) : TFolvaneObj(otMediaPlayer, parent) {
  fixTransparency(false);
}

Qt::CursorShape TFolvaneMediaPlayer::cursorShape() const {
  return ClickAction.empty() ? Qt::ArrowCursor : Qt::PointingHandCursor;
}

// The keys a TFolvaneMediaPlayer reads (its own table first, then the shared groups it accepts).
void TFolvaneMediaPlayer::readKey(V key, V value) {
  static const KeyRule<TFolvaneMediaPlayer> rules[] = {
      {"OBJACTION=", [](TFolvaneMediaPlayer& o, V v) { o.ClickAction.assign(v); }},
      {"OBJDONEACTION=", [](TFolvaneMediaPlayer& o, V v) { o.DoneAction.assign(v); }},
      {"OBJCANCELACTION=", [](TFolvaneMediaPlayer& o, V v) { o.CancelAction.assign(v); }},
      {"OBJPLAYACTION=", [](TFolvaneMediaPlayer& o, V v) { o.PlayAction.assign(v); }},
      {"VARNAME=", [](TFolvaneMediaPlayer& o, V v) { o.VarName = keyVariable(v); }},
      {"FILENAME=", [](TFolvaneMediaPlayer& o, V v) { o.FileName.assign(v); }},
      {"PICTSTYLE=", [](TFolvaneMediaPlayer& o, V v) { o.PaintMode = inRange(v, 0, 6, o.PaintMode); }},
      {"SHOWCONTROLS=", [](TFolvaneMediaPlayer& o, V v) { o.ShowControls = keyBool(v); }},
      {"LOOPPLAYBACK=", [](TFolvaneMediaPlayer& o, V v) { o.Loop = keyBool(v); }},
  };
  if (!applyRule(rules, *this, key, value)) readSharedKey(key, value, kEnterExitKeys);
}

// The video area and, when shown, the control bar along the bottom.
void TFolvaneMediaPlayer::PaintShape(QPainter& p) {
  QBrush face = fillBrush();
  if (face.style() == Qt::NoBrush) face = QBrush(pubColor(FillColor()));
  drawRectShape(p, rect(), face, LineWidth(), LineStyle(), LineColor());
  if (!ShowControls || height() < 30) return;
  const int lw = LineStyle() == fvpsClear ? 0 : std::max(0, LineWidth());
  QRect bar(lw, height() - lw - 24, width() - 2 * lw, 24);
  drawRectShape(p, bar, QBrush(pubColor(kColorBtnFace)), 1, fvpsRaised, 8421504);
}

TFolvaneWebBrowser::TFolvaneWebBrowser(QWidget* parent) : TFolvaneObj(otWebBrowser, parent) {
  fixTransparency(false);
}

// The keys a TFolvaneWebBrowser reads (its own table first, then the shared groups it accepts).
void TFolvaneWebBrowser::readKey(V key, V value) {
  static const KeyRule<TFolvaneWebBrowser> rules[] = {
      {"OBJACTION=", [](TFolvaneWebBrowser& o, V v) { o.BeforeAction.assign(v); }},
      {"OBJENTERACTION=", [](TFolvaneWebBrowser& o, V v) { o.DownloadBeginAction.assign(v); }},
      {"OBJEXITACTION=", [](TFolvaneWebBrowser& o, V v) { o.DownloadCompleteAction.assign(v); }},
      {"NAVCOMPACTION=", [](TFolvaneWebBrowser& o, V v) { o.AfterAction.assign(v); }},
      {"VARNAME=", [](TFolvaneWebBrowser& o, V v) { o.StatusVarName = keyVariable(v); }},
      {"SCROLLBAR=", [](TFolvaneWebBrowser& o, V v) { o.HideScrollBars = keyBool(v); }},
      {"FILENAME=", [](TFolvaneWebBrowser& o, V v) { o.DefaultURL.assign(v); }},
      {"TITLEVARNAME=", [](TFolvaneWebBrowser& o, V v) { o.TitleVarName = keyVariable(v); }},
      {"URLVARNAME=", [](TFolvaneWebBrowser& o, V v) { o.URLVarName = keyVariable(v); }},
      {"CONTEXTMENU=", [](TFolvaneWebBrowser& o, V v) { o.AllowContextMenu = keyBool(v); }},
      {"SILENTMODE=", [](TFolvaneWebBrowser& o, V v) { o.SilentMode = keyBool(v); }},
      {"TRAPPOPUPS=", [](TFolvaneWebBrowser& o, V v) { o.TrapPopupWindows = keyBool(v); }},
      {"SHOWTOOLBAR=", [](TFolvaneWebBrowser& o, V v) { o.ShowToolBar = keyBool(v); }},
      {"SHOWSTATUSBAR=", [](TFolvaneWebBrowser& o, V v) { o.ShowStatusBar = keyBool(v); }},
      {"ENHSECURITY=", [](TFolvaneWebBrowser& o, V v) { o.EnhancedSecurity = keyBool(v); }},
  };
  if (!applyRule(rules, *this, key, value)) readSharedKey(key, value, kFontKeys);
}

TFolvaneFlash::TFolvaneFlash(QWidget* parent) : TFolvaneObj(otFlash, parent) {}

// The keys a TFolvaneFlash reads (its own table first, then the shared groups it accepts).
void TFolvaneFlash::readKey(V key, V value) {
  static const KeyRule<TFolvaneFlash> rules[] = {
      {"OBJDONEACTION=", [](TFolvaneFlash& o, V v) { o.DoneAction.assign(v); }},
      {"OBJCANCELACTION=", [](TFolvaneFlash& o, V v) { o.CancelAction.assign(v); }},
      {"NAVCOMPACTION=", [](TFolvaneFlash& o, V v) { o.LoadedAction.assign(v); }},
      {"AUTOSTART=", [](TFolvaneFlash& o, V v) { o.AutoStart = keyBool(v); }},
      {"AUTOREWIND=", [](TFolvaneFlash& o, V v) { o.AutoRewind = keyBool(v); }},
      {"FILENAME=", [](TFolvaneFlash& o, V v) { o.FileName.assign(v); }},
      {"IMAGESTYLE=", [](TFolvaneFlash& o, V v) { o.ScaleMode = keyInt(v); }},
      {"CONTEXTMENU=", [](TFolvaneFlash& o, V v) { o.AllowContextMenu = keyBool(v); }},
      {"ENHSECURITY=", [](TFolvaneFlash& o, V v) { o.AllowScriptAccess = !keyBool(v); }},
      {"LOOPPLAYBACK=", [](TFolvaneFlash& o, V v) { o.Loop = keyBool(v); }},
      {"USEBKNDCOLOR=", [](TFolvaneFlash& o, V v) { o.UseBackgroundColor = keyBool(v); }},
      {"USEINTERNALLOOP=", [](TFolvaneFlash& o, V v) { o.UseFlashLoopSettings = keyBool(v); }},
  };
  applyRule(rules, *this, key, value);
}

// ---- factory ----

namespace {

using Maker = TFolvaneObj* (*)(QWidget*);

template <class T>
TFolvaneObj* make(QWidget* parent) {
  return new T(parent);
}

// The class of each type code 2..24.
constexpr Maker kMakers[] = {
    make<TFolvaneArticle>,    make<TFolvanePushBtn>,     make<TFolvanePicture>,
    make<TFolvaneRect>,       make<TFolvaneCircle>,      make<TFolvaneLine>,
    make<TFolvaneText>,       make<TFolvaneEditField>,   make<TFolvaneListBox>,
    make<TFolvaneComboBox>,   make<TFolvaneCheckBox>,    make<TFolvaneRadioBtn>,
    make<TFolvaneWebBrowser>, make<TFolvaneTimer>,       make<TFolvaneTrackBar>,
    make<TFolvaneRoundRect>,  make<TFolvaneMediaPlayer>, make<TFolvaneAnimator>,
    make<TFolvaneGroup>,      make<TFolvaneContainer>,   make<TFolvaneFlash>,
    make<TFolvanePolygon>,    make<TFolvaneLinkedArticle>};

}  // namespace

TFolvaneObj* createObject(const ObjectRecord& rec, QWidget* parent, QPoint areaOrigin) {
  if (rec.type() < 2 || rec.type() > 24) return nullptr;
  // Holders are made before their children, children in text order; an explicit stack keeps
  // deep nesting safe.
  struct Step {
    const ObjectRecord* rec;
    QWidget* parent;
  };
  TFolvaneObj* top = nullptr;
  std::vector<Step> pending{{&rec, parent}};
  while (!pending.empty()) {
    Step s = pending.back();
    pending.pop_back();
    TFolvaneObj* o = kMakers[s.rec->type() - 2](s.parent);
    o->readRecord(*s.rec, s.parent == parent ? areaOrigin : QPoint());
    if (!top) top = o;
    const auto& kids = s.rec->children();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) pending.push_back({it->get(), o});
  }
  return top;
}

}  // namespace rivaze::objects
