// The accessible interface of every object type, installed as a factory so that no object
// class needs to know about it.
#include "objects/accessibility.h"

#include "objects/buttons.h"
#include "objects/object.h"
#include "objects/record.h"
#include "objects/trackbar.h"
#include "objects/types.h"
#include "platform/codepage.h"

#include <QAccessibleWidget>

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

class ObjectAccessible : public QAccessibleWidget {
 public:
  explicit ObjectAccessible(TFolvaneObj* o) : QAccessibleWidget(o, accessibleRole(o->ObjType())) {}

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
  static bool installed = false;
  if (installed) return;
  installed = true;
  QAccessible::installFactory(objectFactory);
}

}  // namespace rivaze::objects
