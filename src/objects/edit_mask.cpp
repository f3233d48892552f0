// Translation of publication input masks to Qt's mask syntax.
#include "objects/edit_mask.h"

#include "platform/codepage.h"

#include <QStringList>

namespace rivaze::objects {

namespace {

// Qt's own mask characters: a literal equal to one of them must be escaped.
bool qtSpecial(QChar c) { return QStringLiteral("AaNnXx90Dd#HhBb><!\\[]{}").contains(c); }

// The Qt mask character for a publication one, or a null QChar when it is a literal.
QChar qtCode(QChar c) {
  switch (c.unicode()) {
    case 'L': return u'A';
    case 'l': return u'a';
    case 'A': return u'N';
    case 'a': return u'n';
    case 'C': return u'X';
    case 'c': return u'x';
    case '0': return u'9';
    case '9': return u'0';
    case '#': return u'#';
    default: return {};
  }
}

}  // namespace

InputMask translateMask(std::string_view mask) {
  InputMask m;
  const QString text = platform::fromCodePage(mask);
  if (text.isEmpty()) return m;
  // Fields after the mask: ";" keep-literals flag, ";" blank character.
  QString body = text;
  int semi = -1;
  for (int i = 0; i < text.size(); ++i) {
    if (text[i] == u'\\') {
      ++i;
      continue;
    }
    if (text[i] == u';') {
      semi = i;
      break;
    }
  }
  if (semi >= 0) {
    body = text.left(semi);
    const QStringList rest = text.mid(semi + 1).split(u';');
    if (!rest.isEmpty() && !rest[0].isEmpty()) m.keepLiterals = rest[0] != QStringLiteral("0");
    if (rest.size() > 1 && !rest[1].isEmpty()) m.blank = rest[1][0];
  }
  QString out;
  for (int i = 0; i < body.size(); ++i) {
    const QChar c = body[i];
    if (c == u'\\' && i + 1 < body.size()) {
      const QChar lit = body[++i];
      if (qtSpecial(lit)) out += u'\\';
      out += lit;
    } else if (c == u'!') {
      continue;
    } else if (c == u'<' && i + 1 < body.size() && body[i + 1] == u'>') {
      out += QStringLiteral("!");
      ++i;
    } else if (c == u'>' || c == u'<') {
      out += c;
    } else if (QChar q = qtCode(c); !q.isNull()) {
      out += q;
    } else {
      if (qtSpecial(c)) out += u'\\';
      out += c;
    }
  }
  if (out.isEmpty()) return m;
  m.qtMask = out + u';' + m.blank;
  return m;
}

QString maskedText(const QString& displayed, const QString& qtMask, bool keepLiterals) {
  if (keepLiterals || qtMask.isEmpty()) return displayed;
  // Walk the mask beside the text: positions of literals are dropped.
  QString out;
  int pos = 0;
  const int end = qtMask.lastIndexOf(u';') >= 0 ? qtMask.lastIndexOf(u';') : qtMask.size();
  for (int i = 0; i < end && pos < displayed.size(); ++i) {
    const QChar c = qtMask[i];
    if (c == u'>' || c == u'<' || c == u'!') continue;
    if (c == u'\\') {
      ++i;
      ++pos;  // an escaped literal
      continue;
    }
    if (QStringLiteral("AaNnXx90Dd#HhBb").contains(c)) out += displayed[pos];
    ++pos;
  }
  return out;
}

}  // namespace rivaze::objects
