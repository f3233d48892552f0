// List and combo boxes: their keys, items and faces.
#include "objects/lists.h"

#include "objects/key_rules.h"
#include "objects/painting.h"
#include "platform/codepage.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace rivaze::objects {

namespace {

using V = std::string_view;

}  // namespace

TFolvaneListBox::TFolvaneListBox(QWidget* parent, int type) : TFolvaneObj(type, parent) {}

// Only the list box reports double clicks; the combo box has none.
const std::string* TFolvaneListBox::actionFor(int eventCode) const {
  if (eventCode == evDoubleClick && ObjType() == otListBox) return &DblClickAction;
  return TFolvaneObj::actionFor(eventCode);
}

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

}  // namespace rivaze::objects
