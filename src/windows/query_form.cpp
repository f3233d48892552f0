// The query dialog: layout from the font's metrics, the picture or built-in icon, the buttons.
#include "objects/accessibility.h"
#include "windows/query_form.h"

#include "platform/dialogs.h"
#include "platform/window_frames.h"
#include "script/events.h"
#include "script/runtime.h"
#include "windows/dialog_look.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShowEvent>

#include <algorithm>
#include <climits>

namespace rivaze::windows {

namespace {

// Designed places of the picture frame and the message.
constexpr QRect kDesignedPanel(12, 16, 32, 32);
// The prompt's top before vertical centring; layoutQuery later moves either the prompt or the
// picture frame so that the two are centred on each other.
constexpr int kDesignedPromptTop = 14;

// Keeps the mouse pointer visible as an arrow while a dialog is up, and gives it back after.
class PointerShown {
 public:
  // The override cursor is pushed only when a GUI application exists, and set_ records that push
  // so the destructor pops exactly the one it added.
  PointerShown() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
      QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
      set_ = true;
    }
  }
  ~PointerShown() {
    if (set_) QGuiApplication::restoreOverrideCursor();
  }
  // Copying is disabled because a copy would restore the cursor a second time.
  PointerShown(const PointerShown&) = delete;
  PointerShown& operator=(const PointerShown&) = delete;

 private:
  bool set_ = false;
};

// Size of a message as an auto-size label shows it, line breaks kept, tabs expanded.
QSize textSize(const QFontMetrics& fm, const QString& lines) {
  // An empty message still takes one line's height, so the layout keeps a row for the prompt.
  if (lines.isEmpty()) return {0, fm.height()};
  return fm.size(Qt::TextExpandTabs, lines);
}

// Height of a message word-wrapped at this width.
int wrappedHeight(const QFontMetrics& fm, const QString& lines, int width) {
  // The height of INT_MAX / 2 leaves the wrap unbounded downwards, and the minimum width of 1
  // keeps the rectangle from being empty.
  return fm.boundingRect(QRect(0, 0, std::max(width, 1), INT_MAX / 2), Qt::TextWordWrap | Qt::TextExpandTabs, lines)
      .height();
}

// Width of the one button size: at least 45, and every caption plus 16.
int buttonWidthFor(const QFontMetrics& fm, const QStringList& captions) {
  // For example, a caption 20 pixels wide gives 36 and so stays at 45, while one 60 pixels wide
  // widens every button to 76.
  int w = 45;
  for (const QString& c : captions) w = std::max(w, fm.horizontalAdvance(c) + 16);
  return w;
}

// The primary screen's work area, or a common one where there is no screen.
QSize screenArea() {
  // The primary screen's available geometry already excludes the taskbar or panels.
  if (auto* g = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    if (QScreen* s = g->primaryScreen()) return s->availableGeometry().size();
  return {1024, 768};
}

}  // namespace

QStringList splitCaptions(const QString& list) {
  // QString::split on an empty string would yield one empty caption, so an empty list gives no
  // buttons instead of one blank button; captions beyond kMaxQueryButtons are dropped.
  if (list.isEmpty()) return {};
  QStringList out = list.split(u'|');
  if (out.size() > kMaxQueryButtons) out.erase(out.begin() + kMaxQueryButtons, out.end());
  return out;
}

// Each "|" is a line break, so "Uno|Dos" shows as two lines.
QString messageLines(const QString& message) {
  QString s = message;
  s.replace(u'|', u'\n');
  return s;
}

// The layout is built in this order: button size, picture frame, then the prompt 8 pixels right of
// the frame. The prompt is wrapped if it is too wide for the screen less frame, and scrolled if it
// is too tall. Picture and prompt are then centred vertically on each other, the button row is
// placed under them, and the narrower of the content and the button row is centred horizontally.
QueryLayout layoutQuery(const QFontMetrics& fm, const QString& lines, const QStringList& captions,
                        QSize picture, QSize screen, QSize frame) {
  QueryLayout l;
  l.buttonWidth = buttonWidthFor(fm, captions);
  // The button height is at least 25, or a capital letter's height plus 4 when that is taller.
  l.buttonHeight = std::max(25, fm.boundingRect(QStringLiteral("M")).height() + 4);
  l.panel = kDesignedPanel;
  // A valid picture's own size replaces the designed 32×32 frame, but its position stays the same.
  if (picture.isValid() && !picture.isEmpty()) l.panel.setSize(picture);
  l.prompt = QRect(QPoint(l.panel.x() + l.panel.width() + 8, kDesignedPromptTop), textSize(fm, lines));

  // For example, with a 1024 screen, no frame and the prompt at 12+32+8=52, a 1000-pixel line
  // exceeds the limit and wraps at 1024−52−12=960.
  const int limit = screen.width() - frame.width();
  if (l.prompt.x() + l.prompt.width() + 12 > limit) {
    l.wrapped = true;
    const int width = std::max(1, limit - l.prompt.x() - 12);
    l.prompt.setWidth(width);
    l.prompt.setHeight(wrappedHeight(fm, lines, width));
  }

  const int n = static_cast<int>(captions.size());
  // This is the room under the prompt: the button row plus 40 when there are buttons, otherwise a
  // 16-pixel margin.
  const int below = n > 0 ? l.buttonHeight + 40 : 16;
  const int tallest = screen.height() - frame.height() - below - l.prompt.y();
  if (l.prompt.height() > tallest) {
    l.scrolled = true;
    // The capped prompt is never shorter than one line, even when the screen leaves less room.
    l.prompt.setHeight(std::max(fm.height(), tallest));
  }

  // With a 32-high frame at top 16 and a one-line prompt 16 high, the prompt moves to 16+16−8=24.
  // With a 100-high prompt, the frame moves to 50−16+16=50.
  const int p = l.prompt.height(), h = l.panel.height();
  if (p < h) l.prompt.moveTop(l.panel.top() + h / 2 - p / 2);
  else l.panel.moveTop(p / 2 - h / 2 + 16);

  const int bottom = std::max(l.panel.y() + l.panel.height(), l.prompt.y() + l.prompt.height());
  int rowWidth = 0;
  // Buttons sit 24 pixels below the lower of the frame and prompt, and the client height adds the
  // button height plus 40, which leaves 16 under them.
  if (n > 0) {
    l.client.setHeight(bottom + l.buttonHeight + 40);
    for (int i = 0; i < n; ++i)
      l.buttons << QRect(12 + i * (l.buttonWidth + 8), bottom + 24, l.buttonWidth, l.buttonHeight);
    // The row width is a 12-pixel margin each side plus each button and its 8-pixel gap; two
    // 45-wide buttons give 12+2·53+12=130.
    rowWidth = 12 + n * (l.buttonWidth + 8) + 12;
  } else {
    l.client.setHeight(bottom + 16);
  }

  const int content = l.prompt.x() + l.prompt.width() + 12;
  l.client.setWidth(std::max(rowWidth, content));
  // Only the narrower part moves. If content is 200 wide and the row 130, the buttons shift by
  // 100−65=35.
  if (content < l.client.width()) {
    const int dx = (l.client.width() - content) / 2;
    l.panel.translate(dx, 0);
    l.prompt.translate(dx, 0);
  } else if (n > 0 && rowWidth < l.client.width()) {
    const int dx = l.client.width() / 2 - rowWidth / 2;
    for (QRect& b : l.buttons) b.translate(dx, 0);
  }
  return l;
}

QPixmap builtinQueryIcon(int buttonCount) {
  // Two or more buttons get the question icon; one or none gets the warning triangle.
  const bool ask = buttonCount >= 2;
  QPixmap pm(32, 32);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(40, 40, 40), 1.5));
  QFont f;
  f.setBold(true);
  f.setPixelSize(22);
  p.setFont(f);
  if (ask) {
    p.setBrush(QColor(40, 96, 200));
    p.drawEllipse(QRectF(2, 2, 28, 28));
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, 32, 32), Qt::AlignCenter, QStringLiteral("?"));
  } else {
    QPainterPath tri;
    tri.moveTo(16, 2);
    tri.lineTo(30, 29);
    tri.lineTo(2, 29);
    tri.closeSubpath();
    p.setBrush(QColor(250, 200, 20));
    p.drawPath(tri);
    p.setPen(Qt::black);
    p.drawText(QRect(0, 6, 32, 24), Qt::AlignCenter, QStringLiteral("!"));
  }
  return pm;
}

TQueryForm::TQueryForm(const QString& title, const QString& message, const QString& buttonList,
                       const QPixmap& picture, QWidget* owner)
    : TQueryForm(title, message, splitCaptions(buttonList), picture, owner) {}

TQueryForm::TQueryForm(const QString& title, const QString& message, const QStringList& captionList,
                       const QPixmap& picture, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  setWindowTitle(title);
  setFont(dialogFont(dialogLook()));
  // The list is cut again because this constructor can be called with a list that did not go
  // through splitCaptions.
  const QStringList captions = captionList.mid(0, kMaxQueryButtons);
  const QString lines = messageLines(message);
  const QPixmap shown = picture.isNull() ? builtinQueryIcon(static_cast<int>(captions.size())) : picture;
  // Without a picture, the built-in icon is shown, but an invalid size is passed so the designed
  // 32×32 frame is used.
  layout_ = layoutQuery(fontMetrics(), lines, captions, picture.isNull() ? QSize() : picture.size(),
                        screenArea(), QSize(0, 0));

  auto* image = new QLabel(this);
  image->setPixmap(shown);
  image->setGeometry(layout_.panel);
  image->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  // Plain text: an "&" is shown as it is written.
  auto* prompt = new QLabel;
  prompt->setTextFormat(Qt::PlainText);
  prompt->setText(lines);
  // Wrapping is on whenever the layout wrapped or scrolled, so the label breaks lines at the width
  // layoutQuery computed.
  prompt->setWordWrap(layout_.wrapped || layout_.scrolled);
  prompt->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  prompt->setObjectName(QStringLiteral("Prompt"));
  placePrompt(prompt);

  for (int i = 0; i < captions.size(); ++i) {
    auto* b = new QPushButton(captions[i], this);
    b->setGeometry(layout_.buttons[i]);
    b->setAutoDefault(true);
    const int number = i + 1;
    // Answers are 1-based; answer_ is set before accept() so ask() returns the clicked button's
    // number.
    connect(b, &QPushButton::clicked, this, [this, number] {
      answer_ = number;
      accept();
    });
    buttons_ << b;
  }
  setFixedSize(layout_.client);
}

void TQueryForm::placePrompt(QLabel* prompt) {
  // A scrolled prompt is placed inside a scroll area with the vertical bar always shown;
  // widgetResizable makes the label follow the area's width so its word wrap holds.
  if (!layout_.scrolled) {
    prompt->setParent(this);
    prompt->setGeometry(layout_.prompt);
    return;
  }
  auto* area = new QScrollArea(this);
  area->setObjectName(QStringLiteral("PromptScroller"));
  area->setFrameShape(QFrame::NoFrame);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  area->setWidgetResizable(true);
  area->setWidget(prompt);
  area->setGeometry(layout_.prompt);
}

QPushButton* TQueryForm::button(int number) const {
  // Numbers are 1-based; 0 or past the last button gives null.
  return number >= 1 && number <= buttons_.size() ? buttons_[number - 1] : nullptr;
}

void TQueryForm::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  objects::announceAlert(this);
  if (!buttons_.isEmpty()) buttons_.front()->setFocus(Qt::OtherFocusReason);
  // The dialog takes the keys itself, also where no window manager would give them.
  platform::takeKeyboardFocus(this);
}

// answer_ is reset first, so closing by the title bar or Escape (a rejected exec) returns 0.
// Keyboard focus goes back to the parent afterwards.
int TQueryForm::ask() {
  PointerShown pointer;
  answer_ = 0;
  const int r = exec() == QDialog::Accepted ? answer_ : 0;
  platform::returnKeyboardFocus(parentWidget());
  return r;
}

QWidget* dialogOwner() {
  // Without a widget application there is no owner; otherwise the active window is used, and
  // failing that the first top-level main window.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return nullptr;
  if (QWidget* w = QApplication::activeWindow()) return w;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (qobject_cast<QMainWindow*>(w)) return w;
  return nullptr;
}

namespace {

// Shows a fresh query dialog owned by owner (or the active window), restoring a minimised one first.
int showQuery(const QString& title, const QString& message, const QStringList& captions, const QPixmap& picture,
              QWidget* owner) {
  if (!owner) owner = dialogOwner();
  // A minimised owner's window is restored first so the dialog is not owned by a hidden window.
  if (owner && owner->window()->isMinimized()) owner->window()->showNormal();
  TQueryForm form(title, message, captions, picture, owner);
  return form.ask();
}

}  // namespace

int queryDialog(const QString& title, const QString& message, const QString& buttonList, const QPixmap& picture) {
  return queryDialog(title, message, splitCaptions(buttonList), picture);
}

int queryDialog(const QString& title, const QString& message, const QStringList& captions, const QPixmap& picture) {
  // Headless, the notice is printed and the answer is the first button, or 0 when there are no
  // buttons.
  if (platform::isHeadless() || !qobject_cast<QApplication*>(QCoreApplication::instance())) {
    platform::printDialogNotice(title, messageLines(message));
    return captions.isEmpty() ? 0 : 1;
  }
  return showQuery(title, message, captions, picture, nullptr);
}

void useQueryDialogForMessages(const objects::ObjectContext* pictures) {
  // The weak pointer tracks the runtime's lifetime, so the stored callback stops using pictures
  // once that runtime is gone; an explicit image always wins, otherwise which picks the exit or
  // the alert picture.
  std::weak_ptr<const void> alive = pictures ? pictures->runtime.lifetime() : std::weak_ptr<const void>();
  platform::setQueryDialog([pictures, alive](const QString& title, const QString& text, const QStringList& buttons, QWidget* parent,
                              const QPixmap* image, platform::BoxPicture which) {
    const DialogLook& look = dialogLook();
    const QPixmap picture = image ? *image
                                  : dialogPicture(alive.expired() ? nullptr : pictures, which == platform::BoxPicture::Exit ? look.exitPicture
                                                                                      : look.alertPicture);
    return showQuery(title, text, buttons, picture, parent);
  });
}

}  // namespace rivaze::windows
