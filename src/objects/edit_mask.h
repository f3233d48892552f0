// Input masks of edit fields, written as publications write them ("!99/99/0000;1;_": the mask,
// whether literals are kept in the text, the blank character), turned into Qt's input masks.
#pragma once

#include <QString>

#include <string_view>

namespace rivaze::objects {

struct InputMask {
  QString qtMask;            // for QLineEdit::setInputMask; empty: no mask
  bool keepLiterals = true;  // the text includes the mask's literal characters
  QChar blank = u'_';
};

// The Qt form of a publication's mask. Mask characters: L letter, l optional letter, A letter or
// digit, a optional, C any character, c optional, 0 digit, 9 optional digit, # optional digit or
// sign, > upper case, < lower case, <> no change, \ next character literal, ! ignored; anything
// else is a literal.
InputMask translateMask(std::string_view mask);

// The text a masked field reports: without the literals when the mask does not keep them.
QString maskedText(const QString& displayed, const QString& qtMask, bool keepLiterals);

}  // namespace rivaze::objects
