// What text objects, articles and linked articles share: the defaults of their documents,
// variable fields and link targets run as scripts.
#pragma once

#include "objects/context.h"
#include "richtext/document.h"

#include <QByteArray>
#include <QString>

#include <string>
#include <string_view>

namespace rivaze::objects {

// What a document of an object starts from: its font and colour.
richtext::Defaults defaultsOf(const QFont& font, int fontColor);

// A field shows its name with the variables replaced.
std::string fieldValue(script::ScriptRuntime& rt, std::string_view name);
// The same as the value function evaluateFields takes.
richtext::FieldValue fieldValues(script::ScriptRuntime& rt);

// Makes the variable references fields and gives them their values.
void makeFields(script::ScriptRuntime& rt, QTextDocument& doc);

// A link target as a script: every 0xB6 byte a line break.
std::string scriptOfTarget(const QByteArray& target);

// Remembers the visible text of the link clicked last.
void noteClickedLink(script::ScriptRuntime& rt, const QString& text);

}  // namespace rivaze::objects
