// The accessible interface of every object type, installed as a factory so that no object
// class needs to know about it.
#include "objects/accessibility.h"

#include "objects/buttons.h"
#include "objects/object.h"
#include "publication/record.h"
#include "objects/trackbar.h"
#include "objects/types.h"
#include "platform/codepage.h"
#include "richtext/document.h"

#include <QAccessibleWidget>
#include <QPointer>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <optional>
#include <cmath>
#include <vector>

namespace rivaze::objects {

namespace {

// A prepared caption as read: "&&" is an ampersand, a single "&" only marks the short-cut letter.
QString withoutMnemonics(const QString& s) {
  QString out;
  out.reserve(s.size());
  for (int i = 0; i < s.size(); ++i) {
    if (s[i] == u'&' && i + 1 < s.size()) ++i;
    else if (s[i] == u'&') continue;
    out += s[i];
  }
  return out;
}

bool isToggle(int type) { return type == otCheckBox || type == otRadioButton; }
bool isTextHolder(int type) { return type == otText || type == otArticle || type == otLinkedArticle; }

// The plain text a text object or article shows.
QString shownText(TFolvaneObj& o) {
  if (auto* t = qobject_cast<TFolvaneText*>(&o)) return platform::fromCodePage(t->plainText());
  if (auto* a = qobject_cast<TBaseArticle*>(&o)) return platform::fromCodePage(a->plainText());
  return {};
}

// One link of a text: its visible text, where its first character starts in the document, and
// the box of its first line (document coordinates).
struct LinkRun {
  QString text;
  QByteArray target;
  int start = 0, end = 0;
  QRectF box;
};

// The document a text object or article shows (null while its page is not shown), with the
// offset from document to widget coordinates.
const QTextDocument* documentOf(const TFolvaneObj& o, QPointF& origin) {
  if (auto* t = qobject_cast<const TFolvaneText*>(&o)) {
    origin = t->textArea().topLeft();
    return t->document();
  }
  if (auto* a = qobject_cast<const TBaseArticle*>(&o)) {
    origin = QPointF(a->textArea().topLeft()) - QPointF(0, a->scrollPosition());
    return a->document();
  }
  return nullptr;
}

// The box from one document position to another, kept to the line of the first.
QRectF lineBox(const QTextDocument& doc, int from, int to) {
  const QTextBlock b = doc.findBlock(from);
  const QTextLayout* layout = b.isValid() ? b.layout() : nullptr;
  if (!layout) return {};
  const int rel = from - b.position();
  const QTextLine line = layout->lineForTextPosition(rel);
  if (!line.isValid()) return {};
  const int relEnd = std::min(to - b.position(), line.textStart() + line.textLength());
  const double x1 = line.cursorToX(rel), x2 = line.cursorToX(std::max(relEnd, rel + 1));
  return QRectF(layout->position() + QPointF(std::min(x1, x2), line.y()), QSizeF(std::abs(x2 - x1), line.height()));
}

// The links of a document in text order: neighbouring pieces of a paragraph with the same
// target make one link, as a click finds them.
std::vector<LinkRun> linksOf(const QTextDocument& doc) {
  std::vector<LinkRun> out;
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
    bool open = false;
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextFragment f = it.fragment();
      const QByteArray target = f.charFormat().property(richtext::kLinkTarget).toByteArray();
      if (target.isEmpty()) {
        open = false;
        continue;
      }
      if (open && out.back().target == target) {
        out.back().text += f.text();
        out.back().end = f.position() + f.length();
        continue;
      }
      out.push_back({f.text(), target, f.position(), f.position() + f.length(), {}});
      open = true;
    }
  }
  for (LinkRun& l : out) l.box = lineBox(doc, l.start, l.end);
  return out;
}

// The links a text object or article shows now.
std::vector<LinkRun> linksOf(const TFolvaneObj& o) {
  QPointF origin;
  const QTextDocument* doc = documentOf(o, origin);
  return doc ? linksOf(*doc) : std::vector<LinkRun>{};
}

// A link inside a text object or article: read by its visible text, pressed like a click on it.
class LinkAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  LinkAccessible(TFolvaneObj* holder, int index) : holder_(holder), index_(index) {}

  // The link as the document holds it now (nothing once the text lost it).
  std::optional<LinkRun> link() const {
    if (!holder_) return std::nullopt;
    std::vector<LinkRun> links = linksOf(*holder_);
    if (index_ >= int(links.size())) return std::nullopt;
    return links[std::size_t(index_)];
  }

  bool isValid() const override { return link().has_value(); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return holder_ ? holder_->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override {
    return holder_ ? QAccessible::queryAccessibleInterface(holder_.data()) : nullptr;
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }

  QString text(QAccessible::Text t) const override {
    const std::optional<LinkRun> l = link();
    if (!l || t != QAccessible::Name) return {};
    return l->text;
  }
  void setText(QAccessible::Text, const QString&) override {}

  QRect rect() const override {
    const std::optional<LinkRun> l = link();
    QPointF origin;
    if (!l || !documentOf(*holder_, origin)) return {};
    const QRect inWidget = l->box.translated(origin).toAlignedRect();
    return QRect(holder_->mapToGlobal(inWidget.topLeft()), inWidget.size());
  }

  QAccessible::Role role() const override { return QAccessible::Link; }

  QAccessible::State state() const override {
    QAccessible::State s;
    s.focusable = true;
    s.linked = true;
    if (!holder_ || !holder_->isVisible()) s.invisible = true;
    if (holder_ && !holder_->isEnabled()) s.disabled = true;
    return s;
  }

  void* interface_cast(QAccessible::InterfaceType t) override {
    return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }

  QStringList actionNames() const override { return {pressAction()}; }

  // Follows the link through the holder's own click path, at the middle of its first character.
  void doAction(const QString& name) override {
    const std::optional<LinkRun> l = link();
    if (name != pressAction() || !l || !holder_->isEnabled() || holder_->isHidden()) return;
    const QRectF first = lineBox(*documentOfHolder(), l->start, l->start + 1);
    const QPointF at = first.center();
    if (auto* t = qobject_cast<TFolvaneText*>(holder_.data())) t->followLinkAt(at);
    else if (auto* a = qobject_cast<TBaseArticle*>(holder_.data())) a->followLinkAt(at);
  }

  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  const QTextDocument* documentOfHolder() const {
    QPointF origin;
    return documentOf(*holder_, origin);
  }

  QPointer<TFolvaneObj> holder_;
  int index_;
};

class ObjectAccessible : public QAccessibleWidget {
 public:
  explicit ObjectAccessible(TFolvaneObj* o) : QAccessibleWidget(o, accessibleRole(o->ObjType())) {}
  ~ObjectAccessible() override {
    for (QAccessible::Id id : linkIds_) QAccessible::deleteAccessibleInterface(id);
  }

  // Text objects and articles have their links as children after their widgets.
  int childCount() const override {
    return QAccessibleWidget::childCount() + (isTextHolder(obj()->ObjType()) ? int(linksOf(*obj()).size()) : 0);
  }

  QAccessibleInterface* child(int index) const override {
    const int widgets = QAccessibleWidget::childCount();
    if (index < widgets) return QAccessibleWidget::child(index);
    if (!isTextHolder(obj()->ObjType()) || index - widgets >= int(linksOf(*obj()).size())) return nullptr;
    return linkInterface(index - widgets);
  }

  int indexOfChild(const QAccessibleInterface* c) const override {
    for (std::size_t i = 0; i < linkIds_.size(); ++i)
      if (QAccessible::accessibleInterface(linkIds_[i]) == c) return QAccessibleWidget::childCount() + int(i);
    return QAccessibleWidget::indexOfChild(c);
  }

  TFolvaneObj* obj() const { return static_cast<TFolvaneObj*>(widget()); }

  QString text(QAccessible::Text t) const override {
    TFolvaneObj& o = *obj();
    switch (t) {
      case QAccessible::Name:
        return isTextHolder(o.ObjType()) && o.Hint().empty() ? shownText(o).left(200) : accessibleName(o);
      case QAccessible::Description:
        return o.hintText();
      case QAccessible::Value:
        if (auto* tb = qobject_cast<TFolvaneTrackBar*>(&o)) return QString::number(tb->Value());
        if (isTextHolder(o.ObjType())) return shownText(o);
        return {};
      default:
        return QAccessibleWidget::text(t);
    }
  }

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    TFolvaneObj& o = *obj();
    if (isToggle(o.ObjType())) {
      s.checkable = true;
      if (auto* b = qobject_cast<TFolvaneButton*>(&o)) s.checked = b->state() == fvbsDown;
    }
    if (!o.isEnabled()) s.disabled = true;
    if (o.isHidden() || !o.isVisible()) s.invisible = true;
    return s;
  }

  QStringList actionNames() const override {
    const int type = obj()->ObjType();
    if (type == otPushButton) return {pressAction()};
    if (!obj()->takesShortcut() && type != otTrackBar) return QAccessibleWidget::actionNames();
    if (isToggle(type)) return {toggleAction(), pressAction()};
    if (type == otTrackBar) return {increaseAction(), decreaseAction()};
    return {};
  }

  // Runs what a click or the object's short-cut key runs.
  void doAction(const QString& name) override {
    TFolvaneObj& o = *obj();
    if (!o.isEnabled() || o.isHidden()) return;
    if (auto* tb = qobject_cast<TFolvaneTrackBar*>(&o)) {
      if (name == increaseAction()) tb->setValue(tb->Value() + 1);
      else if (name == decreaseAction()) tb->setValue(tb->Value() - 1);
      return;
    }
    if ((name == pressAction() || name == toggleAction()) && o.takesShortcut()) o.pressShortcut();
    else QAccessibleWidget::doAction(name);
  }

  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  // The interface of the link at that index, made once and kept while the object lives.
  QAccessibleInterface* linkInterface(int index) const {
    while (int(linkIds_.size()) <= index)
      linkIds_.push_back(QAccessible::registerAccessibleInterface(new LinkAccessible(obj(), int(linkIds_.size()))));
    return QAccessible::accessibleInterface(linkIds_[std::size_t(index)]);
  }

  mutable std::vector<QAccessible::Id> linkIds_;
};

// The factory Qt asks for every object it meets.
QAccessibleInterface* objectFactory(const QString&, QObject* o) {
  if (auto* obj = qobject_cast<TFolvaneObj*>(o)) return new ObjectAccessible(obj);
  return nullptr;
}

}  // namespace

QAccessible::Role accessibleRole(int objectType) {
  switch (objectType) {
    case otPushButton: return QAccessible::Button;
    case otCheckBox: return QAccessible::CheckBox;
    case otRadioButton: return QAccessible::RadioButton;
    case otEditField: return QAccessible::EditableText;
    case otListBox: return QAccessible::List;
    case otComboBox: return QAccessible::ComboBox;
    case otTrackBar: return QAccessible::Slider;
    case otText: return QAccessible::StaticText;
    case otArticle:
    case otLinkedArticle: return QAccessible::Document;
    case otPicture:
    case otAnimator: return QAccessible::Graphic;
    case otGroup:
    case otContainer: return QAccessible::Grouping;
    case otWebBrowser: return QAccessible::WebDocument;
    case otMediaPlayer:
    case otFlash: return QAccessible::Animation;
    default: return QAccessible::Graphic;  // shapes: drawn, not read
  }
}

QString accessibleName(const TFolvaneObj& o) {
  const int type = o.ObjType();
  const bool captioned = type == otPushButton || isToggle(type);
  if (captioned && !o.Txt().empty()) {
    // The caption as shown: variables filled in, "^" marking the short-cut letter.
    QString shown = withoutMnemonics(platform::fromCodePage(captionText(o.Txt())));
    shown.replace(QLatin1String("\r\n"), QLatin1String(" "));
    return shown;
  }
  return o.hintText();
}

void announcePage(QWidget* window, const QString& title, QWidget* first) {
  if (!window) return;
  window->setAccessibleDescription(title);
  if (!QAccessible::isActive()) return;
  QAccessibleEvent described(window, QAccessible::DescriptionChanged);
  QAccessible::updateAccessibility(&described);
  if (!first) {
    for (TFolvaneObj* o : window->findChildren<TFolvaneObj*>()) {
      if (o->isVisible()) {
        first = o;
        break;
      }
    }
  }
  if (first) {
    QAccessibleEvent focus(first, QAccessible::Focus);
    QAccessible::updateAccessibility(&focus);
  }
}

void announceAlert(QWidget* w) {
  if (!w || !QAccessible::isActive()) return;
  QAccessibleEvent alert(w, QAccessible::Alert);
  QAccessible::updateAccessibility(&alert);
}

void installObjectAccessibility() {
  static bool installed = false;  // per process: Qt keeps one list of accessibility factories
  if (installed) return;
  installed = true;
  QAccessible::installFactory(objectFactory);
}

}  // namespace rivaze::objects
