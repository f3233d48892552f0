// What text objects, articles and linked articles share: the defaults of their documents,
// variable fields and link targets run as scripts.
#pragma once

#include "richtext/document.h"

#include <QByteArray>
#include <QString>

#include <string>
#include <string_view>

namespace rivaze::objects {

// What a document of an object starts from: its font and colour.
richtext::Defaults defaultsOf(const QFont& font, int fontColor);

// A field shows its name with the variables replaced.
std::string fieldValue(std::string_view name);

// Makes the variable references fields and gives them their values.
void makeFields(QTextDocument& doc);

// A link target as a script: every 0xB6 byte a line break.
std::string scriptOfTarget(const QByteArray& target);

// Remembers the visible text of the link clicked last.
void noteClickedLink(const QString& text);

}  // namespace rivaze::objects
