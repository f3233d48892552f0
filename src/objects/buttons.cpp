// Push buttons, check boxes and radio buttons: the state machine, variable binding, the
// keyboard presses and the faces.
#include "objects/buttons.h"

#include "objects/file_names.h"
#include "objects/image_cache.h"
#include "objects/key_rules.h"
#include "objects/painting.h"
#include "platform/codepage.h"
#include "script/vartypes.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <memory>

namespace rivaze::objects {

namespace {

using V = std::string_view;

// The veil laid over disabled faces: light grey at 165 of 255.
const QColor kVeil(192, 192, 192, 165);
// Grey of embossed disabled captions and of button shadows.
const QColor kShadow(128, 128, 128);
constexpr int kShadowColor = 8421504;

// The classic 3-D look for unthemed glyphs, made once.
QStyle* classicStyle() {
  static std::unique_ptr<QStyle> style(QStyleFactory::create(QStringLiteral("Windows")));
  return style ? style.get() : QApplication::style();
}

// Horizontal alignment flag of an Alignment value (1 left, 4 right, anything else centre).
int horizontalFlag(int alignment) {
  return alignment == 1 ? Qt::AlignLeft : alignment == 4 ? Qt::AlignRight : Qt::AlignHCenter;
}

}  // namespace

QFont fontAt96Dpi(const QFont& f) {
  QFont out = f;
  if (f.pointSizeF() > 0) out.setPixelSize(std::max(1, int(std::lround(f.pointSizeF() * 96.0 / 72.0))));
  return out;
}

// ---- TFolvaneButton ----------------------------------------------------------------------

TFolvaneButton::TFolvaneButton(int type, QWidget* parent) : TFolvaneObj(type, parent) {}

const std::string* TFolvaneButton::actionFor(int eventCode) const {
  return eventCode == evClick ? &ClickAction : TFolvaneObj::actionFor(eventCode);
}

void TFolvaneButton::SetUseXPTheme(bool on) {
  if (on == UseXPTheme) return;
  UseXPTheme = on;
  updateTransparency();
  update();
}

int TFolvaneButton::ButtonStyle() const { return bsStandard; }

// The keys all three kinds read (their own tables come first).
bool TFolvaneButton::readButtonKey(V key, V value) {
  static const KeyRule<TFolvaneButton> rules[] = {
      {"OBJACTION=", [](TFolvaneButton& o, V v) { o.ClickAction.assign(v); }},
      {"ALIGN=", [](TFolvaneButton& o, V v) { o.CaptionAlign = keyInt(v); }},
      {"XPTHEME=", [](TFolvaneButton& o, V v) { o.SetUseXPTheme(keyBool(v)); }},
      {"INITSTATE=", [](TFolvaneButton& o, V v) { o.InitialState = inRange(v, 0, 2, 0); }},
  };
  if (applyRule(rules, *this, key, value)) return true;
  return readSharedKey(key, value, kFontKeys | kHintKey | kShortcutKey | kEnterExitKeys | kTextKey);
}

void TFolvaneButton::setState(int s) {
  if (s == state_) return;
  state_ = s;
  // A see-through button repaints in place: Qt draws what lies under it first. Hiding it
  // would take the mouse grab away (the release would never come) and raise exit and enter.
  update();
}

void TFolvaneButton::DoClick() {
  if (StandAlone && onClick) {
    onClick();
    return;
  }
  raiseEvent(evClick);
}

// Press: standard styles look down, toggles and radios look "pressing".
void TFolvaneButton::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return TFolvaneObj::mousePressEvent(e);
  e->accept();
  tracking_ = true;
  stateAtPress_ = state_;
  setState(ButtonStyle() <= bsStandardBknd ? fvbsDown : fvbsHot);
}

// Moving while held: the pressed look inside, the look at press outside.
void TFolvaneButton::mouseMoveEvent(QMouseEvent* e) {
  e->accept();
  if (!tracking_) return;
  const bool inside = rect().contains(e->position().toPoint());
  int wanted = stateAtPress_;
  if (inside) wanted = ButtonStyle() <= bsStandardBknd ? fvbsDown : fvbsHot;
  setState(wanted);
}

// Release: the new state by style and place, then the click when inside (a selected radio
// button does not click again).
void TFolvaneButton::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return TFolvaneObj::mouseReleaseEvent(e);
  e->accept();
  if (!tracking_) return;
  tracking_ = false;
  const bool inside = rect().contains(e->position().toPoint());
  const int style = ButtonStyle();
  int next;
  if (inside) next = style <= bsStandardBknd ? stateAtPress_ : style == bsToggle ? (stateAtPress_ == fvbsDown ? fvbsUp : fvbsDown) : fvbsDown;
  else next = style <= bsStandardBknd ? fvbsUp : stateAtPress_;
  setState(next);
  if (!inside) return;
  if (style == bsRadio && stateAtPress_ == fvbsDown) return;
  DoClick();
}

void TFolvaneButton::pressFor(int ms) {
  const QPointF centre(width() / 2.0, height() / 2.0);
  QMouseEvent down(QEvent::MouseButtonPress, centre, mapToGlobal(centre), Qt::LeftButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(this, &down);
  QPointer<TFolvaneButton> self(this);
  QTimer::singleShot(ms, this, [self, centre] {
    if (!self) return;
    QMouseEvent up(QEvent::MouseButtonRelease, centre, self->mapToGlobal(centre), Qt::LeftButton, Qt::NoButton,
                   Qt::NoModifier);
    QApplication::sendEvent(self, &up);
  });
}

// Enter or Space on a focused button presses it for 100 ms (marquee option on).
void TFolvaneButton::keyPressEvent(QKeyEvent* e) {
  const int k = e->key();
  if (marqueeShown() && !e->isAutoRepeat() && (k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Space)) {
    e->accept();
    pressFor(100);
    return;
  }
  TFolvaneObj::keyPressEvent(e);
}

void TFolvaneButton::focusInEvent(QFocusEvent* e) {
  TFolvaneObj::focusInEvent(e);
  update();
}

void TFolvaneButton::focusOutEvent(QFocusEvent* e) {
  TFolvaneObj::focusOutEvent(e);
  update();
}

void TFolvaneButton::updateTabStop() {
  setFocusPolicy(onVisiblePageArea() && marqueeShown() ? Qt::StrongFocus : Qt::NoFocus);
}

// The caption names the variable (radio buttons write it, check boxes re-size to it).
bool TFolvaneButton::watchesVariable(std::string_view reference) const {
  return TFolvaneObj::watchesVariable(reference) || mentionsVariable(txt_, reference);
}

// Initialisation and layout changes decide the tab stop; a caption naming the changed
// variable redraws (and re-sizes when sized to it).
void TFolvaneButton::notify(const Notice& n) {
  TFolvaneObj::notify(n);
  if (n.message == FVM_INITIALIZE || n.message == FVM_LAYOUTCHANGED) updateTabStop();
  if (n.message != FVM_VARCHANGED || txt_.find('[') == std::string::npos) return;
  if (platform::toUpper(txt_).find(n.text1) == std::string::npos) return;
  if (auto* box = qobject_cast<TFolvaneCheckBox*>(this)) box->applyAutoSize();
  update();
}

QString TFolvaneButton::preparedCaption() const {
  QString text = platform::fromCodePage(captionText(runtime(), txt_));
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  return text;
}

void TFolvaneButton::drawCaption(QPainter& p, const QRect& r, int flags) const {
  p.save();
  p.setFont(fontAt96Dpi(objectFont()));
  p.setPen(isEnabled() ? pubColor(FontColor()) : kShadow);
  p.drawText(r, flags | Qt::TextShowMnemonic, preparedCaption());
  p.restore();
}

void TFolvaneButton::drawFocus(QPainter& p, const QRect& r) const {
  if (!hasFocus() || !marqueeShown() || focusPolicy() == Qt::NoFocus) return;
  p.save();
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(QPen(Qt::black, 1, Qt::DotLine));
  p.setBrush(Qt::NoBrush);
  p.drawRect(r.adjusted(0, 0, -1, -1));
  p.restore();
}

// ---- TFolvanePushBtn ---------------------------------------------------------------------

TFolvanePushBtn::TFolvanePushBtn(QWidget* parent) : TFolvaneButton(otPushButton, parent) {}

const std::string* TFolvanePushBtn::actionFor(int eventCode) const {
  return eventCode == evRightClick ? &RClickAction : TFolvaneButton::actionFor(eventCode);
}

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

int TFolvanePushBtn::ButtonStyle() const { return GetIsTransparent() ? bsStandardBknd : bsStandard; }

bool TFolvanePushBtn::hasHoverImage() const {
  return (ImageStyle == 1 && !LibImage.empty()) || (ImageStyle == 2 && !OverImage.empty());
}

// Hot under the mouse when there is a hover picture or the theme draws one.
void TFolvanePushBtn::enterEvent(QEnterEvent* e) {
  if (!tracking_ && state_ != fvbsHot && isEnabled() && (hasHoverImage() || usesTheme())) setState(fvbsHot);
  TFolvaneButton::enterEvent(e);
}

void TFolvanePushBtn::leaveEvent(QEvent* e) {
  if (state_ == fvbsHot && !tracking_) setState(fvbsUp);
  TFolvaneButton::leaveEvent(e);
}

// The frame: the theme's bevel, the publication's bevel inside the border, or none.
QRect TFolvanePushBtn::drawFrame(QPainter& p, QPoint& shift) {
  const bool pressed = state_ == fvbsDown;
  const bool depress = ImageStyle != 1 && DepressEffect;
  const int lw = LineStyle() == fvpsClear ? 0 : std::max(0, LineWidth());
  QRect content = rect().adjusted(lw, lw, -lw, -lw);
  if (usesTheme()) {
    QStyleOptionButton opt;
    opt.initFrom(this);
    opt.rect = rect();
    opt.state &= ~(QStyle::State_Sunken | QStyle::State_Raised | QStyle::State_MouseOver);
    opt.state |= pressed ? QStyle::State_Sunken : QStyle::State_Raised;
    if (state_ == fvbsHot) opt.state |= QStyle::State_MouseOver;
    style()->drawControl(QStyle::CE_PushButtonBevel, &opt, &p, this);
    if (pressed && depress) shift = {1, 1};
    return content;
  }
  TFolvaneObj::PaintShape(p);
  if (BevelWidth <= 0) {
    if (pressed && depress) shift = {1, 1};
    return content;
  }
  const int bw = BevelWidth;
  QRect bevel = content;
  content = content.adjusted(bw, bw, -bw, -bw);
  if (lw > 0 && pressed) {
    p.fillRect(QRect(bevel.left(), bevel.top(), bevel.width(), bw), kShadow);
    p.fillRect(QRect(bevel.left(), bevel.top(), bw, bevel.height()), kShadow);
    shift = {bw, bw};
  } else {
    drawBevel(p, bevel, bw, !pressed, kShadowColor);
    if (pressed) shift = {1, 1};
  }
  return content;
}

TFolvanePushBtn::FaceImage TFolvanePushBtn::faceImage() const {
  if (ImageStyle == 1 && !LibImage.empty()) return {LibImage, kColorDefault, state_ == fvbsDown ? 1 : state_ == fvbsHot ? 2 : 0};
  if (ImageStyle != 2) return {};
  if (state_ == fvbsDown) return DownImage.empty() ? FaceImage{OverImage, OverTransparentColor} : FaceImage{DownImage, DownTransparentColor};
  if (state_ == fvbsHot) return {OverImage, OverTransparentColor};
  return {UpImage, UpTransparentColor};
}

// Image and caption: stacked (Alignment 2), image right (4) or image left; with overlay text
// the caption keeps its image-less place and the image goes to its side or the centre.
void TFolvanePushBtn::layoutFace(const QRect& content, QSize image, QRect& imageAt, QRect& captionAt) const {
  const QFontMetrics fm(fontAt96Dpi(objectFont()));
  const QString text = preparedCaption();
  const QSize t = text.isEmpty() ? QSize(0, 0) : fm.size(Qt::TextShowMnemonic, text);
  const int gap = text.isEmpty() ? 0 : kCaptionGap;
  const QPoint c = content.center();
  const int lw = LineStyle() == fvpsClear ? 0 : std::max(0, LineWidth());
  if (OverlayText) {
    captionAt = content.adjusted(4, 4, -4, -4);
    int x = c.x() - image.width() / 2;
    if (CaptionAlign == 1) x = content.left() + lw + kCaptionGap;
    else if (CaptionAlign == 4) x = content.right() + 1 - lw - kCaptionGap - image.width();
    imageAt = QRect(QPoint(x, c.y() - image.height() / 2), image);
    return;
  }
  if (CaptionAlign == 2) {
    const int top = c.y() - (image.height() + gap + t.height()) / 2;
    imageAt = QRect(QPoint(c.x() - image.width() / 2, top), image);
    captionAt = QRect(c.x() - t.width() / 2, top + image.height() + gap, t.width(), t.height());
    return;
  }
  const int left = c.x() - (image.width() + gap + t.width()) / 2;
  const bool imageRight = CaptionAlign == 4;
  imageAt = QRect(QPoint(imageRight ? left + t.width() + gap : left, c.y() - image.height() / 2), image);
  captionAt = QRect(imageRight ? left : left + image.width() + gap, c.y() - t.height() / 2, t.width(), t.height());
}

void TFolvanePushBtn::paintCaption(QPainter& p, const QRect& r, int flags, bool embossed) const {
  if (compositionFlags().captionOmitted) return;
  if (!embossed) return drawCaption(p, r, flags);
  p.save();
  p.setFont(fontAt96Dpi(objectFont()));
  p.setPen(Qt::white);
  p.drawText(r, flags | Qt::TextShowMnemonic, preparedCaption());
  p.setPen(kShadow);
  p.drawText(r.translated(-1, -1), flags | Qt::TextShowMnemonic, preparedCaption());
  p.restore();
}

// The face: frame, image (cache, key colour, library thirds), caption by Alignment, the
// disabled look (embossed caption and veiled image, or a veil over everything), focus.
void TFolvanePushBtn::PaintShape(QPainter& p) {
  QPoint shift;
  const QRect content = drawFrame(p, shift).translated(shift);
  paintFace(p, content);
  const int lw = LineStyle() == fvpsClear ? 0 : std::max(0, LineWidth());
  const bool embossed = !isEnabled() && ((GetIsTransparent() && lw == 0) || usesTheme() || StandAlone);
  if (!isEnabled() && !embossed) p.fillRect(rect(), kVeil);
  const int bevel = usesTheme() ? 0 : BevelWidth;
  drawFocus(p, rect().adjusted(lw + bevel + 2, lw + bevel + 2, -(lw + bevel + 2), -(lw + bevel + 2)));
}

void TFolvanePushBtn::printFace(QPainter& p) {
  const int lw = LineStyle() == fvpsClear ? 0 : std::max(0, LineWidth());
  const int inset = lw + (usesTheme() || BevelWidth <= 0 ? 0 : BevelWidth);
  paintFace(p, rect().adjusted(inset, inset, -inset, -inset));
}

// Image and caption inside the content area.
void TFolvanePushBtn::paintFace(QPainter& p, const QRect& content) {
  const int lw = LineStyle() == fvpsClear ? 0 : std::max(0, LineWidth());
  const bool embossed = !isEnabled() && ((GetIsTransparent() && lw == 0) || usesTheme() || StandAlone);
  ImageCache& cache = images();
  const FaceImage face = faceImage();
  const std::string file = face.file.empty() ? std::string() : resolveFileName(*context(), face.file);
  CacheFetch f = file.empty() ? CacheFetch{} : cache.fetch(file, face.key);
  QSize image;
  if (f) {
    image = QSize(f.image->ImageWidth(), f.image->ImageHeight());
    if (face.frame >= 0) image.setWidth(image.width() / 3);  // under 3 pixels wide: nothing
  }
  int flags = horizontalFlag(CaptionAlign) | Qt::AlignVCenter;
  if (f && !image.isEmpty()) {
    QRect imageAt, captionAt;
    layoutFace(content, image, imageAt, captionAt);
    p.save();
    p.setClipRect(imageAt);
    const QPoint origin = imageAt.topLeft() - QPoint(face.frame > 0 ? face.frame * image.width() : 0, 0);
    if (f.keyRegion) p.setClipRegion(f.keyRegion->translated(origin), Qt::IntersectClip);
    f.image->draw(p, origin.x(), origin.y());
    if (embossed) p.fillRect(imageAt, kVeil);
    p.restore();
    paintCaption(p, captionAt, OverlayText ? flags : Qt::AlignCenter, embossed);
  } else {
    paintCaption(p, content.adjusted(4, 4, -4, -4), flags, embossed);
  }
  if (f) cache.release(f.image);
  // The up picture drawn, the others are fetched so the next look draws at once.
  if (ImageStyle == 2 && state_ == fvbsUp)
    for (const auto& [name, key] : {std::pair{DownImage, DownTransparentColor}, std::pair{OverImage, OverTransparentColor}})
      if (!name.empty()) cache.prefetch(resolveFileName(*context(), name), key);
}

// ---- TFolvaneCheckBox and TFolvaneRadioBtn -------------------------------------------------

TFolvaneCheckBox::TFolvaneCheckBox(QWidget* parent, int type) : TFolvaneButton(type, parent) {
  CaptionAlign = 1;
  UseXPTheme = true;
  fixTransparency(true);
}

// The keys a TFolvaneCheckBox reads (its own table first, then the shared groups it accepts).
void TFolvaneCheckBox::readKey(V key, V value) {
  static const KeyRule<TFolvaneCheckBox> rules[] = {
      {"VARNAME=", [](TFolvaneCheckBox& o, V v) { o.VarName = keyVariable(v); }},
      {"AUTOSIZE=", [](TFolvaneCheckBox& o, V v) { o.AutoSize = keyBool(v); }},
  };
  if (!applyRule(rules, *this, key, value)) readButtonKey(key, value);
}

void TFolvaneCheckBox::endRead() {
  state_ = InitialState == 1 ? fvbsDown : fvbsUp;
  applyAutoSize();
}

// (w + 3) x (h + 3) of the caption, the glyph and gap added across or below.
void TFolvaneCheckBox::SetTxt(std::string_view t) {
  if (t == txt_) return;
  TFolvaneButton::SetTxt(t);
  applyAutoSize();
}

void TFolvaneCheckBox::FontChanged(bool styleChanged) {
  TFolvaneButton::FontChanged(styleChanged);
  applyAutoSize();
}

void TFolvaneCheckBox::applyAutoSize() {
  if (!AutoSize) return;
  const QFontMetrics fm(fontAt96Dpi(objectFont()));
  const QString text = preparedCaption();
  QSize s = text.isEmpty() ? QSize(kGlyphSize, fm.height())
                           : fm.size(Qt::TextShowMnemonic, text);
  if (CaptionAlign == 2) s.rheight() += kGlyphSize + kCaptionGap;
  else s.rwidth() += kGlyphSize + kCaptionGap;
  resize(std::max(kGlyphSize, s.width() + 3), std::max(kGlyphSize, s.height() + 3));
}

QRect TFolvaneCheckBox::glyphRect() const {
  const bool captioned = !txt_.empty();
  if (CaptionAlign == 2) {
    const int textH = captioned ? QFontMetrics(fontAt96Dpi(objectFont())).height() + kCaptionGap : 0;
    return QRect((width() - kGlyphSize) / 2, (height() - kGlyphSize - textH) / 2, kGlyphSize, kGlyphSize);
  }
  const int x = CaptionAlign == 4 ? width() - kGlyphSize : 0;
  return QRect(x, (height() - kGlyphSize) / 2, kGlyphSize, kGlyphSize);
}

QRect TFolvaneCheckBox::captionRect() const {
  const QRect g = glyphRect();
  if (CaptionAlign == 2) return QRect(0, g.bottom() + 1 + kCaptionGap, width(), height() - g.bottom() - 1 - kCaptionGap);
  if (CaptionAlign == 4) return QRect(0, 0, g.left() - kCaptionGap, height());
  return QRect(g.right() + 1 + kCaptionGap, 0, width() - g.right() - 1 - kCaptionGap, height());
}

// The glyph (themed with the application style, else the classic one) and the caption.
void TFolvaneCheckBox::PaintShape(QPainter& p) {
  if (!GetIsTransparent() || (!usesTheme() && FillPattern() != 1)) p.fillRect(rect(), fillBrush());
  QStyleOptionButton opt;
  opt.initFrom(this);
  opt.rect = glyphRect();
  opt.state &= ~(QStyle::State_On | QStyle::State_Off | QStyle::State_Sunken | QStyle::State_MouseOver);
  opt.state |= state_ == fvbsDown ? QStyle::State_On : QStyle::State_Off;
  if (state_ == fvbsHot) opt.state |= QStyle::State_Sunken;
  if (usesTheme() && MouseInside()) opt.state |= QStyle::State_MouseOver;
  QStyle* s = usesTheme() ? QApplication::style() : classicStyle();
  p.save();
  p.setRenderHint(QPainter::Antialiasing, usesTheme());
  p.setClipRect(opt.rect);
  s->drawPrimitive(ObjType() == otRadioButton ? QStyle::PE_IndicatorRadioButton : QStyle::PE_IndicatorCheckBox, &opt, &p,
                   this);
  p.restore();
  const QRect text = captionRect();
  const int flags = (CaptionAlign == 2 ? Qt::AlignHCenter | Qt::AlignTop : Qt::AlignLeft | Qt::AlignVCenter);
  drawCaption(p, text, flags);
  drawFocus(p, QFontMetrics(fontAt96Dpi(objectFont()))
                   .boundingRect(text, flags | Qt::TextShowMnemonic, preparedCaption())
                   .adjusted(-1, -1, 1, 1)
                   .intersected(rect()));
}

// A themed box shows its hot look under the mouse.
void TFolvaneCheckBox::enterEvent(QEnterEvent* e) {
  TFolvaneButton::enterEvent(e);
  if (usesTheme()) update();
}

void TFolvaneCheckBox::leaveEvent(QEvent* e) {
  TFolvaneButton::leaveEvent(e);
  if (usesTheme()) update();
}

// The initial state, pushed into the variable when checked; a publication started in place of
// another one also empties a carried-over variable of an unchecked box.
void TFolvaneCheckBox::initializeBinding() {
  state_ = InitialState == 1 ? fvbsDown : fvbsUp;
  update();
  if (state_ == fvbsDown) writeVariable("Checked");
  else if (chainedStart()) writeVariable("");
}

// Checked by a Boolean true word (before any "+"), else cleared.
void TFolvaneCheckBox::boundVariableChanged(V value) {
  setState(script::isTrueWord(value) ? fvbsDown : fvbsUp);
}

void TFolvaneCheckBox::DoClick() {
  writeVariable(state_ == fvbsDown ? "Checked" : "");
  TFolvaneButton::DoClick();
}

// The initial state; a selected radio button writes its caption, an unselected one empties a
// variable carried over from the publication it replaced.
void TFolvaneRadioBtn::initializeBinding() {
  state_ = InitialState == 1 ? fvbsDown : fvbsUp;
  update();
  if (state_ == fvbsDown) writeVariable(variableCaption());
  else if (chainedStart()) writeVariable("");
}

// Selected exactly when the value is this button's caption: the group follows one variable.
void TFolvaneRadioBtn::boundVariableChanged(V value) {
  const QString mine = platform::fromCodePage(variableCaption());
  setState(mine.compare(platform::fromCodePage(value), Qt::CaseInsensitive) == 0 ? fvbsDown : fvbsUp);
}

// A selected radio button whose caption names the changed variable writes its new caption.
void TFolvaneRadioBtn::notify(const Notice& n) {
  TFolvaneCheckBox::notify(n);
  if (n.message != FVM_VARCHANGED || namesBoundVariable(n.text1) || state_ != fvbsDown) return;
  if (txt_.find('[') == std::string::npos || platform::toUpper(txt_).find(n.text1) == std::string::npos) return;
  writeVariable(variableCaption());
}

void TFolvaneRadioBtn::DoClick() {
  if (state_ == fvbsDown) writeVariable(variableCaption());
  TFolvaneButton::DoClick();
}

}  // namespace rivaze::objects
