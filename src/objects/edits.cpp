// Edit fields: the inner editor, its rules (case, digits, length, password), typing into the
// bound variable and showing the variable's changes.
#include "objects/edits.h"

#include "objects/edit_mask.h"
#include "objects/key_rules.h"
#include "objects/painting.h"
#include "platform/codepage.h"
#include "script/messages.h"
#include "script/runtime.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QScrollBar>

#include <algorithm>
#include <charconv>

namespace rivaze::objects {

namespace {

using V = std::string_view;

// Password fields show "*" for every character, whatever the style's own mark.
class StarPasswordStyle : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* data) const override {
    if (hint == SH_LineEdit_PasswordCharacter) return '*';
    return QProxyStyle::styleHint(hint, option, widget, data);
  }
};

// The one password style, made on first use and kept for the application's life.
QStyle* starPasswordStyle() {
  static auto* style = new StarPasswordStyle;
  return style;
}

}  // namespace

QString applyFieldRules(const FieldRules& r, const QString& text) {
  QString out = r.charCase == 1 ? text.toUpper() : r.charCase == 2 ? text.toLower() : text;
  if (r.maxLength > 0 && out.size() > r.maxLength) out.truncate(r.maxLength);
  return out;
}

std::string fieldTextFromValue(std::string_view value, std::size_t limit) {
  std::string out;
  out.reserve(std::min(value.size(), limit) + 2);
  for (std::size_t i = 0; i < value.size() && out.size() < limit; ++i) {
    const char c = value[i];
    if (c != '\r' && c != '\n') {
      out += c;
      continue;
    }
    if (c == '\r' && i + 1 < value.size() && value[i + 1] == '\n') ++i;
    if (out.size() + 2 > limit) break;
    out += "\r\n";
  }
  return out;
}

bool isDigitsOnly(const QString& typed) {
  return std::all_of(typed.begin(), typed.end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

bool isPlainInteger(const QString& text) {
  const QByteArray b = text.toLatin1();
  long long v = 0;
  auto [ptr, ec] = std::from_chars(b.data(), b.data() + b.size(), v);
  if (b.isEmpty() || ec != std::errc() || ptr != b.data() + b.size()) return false;
  return QByteArray::number(v) == b;  // its normal decimal form: no "+", no leading zeros
}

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

void TFolvaneEditField::endRead() {
  rebuildInner();
  showText(platform::fromCodePage(txt_));
}

const std::string* TFolvaneEditField::actionFor(int eventCode) const {
  return eventCode == evTextChanged ? &ChangeAction : TFolvaneObj::actionFor(eventCode);
}

QWidget* TFolvaneEditField::inner() const {
  return line_ ? static_cast<QWidget*>(line_) : static_cast<QWidget*>(multi_);
}

void TFolvaneEditField::takeFocus() {
  QWidget* w = inner();
  if (!w) return;
  const bool had = w->hasFocus();
  w->setFocus(Qt::OtherFocusReason);
  if (line_ && !had) line_->selectAll();
}

TFolvaneEditField* TFolvaneEditField::owning(QWidget* w) {
  for (int depth = 0; w && depth < 4; ++depth, w = w->parentWidget())
    if (auto* f = qobject_cast<TFolvaneEditField*>(w)) return f;
  return nullptr;
}

std::string TFolvaneEditField::text() const {
  if (line_) return platform::toCodePage(maskedText(line_->text(), line_->inputMask(), keepLiterals_));
  // The editor keeps a line break as LF; the field's text has CR LF.
  return multi_ ? platform::toCodePage(multi_->toPlainText().replace(QLatin1Char('\n'), QLatin1String("\r\n"))) : txt_;
}

void TFolvaneEditField::pressShortcut() {
  if (QWidget* w = inner()) w->setFocus(Qt::ShortcutFocusReason);
}

void TFolvaneEditField::rebuildInner() {
  delete line_;
  delete multi_;
  line_ = nullptr;
  multi_ = nullptr;
  if (MultiLine) {
    multi_ = new QPlainTextEdit(this);
    multi_->setFrameShape(QFrame::NoFrame);
    multi_->setLineWrapMode(WordWrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    multi_->setVerticalScrollBarPolicy(ScrollBar ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    multi_->setHorizontalScrollBarPolicy(ScrollBar && !WordWrap ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    connect(multi_, &QPlainTextEdit::textChanged, this, [this] { userChanged(); });
  } else {
    line_ = new QLineEdit(this);
    line_->setFrame(false);
    line_->setMaxLength(textLimit());
    if (Password) {
      line_->setStyle(starPasswordStyle());
      line_->setEchoMode(QLineEdit::Password);
    }
    const InputMask mask = translateMask(EditMask);
    if (!mask.qtMask.isEmpty()) {
      line_->setInputMask(mask.qtMask);
      keepLiterals_ = mask.keepLiterals;
      // While the text differs from the one on entry, Esc is the field's (it undoes the change).
      connect(line_, &QLineEdit::textChanged, this,
              [this] { line_->setProperty("rivazeHandlesEsc", line_->text() != textAtEntry_); });
    }
    connect(line_, &QLineEdit::textEdited, this, [this] { userChanged(); });
  }
  QWidget* w = inner();
  w->setFont(objectFont());
  w->setFocusPolicy(Qt::StrongFocus);
  w->installEventFilter(this);
  if (NumbersOnly) {
    w->setContextMenuPolicy(Qt::NoContextMenu);
    w->setAcceptDrops(false);
  }
  applyColours();
  layoutInner();
  w->show();
}

void TFolvaneEditField::layoutInner() {
  QWidget* w = inner();
  if (!w) return;
  const int lw = std::max(0, LineWidth());
  if (multi_) {
    w->setGeometry(rect().adjusted(lw, lw, -lw, -lw));
    return;
  }
  const int h = QFontMetrics(objectFont()).boundingRect(QStringLiteral("Mg")).height() + 1;
  w->setGeometry(lw + 4, (height() - h) / 2, std::max(0, width() - 2 * lw - 5), h);
}

void TFolvaneEditField::applyColours() { setFieldColours(inner(), FillColor(), FontColor()); }

void TFolvaneEditField::resizeEvent(QResizeEvent* e) {
  TFolvaneObj::resizeEvent(e);
  layoutInner();
}

// A press on the border gives the focus to the editor.
void TFolvaneEditField::mousePressEvent(QMouseEvent* e) {
  TFolvaneObj::mousePressEvent(e);
  if (QWidget* w = inner()) w->setFocus(Qt::MouseFocusReason);
}

void TFolvaneEditField::showText(const QString& t) {
  updating_ = true;
  if (line_) {
    line_->setText(t);
    line_->end(false);
  } else if (multi_) {
    QString lines = t;
    lines.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    multi_->setPlainText(lines);
    multi_->moveCursor(QTextCursor::End);
    multi_->ensureCursorVisible();
  }
  updating_ = false;
}

// Every user change: the case and length rules (the cursor kept), then the variable and the
// change script.
void TFolvaneEditField::userChanged() {
  if (updating_) return;
  const QString now = line_ ? line_->text() : multi_->toPlainText();
  const QString fixed = applyFieldRules(FieldRules{CharCase, MaxLength}, now);
  if (fixed != now) {
    updating_ = true;
    if (line_) {
      const int at = std::min<int>(line_->cursorPosition(), fixed.size());
      line_->setText(fixed);
      line_->setCursorPosition(at);
    } else {
      QTextCursor c = multi_->textCursor();
      const int at = std::min<int>(c.position(), fixed.size());
      multi_->setPlainText(fixed);
      c = multi_->textCursor();
      c.setPosition(at);
      multi_->setTextCursor(c);
    }
    updating_ = false;
  }
  writeVariable(text());
  raiseEvent(evTextChanged);
}

// The variable's value when it differs from the text: line breaks as CR LF, cut at the limit.
void TFolvaneEditField::boundVariableChanged(V value) {
  if (value == text()) return;
  showText(platform::fromCodePage(fieldTextFromValue(value, std::size_t(textLimit()))));
}

void TFolvaneEditField::SetText(V value) {
  const std::string before = text();
  boundVariableChanged(value);
  if (text() == before) return;
  writeVariable(text());
  raiseEvent(evTextChanged);
}

std::string TFolvaneEditField::selectedText() const {
  if (line_) return platform::toCodePage(line_->selectedText());
  if (multi_) return platform::toCodePage(multi_->textCursor().selectedText().replace(QChar(0x2029), QLatin1String("\r\n")));
  return {};
}

int TFolvaneEditField::caretPosition() const {
  if (line_) {
    const int start = line_->hasSelectedText() ? line_->selectionStart() : line_->cursorPosition();
    return start + int(line_->selectedText().size()) + 1;
  }
  if (multi_) {
    const QTextCursor c = multi_->textCursor();
    return c.selectionStart() + (c.selectionEnd() - c.selectionStart()) + 1;
  }
  return 0;
}

void TFolvaneEditField::FontChanged(bool) {
  if (QWidget* w = inner()) w->setFont(objectFont());
  applyColours();
  layoutInner();
}

// The author's text is pushed into the variable; a field without one shows what its variable
// already holds, so fields sharing a variable agree from the start (a publication started in
// place of another one first empties the carried-over variable).
void TFolvaneEditField::initializeBinding() {
  if (txt_.empty()) {
    if (chainedStart()) writeVariable("");
    boundVariableChanged(boundValue());
    return;
  }
  showText(platform::fromCodePage(txt_));
  writeVariable(txt_);
}

void TFolvaneEditField::notify(const Notice& n) {
  TFolvaneObj::notify(n);
  if (n.message == FVM_INITIALIZE || n.message == FVM_LAYOUTCHANGED)
    if (QWidget* w = inner()) w->setFocusPolicy(onVisiblePageArea() ? Qt::StrongFocus : Qt::NoFocus);
}

bool TFolvaneEditField::pasteNumber() {
  const QString clip = QApplication::clipboard()->text();
  if (!isPlainInteger(clip)) {
    QApplication::beep();
    return true;
  }
  if (line_) line_->insert(clip);
  else multi_->insertPlainText(clip);
  userChanged();
  return true;
}

// Numbers-only fields: typed characters other than digits stay out, pastes go through
// pasteNumber.
bool TFolvaneEditField::eventFilter(QObject* watched, QEvent* e) {
  if (line_ && watched == line_ && !line_->inputMask().isEmpty()) return maskEvent(e);
  if (!NumbersOnly || watched != inner() || e->type() != QEvent::KeyPress)
    return TFolvaneObj::eventFilter(watched, e);
  auto* k = static_cast<QKeyEvent*>(e);
  if (k->matches(QKeySequence::Paste)) return pasteNumber();
  const QString typed = k->text();
  const bool printable = !typed.isEmpty() && typed.at(0).isPrint();
  if (printable && !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) && !isDigitsOnly(typed)) {
    QApplication::beep();
    return true;
  }
  return false;
}

// Masked fields: the text on entry is kept so that Esc can give it back; leaving with a
// changed text the mask does not accept reports message 320 through [LastError].
bool TFolvaneEditField::maskEvent(QEvent* e) {
  switch (e->type()) {
    case QEvent::FocusIn:
      textAtEntry_ = line_->text();
      line_->setProperty("rivazeHandlesEsc", false);
      break;
    case QEvent::FocusOut:
      if (line_->text() != textAtEntry_ && !line_->hasAcceptableInput())
        runtime().setLastError(script::message(320));
      textAtEntry_ = line_->text();
      line_->setProperty("rivazeHandlesEsc", false);
      break;
    case QEvent::ShortcutOverride:
      // Esc undoing a change is the field's key, not the window's.
      if (static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape && line_->text() != textAtEntry_) {
        e->accept();
        return true;
      }
      break;
    case QEvent::KeyPress:
      if (static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape && line_->text() != textAtEntry_) {
        line_->setText(textAtEntry_);
        userChanged();
        return true;
      }
      break;
    default:
      break;
  }
  return TFolvaneObj::eventFilter(line_, e);
}

}  // namespace rivaze::objects
