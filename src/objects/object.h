// TFolvaneObj, the base of every publication object on screen: a non-native child widget
// with the common properties, its painting (fill, pattern, border), its action scripts, the
// notifications from pages and the main window, hints, captions and short-cut keys.
#pragma once

#include "objects/context.h"
#include "publication/record.h"

#include <QFont>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace rivaze::objects {

class TFolvaneBackground;
class ImageCache;

// Notifications from the main window and the page list to objects.
enum FvmMessage : int {
  FVM_INITIALIZE = 1224, FVM_SUSPEND = 1225, FVM_VARCHANGED = 1226, FVM_PAGEEXIT = 1227,
  FVM_PAGEENTER = 1228, FVM_REFRESH = 1229, FVM_LAYOUTCHANGED = 1230, FVM_COMPOSE = 1233,
  FVM_RUNACTION = 1234, FVM_REALIGN = 1236, FVM_HOSTEDWINDOW = 1274,
};

// What a notification carries: two texts (variable name and value) or a number and a
// rectangle in page coordinates (FVM_REFRESH with 1).
struct Notice {
  FvmMessage message;
  std::string_view text1, text2;
  int param = 0;
  QRect rect;
};

// Object event codes passed with scripts.
enum ObjectEvent : int {
  evClick = 1, evRightClick = 2, evMouseEnter = 3, evMouseExit = 4, evSizeChanged = 5,
  evTextChanged = 6, evDone = 7, evBeforeNavigate = 8, evPageLoaded = 9, evDownloadBegin = 10,
  evDownloadComplete = 11, evHyperlink = 12, evInterval = 13, evPlayStarted = 14,
  evPlayCancelled = 15, evMovieLoaded = 16, evValueChanged = 17, evSelectionChanged = 18,
  evMovieScript = 19, evPageScript = 20, evDropped = 21, evValueChanging = 22, evDoubleClick = 25,
};

class TFolvaneObj;

// Sees every notification an object takes, before the object handles it (diagnostics and
// tests; none by default).
using NoticeObserver = std::function<void(const TFolvaneObj&, const Notice&)>;
void setNoticeObserver(NoticeObserver observer);
// Whether an observer is set (every notice must then reach every object).
bool hasNoticeObserver();

// Set while the main window closes: object events are not raised.
bool eventsSuppressed();
void setEventsSuppressed(bool on);

// The publication's marquee option: buttons and fields become tab stops and draw focus
// rectangles only while it is on.
bool marqueeShown();
void setMarqueeShown(bool on);

// Replaces the variables of a text with their values (texts without "[" come back unchanged).
std::string expandVariables(script::ScriptRuntime& rt, std::string_view text);

// The text a button draws: variables replaced, every "&" doubled and every "^" made the
// accelerator mark "&".
std::string captionText(script::ScriptRuntime& rt, std::string_view caption);

// A short-cut key code of the publication (virtual key + 8192 Shift, 16384 Ctrl, 32768 Alt)
// as a Qt key combination (0 when the key has no Qt form).
int qtKeyFromVirtual(int code);

// Orders the keyboard focus chain of the objects under the holder (each level's children by
// their tab order, equal ones in owner order).
void fixTabOrder(QWidget* holder);

// Places the docked objects among the holder's children (align 1 top, 2 bottom, 3 left,
// 4 right, 5 fill) inside the client rectangle, in child order.
void alignChildren(QWidget* holder, QRect client);

class TFolvaneObj : public QWidget {
  Q_OBJECT
 public:
  TFolvaneObj(int type, QWidget* parent);
  ~TFolvaneObj() override;

  // ---- context ----
  // What the object reaches as it runs (its runtime and image cache): taken from the surface
  // or object it is made on; null for an object made on another widget until it is given one.
  ObjectContext* context() const { return ctx_; }
  void setContext(ObjectContext* context) { ctx_ = context; }
  script::ScriptRuntime& runtime() const { return ctx_->runtime; }
  ImageCache& images() const { return ctx_->images; }

  // ---- identity ----
  int ObjType() const { return type_; }
  const std::string& Name() const { return name_; }
  void setName(std::string n) { name_ = std::move(n); }
  const char* className() const { return objects::className(type_); }

  // ---- reading: the record's common fields, then its keys in text order ----
  void readRecord(const ObjectRecord& rec, QPoint areaOrigin);
  // One key with its value as written; types read theirs, the rest is ignored.
  virtual void readKey(std::string_view key, std::string_view value);
  // Called once the keys have been read.
  virtual void endRead() {}

  // ---- common properties (setters return early when nothing changes) ----
  int LineWidth() const { return lineWidth_; }
  virtual void SetLineWidth(int w);
  int LineColor() const { return lineColor_; }
  void SetLineColor(int c);
  int LineStyle() const { return lineStyle_; }
  void SetLineStyle(int s);
  int FillColor() const { return fillColor_; }
  void SetFillColor(int c);
  int FillPattern() const { return fillPattern_; }
  virtual void SetFillPattern(int p);
  bool Transparent() const { return transparent_; }
  virtual void SetTransparent(bool t);
  virtual bool GetIsTransparent() const;
  bool VisibleState() const { return visibleState_; }
  void SetVisibleState(bool v);
  bool EnabledState() const { return enabledState_; }
  virtual void SetEnabledState(bool e);
  const std::string& Txt() const { return txt_; }
  virtual void SetTxt(std::string_view t);
  const std::string& Hint() const { return hint_; }
  int TabOrder() const { return tabOrder_; }
  int Align() const { return align_; }
  int ShortcutKey() const { return shortcut_; }
  int FontColor() const { return fontColor_; }
  void SetFontColor(int c);
  // The object's font; a change tells the type (styleChanged: bold, italic, underline or
  // strike-out differ from before).
  const QFont& objectFont() const { return font_; }
  void SetObjectFont(const QFont& f);
  // The character set a script gave the font (kept; texts are Unicode on screen).
  int FontCharset() const { return fontCharset_; }
  void SetFontCharset(int c) { fontCharset_ = c; }
  const std::string& EnterAction() const { return enterAction_; }
  const std::string& ExitAction() const { return exitAction_; }
  bool MouseInside() const { return mouseInside_; }

  // ---- scripts ----
  // Runs a script of this object: at once with flag 4, else posted to itself.
  void runAction(std::string_view script, int eventCode, int flags);
  // The script a type keeps for an object event (enter and exit here, clicks in the types);
  // null when the type has none.
  virtual const std::string* actionFor(int eventCode) const;
  // Raises an object event: its script runs at once (enter, exit) or posted (the rest),
  // only while the object is enabled and events are not suppressed.
  void raiseEvent(int eventCode);

  // ---- notifications ----
  // Takes a notification: the observer (if any) sees it, then notify handles it.
  void receive(const Notice& n);
  // Handles a notification; holders pass it on to their children afterwards (deliver()).
  virtual void notify(const Notice& n);
  // Child objects in child order (owner order).
  QList<TFolvaneObj*> childObjects() const;
  // Whether a change of the variable with that reference ("[NAME]", upper-cased) would make
  // this object do anything: the same tests its FVM_VARCHANGED handling makes, without the
  // work (children answer for themselves).
  virtual bool watchesVariable(std::string_view reference) const;

  // ---- variable binding ----
  // The bound variable as "[name]" (empty: none); types that read VARNAME= store it here.
  std::string VarName;
  // Whether a change notice's reference ("[NAME]", upper-cased) names the bound variable.
  bool namesBoundVariable(std::string_view reference) const;
  // Whether a text holds variable references and, upper-cased, the reference of a change.
  static bool mentionsVariable(const std::string& text, std::string_view reference);
  // To be called by setters of the texts watchesVariable looks at.
  void watchesMayHaveChanged() const;
  // Sets the bound variable (nothing when unbound); every object bound to it hears of it.
  void writeVariable(std::string_view value);
  // The bound variable's value now (empty when unbound).
  std::string boundValue() const;

  // ---- page relations ----
  // The page surface holding this object (the outer one when the master page lies on a page).
  TFolvaneBackground* page() const;
  // Sum of the positions of the enclosing groups and containers.
  QPoint offset() const;
  // Top-left corner in page-surface coordinates.
  QPoint pagePosition() const { return offset() + pos(); }
  // Redraws the part of the object (and its children) inside a page rectangle.
  void redrawRect(const QRect& pageRect);
  // Whether the object lies on the publication area of its page (it may take the focus).
  bool onVisiblePageArea() const;
  // Draws a short diagnostic text in the top-left corner (empty: none).
  void showMessage(const QString& text);

  // ---- keyboard ----
  // The mouse pointer: the hot-spot hand for buttons and lists and objects with a click
  // action, the drag hand for draggable objects without one, the text beam for fields.
  virtual Qt::CursorShape cursorShape() const;
  // Types with a short-cut key take it here: buttons press themselves, fields take the focus.
  virtual bool takesShortcut() const { return false; }
  virtual void pressShortcut();

  // ---- painting ----
  // Paints the object's face (fill and border by default).
  virtual void PaintShape(QPainter& p);
  // Paints the object and its children into another surface at (x, y).
  virtual void PaintTo(QPainter& p, int x, int y);
  // The fill brush anchored to the page, so patterns of neighbouring objects line up.
  QBrush fillBrush() const;

  // Hint shown for the mouse position (variables replaced).
  QString hintText() const;

 protected:
  void paintEvent(QPaintEvent*) override;
  bool event(QEvent* e) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  // The enter and exit events, each only when the mouse was outside (inside) before, the
  // object is enabled and events are not suppressed, so that they alternate strictly.
  void mouseEntered();
  void mouseLeft();
  // The mouse moved onto a child of this object (holders whose own area does not count their
  // children's windows take it).
  virtual void childMouseEntered() {}
  void resizeEvent(QResizeEvent*) override;
  // The object takes the mouse while a button is held (presses do not reach the page); a
  // left or right release paired with a press of the same button inside the object clicks.
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  // A quick second press: a press like any other, and the double-click event for types
  // that keep a script for it.
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  // A paired release inside the object: left raises the click, right the right click.
  virtual void clicked(Qt::MouseButton button);

  // Shared key groups a type accepts (see readSharedKey).
  enum SharedKeys : unsigned {
    kFontKeys = 1, kHintKey = 2, kShortcutKey = 4, kEnterExitKeys = 8, kTextKey = 16,
  };
  // Reads a key of the shared groups in mask; false when it is none of them.
  bool readSharedKey(std::string_view key, std::string_view value, unsigned mask);
  // Recomputes IsTransparent and tells the widget whether Qt must paint what lies under it.
  void updateTransparency();
  // Stores the flag a type fixes; nullopt returns to the fill rules.
  void fixTransparency(std::optional<bool> fixed);
  // FVM_INITIALIZE: the type takes its initial state and pushes it into its variable.
  virtual void initializeBinding() {}
  // Whether the FVM_INITIALIZE being handled comes from a publication started in place of
  // another one (RunFolvane): variables carried over may then have to be emptied.
  bool chainedStart() const { return chainedStart_; }
  // FVM_VARCHANGED naming the bound variable: the type follows the new value.
  virtual void boundVariableChanged(std::string_view value) { (void)value; }
  virtual void FillChanged() {}
  virtual void LineChanged() {}
  virtual void FontChanged(bool styleChanged) {
    (void)styleChanged;
    update();
  }
  virtual void FontColorChanged() { update(); }
  // Lays out docked children inside the client area.
  void realignChildren();
  // The client area docked children fill: the rectangle less the border.
  virtual QRect clientRect() const;

  std::string txt_, hint_, enterAction_, exitAction_;
  int fontColor_ = 0;
  int fontCharset_ = 1;

 private:
  bool chainedStart_ = false;
  ObjectContext* ctx_ = nullptr;
  int type_;
  std::string name_;
  int lineWidth_ = 1, lineColor_ = 0, lineStyle_ = 0;
  int fillColor_ = -2147483633, fillPattern_ = 0;
  bool transparent_ = false, isTransparent_ = false;
  std::optional<bool> fixedTransparency_;
  bool visibleState_ = true, enabledState_ = true;
  int tabOrder_ = 0, align_ = 0, shortcut_ = 0;
  bool mouseInside_ = false;
  Qt::MouseButtons pressed_;  // buttons pressed inside the object and not yet released
  QFont font_;
  QString message_;
};

// Coordinates and sizes are kept within this distance of the origin: a publication that
// gives more only overflows the geometry arithmetic.
inline constexpr int kMaxCoordinate = 1000000;

// Converts a value of the publication text: integers ("a value that is not a number is 0"),
// Yes/No and variable names in brackets.
int keyInt(std::string_view value);
bool keyBool(std::string_view value);
std::string keyVariable(std::string_view value);

}  // namespace rivaze::objects
