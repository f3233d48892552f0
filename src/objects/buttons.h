// The three button kinds: push button, check box and radio button. They draw themselves,
// follow one press-and-release state machine, may bind their state to a variable and run a
// click script.
#pragma once

#include "objects/object.h"

#include <functional>
#include <string>

namespace rivaze::objects {

// How the state machine behaves.
enum TFolvaneBtnStyles : int { bsStandard = 0, bsStandardBknd = 1, bsToggle = 2, bsRadio = 3 };
// The looks of a button: up, down (pressed, checked, selected), hot or pressing.
enum TFolvaneBtnLook : int { fvbsUp = 0, fvbsDown = 1, fvbsHot = 2 };

// Side of the check and radio glyphs, whatever the style's own metric.
inline constexpr int kGlyphSize = 13;
// Gap between a glyph or image and the caption.
inline constexpr int kCaptionGap = 4;

// The font of an object at 96 pixels per inch: its pixel size follows from the points, so the
// screen's resolution never moves a caption.
QFont fontAt96Dpi(const QFont& f);

class TFolvaneButton : public TFolvaneObj {
  Q_OBJECT
 public:
  TFolvaneButton(int type, QWidget* parent);
  bool takesShortcut() const override { return true; }
  const std::string* actionFor(int eventCode) const override;
  virtual void SetUseXPTheme(bool on);
  // The button's behaviour: push buttons 0 (1 when transparent), check boxes 2, radio 3.
  virtual int ButtonStyle() const;
  // Updates the variable (check and radio) and runs the click (handler or posted script).
  virtual void DoClick();
  // The look now (TFolvaneBtnLook).
  int state() const { return state_; }
  // Changes the look and repaints when it differs.
  void setState(int s);
  // Whether the button draws with the platform theme (themes always count as present).
  bool usesTheme() const { return UseXPTheme; }
  // Presses the button for ms milliseconds: a left press now, the release after.
  void pressFor(int ms);
  void pressShortcut() override { pressFor(150); }

  std::string ClickAction;
  int CaptionAlign = 2;  // 1 left, 2 centre, 4 right
  int InitialState = 0;
  bool UseXPTheme = false, StandAlone = false, AutoSize = false;
  // The handler a stand-alone button calls instead of its click script.
  std::function<void()> onClick;

 protected:
  bool readButtonKey(std::string_view key, std::string_view value);
  void notify(const Notice& n) override;
  bool watchesVariable(std::string_view reference) const override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  // A quick second press is a press like the first: two clicks.
  void mouseDoubleClickEvent(QMouseEvent* e) override { mousePressEvent(e); }
  void keyPressEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  // The caption as drawn: variables replaced, "&" doubled, "^" the mnemonic mark.
  QString preparedCaption() const;
  // Draws the caption in r with the flags (mnemonics shown), grey when disabled.
  void drawCaption(QPainter& p, const QRect& r, int flags) const;
  // Draws the dotted focus rectangle when the button has the keyboard focus.
  void drawFocus(QPainter& p, const QRect& r) const;
  // Tab stop: on the visible page area and the marquee option on.
  void updateTabStop();

  int state_ = fvbsUp, stateAtPress_ = fvbsUp;
  bool tracking_ = false;
};

class TFolvanePushBtn : public TFolvaneButton {
  Q_OBJECT
 public:
  explicit TFolvanePushBtn(QWidget* parent);
  void readKey(std::string_view key, std::string_view value) override;
  void PaintShape(QPainter& p) override;
  // Draws only the image and the caption, as in the up look (printing draws the frame itself).
  void printFace(QPainter& p);
  bool GetIsTransparent() const override;
  int ButtonStyle() const override;
  const std::string* actionFor(int eventCode) const override;
  std::string RClickAction, UpImage, DownImage, OverImage, LibImage;
  int ImageStyle = 0, BevelWidth = 2;
  int UpTransparentColor = kColorDefault, DownTransparentColor = kColorDefault,
      OverTransparentColor = kColorDefault;
  bool OverlayText = false, DepressEffect = true;

 protected:
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;

 private:
  // Whether an image exists for the hot look.
  bool hasHoverImage() const;
  // Draws the frame for the look; returns the content area and the shift of the content.
  QRect drawFrame(QPainter& p, QPoint& shift);
  // The picture of the look: file, key colour and library frame (-1: the whole picture).
  struct FaceImage {
    std::string file;
    int key = kColorDefault, frame = -1;
  };
  FaceImage faceImage() const;
  // Where image and caption lie in the content area for an image of that size.
  void layoutFace(const QRect& content, QSize image, QRect& imageAt, QRect& captionAt) const;
  // Draws the image and the caption inside the content area.
  void paintFace(QPainter& p, const QRect& content);
  // Draws the caption by the enabled or disabled rules.
  void paintCaption(QPainter& p, const QRect& r, int flags, bool embossed) const;
};

// Check box and radio button: the same keys, a square or a round glyph.
class TFolvaneCheckBox : public TFolvaneButton {
  Q_OBJECT
 public:
  explicit TFolvaneCheckBox(QWidget* parent, int type = otCheckBox);
  void readKey(std::string_view key, std::string_view value) override;
  void endRead() override;
  void PaintShape(QPainter& p) override;
  int ButtonStyle() const override { return bsToggle; }
  void DoClick() override;
  // A new caption re-sizes a box sized to its caption.
  void SetTxt(std::string_view t) override;
  // Sizes the box to its caption when AutoSize is set.
  void applyAutoSize();
  // Where the glyph and the caption lie.
  QRect glyphRect() const;
  QRect captionRect() const;

 protected:
  void initializeBinding() override;
  void boundVariableChanged(std::string_view value) override;
  // A new font re-sizes a box sized to its caption.
  void FontChanged(bool styleChanged) override;
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;
};

class TFolvaneRadioBtn : public TFolvaneCheckBox {
  Q_OBJECT
 public:
  explicit TFolvaneRadioBtn(QWidget* parent) : TFolvaneCheckBox(parent, otRadioButton) {}
  int ButtonStyle() const override { return bsRadio; }
  void DoClick() override;
  // The caption a selected radio button writes into its variable.
  std::string variableCaption() const { return captionText(runtime(), txt_); }

 protected:
  void initializeBinding() override;
  void boundVariableChanged(std::string_view value) override;
  void notify(const Notice& n) override;
};

}  // namespace rivaze::objects
