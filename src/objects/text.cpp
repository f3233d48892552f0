// Text objects and articles: their rich text laid out by the rich-text engine and drawn over
// the object's own face, variable fields kept current, links followed.
#include "objects/files.h"
#include "objects/painting.h"
#include "objects/text_support.h"
#include "objects/types.h"

#include "platform/codepage.h"
#include "richtext/caret_text.h"
#include "richtext/document.h"
#include "richtext/rtf_reader.h"
#include "richtext/rtf_writer.h"
#include "script/events.h"
#include "script/messages.h"
#include "script/runtime.h"
#include "script/variables.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QTextCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextOption>
#include <QWheelEvent>

namespace rivaze::objects {

namespace {

int gLinkColor = 16711680;  // blue

}  // namespace

// Every document built here gets these defaults; the link colour is read from gLinkColor on each
// call, so setHyperlinkColor affects only documents loaded afterwards.
richtext::Defaults defaultsOf(const QFont& font, int fontColor) {
  richtext::Defaults d;
  d.font = font;
  d.color = pubColor(fontColor);
  d.linkColor = pubColor(gLinkColor);
  return d;
}

std::string fieldValue(script::ScriptRuntime& rt, std::string_view name) { return expandVariables(rt, name); }

// The returned function holds a reference to rt, so it must not be kept beyond the runtime's life.
richtext::FieldValue fieldValues(script::ScriptRuntime& rt) {
  return [&rt](std::string_view name) { return expandVariables(rt, name); };
}

// Fields are first made in the document and then each one is given its variable's current
// expansion.
void makeFields(script::ScriptRuntime& rt, QTextDocument& doc) {
  richtext::makeVariableFields(doc);
  richtext::evaluateFields(doc, fieldValues(rt));
}

// Each byte 0xB6 in a link target becomes a CR LF pair and every other byte is copied, so "a",
// 0xB6, "b" gives "a\r\nb".
std::string scriptOfTarget(const QByteArray& target) {
  std::string out;
  out.reserve(static_cast<std::size_t>(target.size()) + 8);
  for (char c : target) {
    if (static_cast<unsigned char>(c) == 0xB6) out += "\r\n";
    else out += c;
  }
  return out;
}

// The clicked link's text is stored, in the code page, before the link's action runs, so the
// script can read it.
void noteClickedLink(script::ScriptRuntime& rt, const QString& text) {
  rt.vars().set("[HyperlinkClickedText]", platform::toCodePage(text));
}

void setHyperlinkColor(int color) { gLinkColor = color; }

// ---- TFolvaneText ----------------------------------------------------------------------------

TFolvaneText::TFolvaneText(QWidget* parent) : TFolvaneDragObj(otText, parent) { setMouseTracking(true); }

TFolvaneText::~TFolvaneText() = default;

// The object's rectangle inset on each side by the line width (a negative width counts as 0) plus
// the margins.
QRect TFolvaneText::textArea() const {
  const int lw = std::max(LineWidth(), 0);
  return rect().adjusted(lw + HorzMargin, lw + VertMargin, -lw - HorzMargin, -lw - VertMargin);
}

// Fields of the shown document name the variable.
bool TFolvaneText::watchesVariable(std::string_view reference) const {
  return TFolvaneDragObj::watchesVariable(reference) || (doc_ && richtext::hasField(*doc_, reference));
}

// The document lives while the page is shown; fields follow their variables.
void TFolvaneText::notify(const Notice& n) {
  TFolvaneDragObj::notify(n);
  switch (n.message) {
    case FVM_PAGEENTER:
      // Only a missing document is rebuilt, so a page entered twice keeps the first one.
      if (!doc_) render();
      break;
    case FVM_PAGEEXIT:
      // The source stays in txt_, so the next page entry rebuilds the same text.
      doc_.reset();
      break;
    case FVM_VARCHANGED:
      // A repaint follows only when evaluateFields reports more than zero for the variable named
      // in n.text1.
      if (doc_ && richtext::evaluateFields(*doc_, fieldValues(runtime()), n.text1) > 0) update();
      break;
    case FVM_REALIGN:
      update();
      break;
    default:
      break;
  }
}

// Called lazily by page entry, painting and plainText. It creates the document if needed, loads
// txt_ with the current font and colour, applies any pending font change, then fills fields and
// repaints.
void TFolvaneText::render() {
  if (!doc_) doc_ = std::make_unique<QTextDocument>();
  richtext::loadText(*doc_, txt_, defaultsOf(objectFont(), fontColor_));
  // A font change made while there was no document: applied now and written back into the
  // text, so the next visit to the page shows it too.
  if (pendingFontChange_) {
    richtext::applyFont(*doc_, objectFont(), pendingFontChange_ == 2);
    pendingFontChange_ = 0;
    // The RTF is written back before fields are made, so txt_ keeps the fields and not their
    // values.
    txt_ = richtext::writeRtf(*doc_);
  }
  makeFields(runtime(), *doc_);
  update();
}

// Modes other than 1 and 2 are ignored. With a document, the text is reloaded fresh from txt_
// before the font goes on, so field values are not baked into the rewritten RTF; render then
// rebuilds and fills the fields.
void TFolvaneText::ChangeFont(int mode) {
  if (mode != 1 && mode != 2) return;
  if (!doc_) {
    pendingFontChange_ = mode;
    return;
  }
  richtext::loadText(*doc_, txt_, defaultsOf(objectFont(), fontColor_));
  richtext::applyFont(*doc_, objectFont(), mode == 2);
  txt_ = richtext::writeRtf(*doc_);
  render();
}

// The colour lives in the load defaults, so a shown document must be reloaded to take it.
void TFolvaneText::FontColorChanged() {
  if (doc_) render();
  update();
}

void TFolvaneText::SetTxt(std::string_view t) {
  // This runs before the equality check, so it is reached even when the text is unchanged.
  watchesMayHaveChanged();
  if (t == txt_) return;
  txt_.assign(t);
  // Without a document the new text waits in txt_ for the next render.
  if (doc_) render();
  update();
}

void TFolvaneText::SetHorzMargin(int m) {
  if (m == HorzMargin) return;
  HorzMargin = m;
  update();
}

void TFolvaneText::SetVertMargin(int m) {
  if (m == VertMargin) return;
  VertMargin = m;
  update();
}

// This builds a document when there is none; it then lasts until the next page exit.
std::string TFolvaneText::plainText() {
  if (!doc_) render();
  return richtext::plainText(*doc_);
}

// The face first, then the text over it.
void TFolvaneText::PaintShape(QPainter& p) {
  TFolvaneDragObj::PaintShape(p);
  if (!doc_) render();
  // The text object does not scroll: the document is painted at the text area's top.
  richtext::paintDocument(p, *doc_, textArea(), pubColor(fontColor_));
}

void TFolvaneText::mouseMoveEvent(QMouseEvent* e) {
  TFolvaneDragObj::mouseMoveEvent(e);
  if (!doc_) return;
  // The mouse position is made relative to the text area; no scroll offset is added here.
  const bool overLink = !richtext::linkTargetAt(*doc_, e->position() - textArea().topLeft()).isEmpty();
  setCursor(overLink ? Qt::PointingHandCursor : cursorShape());
}

// A click on a link posts its target as the object's script.
void TFolvaneText::mouseReleaseEvent(QMouseEvent* e) {
  // A left release on a link is consumed, and the base class never sees it.
  if (e->button() == Qt::LeftButton && followLinkAt(e->position() - textArea().topLeft())) {
    e->accept();
    return;
  }
  TFolvaneDragObj::mouseReleaseEvent(e);
}

// at is relative to the text area; an empty target means no link there. Any target, including one
// that starts with ":", runs as a script with evHyperlink.
bool TFolvaneText::followLinkAt(const QPointF& at) {
  if (!doc_) return false;
  const QByteArray target = richtext::linkTargetAt(*doc_, at);
  if (target.isEmpty()) return false;
  noteClickedLink(runtime(), richtext::linkTextAt(*doc_, at));
  runAction(scriptOfTarget(target), evHyperlink, 0);
  return true;
}

// ---- articles --------------------------------------------------------------------------------

// Pixels between the border and the text of an article.
constexpr int kArticleOffset = 4;

TBaseArticle::TBaseArticle(int type, QWidget* parent) : TFolvaneObj(type, parent) { setMouseTracking(true); }

TBaseArticle::~TBaseArticle() = default;

// With a document shown: its file name or its fields name the variable.
bool TBaseArticle::watchesVariable(std::string_view reference) const {
  if (TFolvaneObj::watchesVariable(reference)) return true;
  return doc_ && (mentionsVariable(TextFile, reference) || richtext::hasField(*doc_, reference));
}

void TBaseArticle::notify(const Notice& n) {
  TFolvaneObj::notify(n);
  switch (n.message) {
    case FVM_PAGEENTER:
      // Each page entry opens the viewer, and openViewer returns early while a document already
      // exists.
      openViewer();
      break;
    case FVM_PAGEEXIT:
      closeViewer();
      break;
    case FVM_VARCHANGED:
      // Without a document the page is not shown, and nothing is updated.
      if (!doc_) break;
      // A file name holding "[" that contains the changed variable's name, compared against its
      // upper-cased form, reloads the whole file from the top. Otherwise only the fields are
      // re-evaluated.
      if (TextFile.find('[') != std::string::npos &&
          platform::toUpper(TextFile).find(n.text1) != std::string::npos)
        LoadText(true);
      else if (richtext::evaluateFields(*doc_, fieldValues(runtime()), n.text1) > 0)
        update();
      break;
    default:
      break;
  }
}

void TBaseArticle::openViewer() {
  if (doc_) return;
  doc_ = std::make_unique<QTextDocument>();
  // The scroll bar's value drives top_. The object takes keyboard focus only when it has a bar, so
  // the scrolling keys reach keyPressEvent.
  if (showsScrollBar()) {
    bar_ = new QScrollBar(Qt::Vertical, this);
    connect(bar_, &QScrollBar::valueChanged, this, [this](int v) {
      top_ = v;
      update();
    });
    setFocusPolicy(Qt::StrongFocus);
  }
  // false keeps savedTop_, so the position from the last visit comes back.
  LoadText(false);
}

void TBaseArticle::dropViewer() { closeViewer(); }

// The position is kept for the next visit of the page.
void TBaseArticle::closeViewer() {
  if (!doc_) return;
  // The position is saved before the document goes, and the selection, which points into the
  // document, is dropped with it.
  savedTop_ = top_;
  selection_.reset();
  doc_.reset();
  delete bar_;
  bar_ = nullptr;
  setFocusPolicy(Qt::NoFocus);
}

void TBaseArticle::SetTextFile(std::string_view name) {
  watchesMayHaveChanged();
  if (name == TextFile) return;
  TextFile.assign(name);
  // LoadText does nothing without a document; the new name is read on the next openViewer.
  LoadText(false);
}

// reset sends the view to the top. A file that cannot be resolved or read leaves the document as
// prepareDocument made it, yet wrapping, layout and scrolling still run.
void TBaseArticle::LoadText(bool reset) {
  if (!doc_) return;
  if (reset) savedTop_ = 0;
  selection_.reset();
  const richtext::Defaults d = defaultsOf(objectFont(), fontColor_);
  richtext::prepareDocument(*doc_, d);
  QByteArray data;
  const std::string name = resolveFileName(*context(), TextFile);
  if (!name.empty() && readObjectFile(*context(), name, data)) {
    std::string_view bytes(data.constData(), static_cast<std::size_t>(data.size()));
    // Files with a caret-text name are converted to RTF first, and the wrap setting is passed
    // along.
    if (richtext::isCaretTextName(name)) richtext::readRtf(*doc_, richtext::caretTextToRtf(bytes, wraps()), d);
    else richtext::loadText(*doc_, bytes, d);
    if (OverrideFont) richtext::applyFont(*doc_, objectFont(), false);
    makeFields(runtime(), *doc_);
  }
  QTextOption option = doc_->defaultTextOption();
  option.setWrapMode(wraps() ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
  doc_->setDefaultTextOption(option);
  layoutViewer();
  // scrollTo clamps savedTop_, so a shorter new text cannot leave the view below its end.
  scrollTo(savedTop_);
  update();
}

bool TBaseArticle::JumpTo(std::string_view bookmark) {
  if (!doc_) return false;
  // A negative position means the bookmark was not found. The layout runs before lineTop, so the
  // line is measured at the current width.
  const int at = richtext::findBookmark(*doc_, bookmark);
  if (at < 0) return false;
  layoutViewer();
  scrollTo(static_cast<int>(richtext::lineTop(*doc_, at)));
  return true;
}

std::string TBaseArticle::plainText() const { return doc_ ? richtext::plainText(*doc_) : std::string(); }

// The text gets 4 extra pixels on the left only, and the bar's width comes off the right. For
// example, a 200-pixel-wide article with line width 1 and a 16-pixel bar gives a text width of 200
// - 1 - 4 - 1 - 16 = 178.
QRect TBaseArticle::textArea() const {
  const int lw = std::max(LineWidth(), 0);
  QRect r = rect().adjusted(lw + kArticleOffset, lw, -lw, -lw);
  if (bar_) r.setRight(r.right() - bar_->sizeHint().width());
  return r;
}

// Lays the text out at the area's width and fits the scroll bar to it.
void TBaseArticle::layoutViewer() {
  if (!doc_) return;
  const QRect area = textArea();
  // The width is kept at 1 or more, so a tiny object still gets a layout.
  doc_->setTextWidth(std::max(area.width(), 1));
  if (!bar_) return;
  const int lw = std::max(LineWidth(), 0);
  const int w = bar_->sizeHint().width();
  // The bar sits inside the border on the right and spans its inner height.
  bar_->setGeometry(width() - lw - w, lw, w, std::max(height() - 2 * lw, 0));
  // The range covers only the overflow: a 500-pixel document in a 300-pixel area scrolls from 0 to
  // 200, and a text that fits gives 0.
  const int extra = std::max(0, static_cast<int>(doc_->size().height()) - area.height());
  bar_->setRange(0, extra);
  bar_->setPageStep(std::max(area.height(), 1));
  // One arrow step of the bar is one line of the object's font.
  bar_->setSingleStep(QFontMetrics(objectFont()).lineSpacing());
  bar_->show();
}

void TBaseArticle::scrollTo(int y) {
  if (!doc_) return;
  const int extra = std::max(0, static_cast<int>(doc_->size().height()) - textArea().height());
  // Values past either end stop at 0 or at the overflow; the bar is set to match.
  top_ = std::clamp(y, 0, extra);
  if (bar_) bar_->setValue(top_);
  update();
}

void TBaseArticle::PaintShape(QPainter& p) {
  TFolvaneObj::PaintShape(p);
  // The document is painted shifted by top_, together with the current selection.
  if (doc_) richtext::paintDocument(p, *doc_, textArea(), pubColor(fontColor_), top_, selection_.get());
}

Qt::CursorShape TBaseArticle::cursorShape() const {
  return AllowCopy ? Qt::IBeamCursor : TFolvaneObj::cursorShape();
}

void TBaseArticle::SetAllowCopy(bool on) {
  if (on == AllowCopy) return;
  AllowCopy = on;
  // Turning copying off drops any selection at once.
  if (!on) selection_.reset();
  setCursor(cursorShape());
  update();
}

std::string TBaseArticle::selectedText() const {
  if (!hasSelection()) return {};
  // Paragraph breaks, which QTextCursor's selected text gives as U+2029, become CR LF before the
  // text is converted to the code page.
  return platform::toCodePage(selection_->selectedText().replace(QChar(0x2029), QLatin1String("\r\n")));
}

bool TBaseArticle::hasSelection() const { return selection_ && selection_->hasSelection(); }

// The start is clamped to 0 through the last position (characterCount - 1), and a negative length
// counts as 0. With 11 characters, position 8 and length 5 select 8 to 10. The view scrolls to the
// start's line when that line is above the view or within 8 pixels of its bottom.
void TBaseArticle::markRange(int position, int length) {
  if (!doc_) return;
  const int last = doc_->characterCount() - 1;
  const int from = std::clamp(position, 0, std::max(0, last));
  selection_ = std::make_unique<QTextCursor>(doc_.get());
  selection_->setPosition(from);
  selection_->setPosition(std::clamp(from + std::max(0, length), from, std::max(from, last)), QTextCursor::KeepAnchor);
  layoutViewer();
  const int y = static_cast<int>(richtext::lineTop(*doc_, from));
  if (y < top_ || y >= top_ + textArea().height() - 8) scrollTo(y);
  update();
}

void TBaseArticle::SelectAll() {
  // Select All works only while copying is allowed.
  if (!doc_ || !AllowCopy) return;
  selection_ = std::make_unique<QTextCursor>(doc_.get());
  selection_->select(QTextCursor::Document);
  update();
}

bool TBaseArticle::CopySelection() {
  if (!hasSelection()) return false;
  const richtext::Copied c = richtext::copySelection(*selection_);
  auto* data = new QMimeData;
  data->setData(QStringLiteral("text/rtf"), QByteArray::fromStdString(c.rtf));
  data->setText(platform::fromCodePage(c.plain));
  // The clipboard takes ownership of the mime data, which carries both the RTF and the plain text.
  QGuiApplication::clipboard()->setMimeData(data);
  return true;
}

QMenu* TBaseArticle::makeCopyMenu() {
  auto* menu = new QMenu(this);
  // Copy is greyed without a selection; Select All is always offered.
  QAction* copy = menu->addAction(platform::fromCodePage(script::uiString(script::UiString::Copy)));
  copy->setEnabled(hasSelection());
  connect(copy, &QAction::triggered, this, [this] { CopySelection(); });
  QAction* all = menu->addAction(platform::fromCodePage(script::uiString(script::UiString::SelectAll)));
  connect(all, &QAction::triggered, this, [this] { SelectAll(); });
  return menu;
}

void TBaseArticle::contextMenuEvent(QContextMenuEvent* e) {
  if (!AllowCopy || !doc_) return TFolvaneObj::contextMenuEvent(e);
  QMenu* menu = makeCopyMenu();
  // The popup deletes itself on close, so each right click makes a new menu.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(e->globalPos());
  e->accept();
}

int TBaseArticle::positionAt(const QPointF& at) const {
  if (!doc_) return -1;
  // Widget coordinates become document coordinates by removing the text origin and adding the
  // scroll offset. FuzzyHit gives the nearest position even off the text.
  return doc_->documentLayout()->hitTest(at - textArea().topLeft() + QPointF(0, top_), Qt::FuzzyHit);
}

// With AllowCopy a press starts a selection, which the mouse drags out.
void TBaseArticle::mousePressEvent(QMouseEvent* e) {
  // The press starts an empty selection at the hit position, and the base class still gets the
  // press.
  if (doc_ && AllowCopy && e->button() == Qt::LeftButton) {
    const int pos = positionAt(e->position());
    if (pos >= 0) {
      selection_ = std::make_unique<QTextCursor>(doc_.get());
      selection_->setPosition(pos);
      selecting_ = true;
      update();
    }
  }
  TFolvaneObj::mousePressEvent(e);
}

void TBaseArticle::mouseMoveEvent(QMouseEvent* e) {
  TFolvaneObj::mouseMoveEvent(e);
  if (!doc_) return;
  // The selection grows only while the left button is held during a selection begun by a press.
  if (selecting_ && selection_ && (e->buttons() & Qt::LeftButton)) {
    if (const int pos = positionAt(e->position()); pos >= 0) selection_->setPosition(pos, QTextCursor::KeepAnchor);
    update();
  }
  const QPointF at = e->position() - textArea().topLeft() + QPointF(0, top_);
  setCursor(richtext::linkTargetAt(*doc_, at).isEmpty() ? cursorShape() : Qt::PointingHandCursor);
}

// A link with ":" jumps to a bookmark; any other target runs as a script.
void TBaseArticle::mouseReleaseEvent(QMouseEvent* e) {
  selecting_ = false;
  // While any text is selected the release goes to the base class and no link is followed.
  if (hasSelection()) return TFolvaneObj::mouseReleaseEvent(e);  // a drag selected text
  if (e->button() == Qt::LeftButton && followLinkAt(e->position() - textArea().topLeft() + QPointF(0, top_))) {
    e->accept();
    return;
  }
  TFolvaneObj::mouseReleaseEvent(e);
}

bool TBaseArticle::followLinkAt(const QPointF& at) {
  if (!doc_) return false;
  const QByteArray target = richtext::linkTargetAt(*doc_, at);
  if (target.isEmpty()) return false;
  noteClickedLink(runtime(), richtext::linkTextAt(*doc_, at));
  // The ":" is stripped and the rest names the bookmark. A missing bookmark still counts as a
  // followed link.
  if (target.startsWith(':')) JumpTo(std::string_view(target.constData() + 1, static_cast<std::size_t>(target.size() - 1)));
  else runAction(scriptOfTarget(target), evHyperlink, 0);
  return true;
}

void TBaseArticle::wheelEvent(QWheelEvent* e) {
  if (!doc_) return TFolvaneObj::wheelEvent(e);
  // Wheel steps come in units of 120, and each step scrolls three lines. One step up with 16-pixel
  // lines moves top_ up by 48 pixels.
  scrollTo(top_ - e->angleDelta().y() * 3 * QFontMetrics(objectFont()).lineSpacing() / 120);
  e->accept();
}

// Arrows scroll a line, Page Up and Page Down a page.
void TBaseArticle::keyPressEvent(QKeyEvent* e) {
  // A page is the area height less one line, but never less than one line: a 300-pixel area with
  // 16-pixel lines pages by 284.
  const int line = QFontMetrics(objectFont()).lineSpacing(), page = std::max(textArea().height() - line, line);
  switch (e->key()) {
    case Qt::Key_Up: scrollTo(top_ - line); break;
    case Qt::Key_Down: scrollTo(top_ + line); break;
    case Qt::Key_PageUp: scrollTo(top_ - page); break;
    case Qt::Key_PageDown: scrollTo(top_ + page); break;
    // Other keys go to the base class and are not accepted here.
    default: return TFolvaneObj::keyPressEvent(e);
  }
  e->accept();
}

void TBaseArticle::resizeEvent(QResizeEvent* e) {
  TFolvaneObj::resizeEvent(e);
  if (doc_) {
    // A new width changes the document's height, so the layout is redone and top_ is clamped
    // again.
    layoutViewer();
    scrollTo(top_);
  }
}

TFolvaneArticle::TFolvaneArticle(QWidget* parent) : TBaseArticle(otArticle, parent) {}

}  // namespace rivaze::objects
