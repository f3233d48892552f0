// The generic object commands (ShowObject … SetObjectFileName), bound from the objects layer,
// and the readings they share: colour texts, font styles and character sets, object facts.
#pragma once

#include <QRect>

#include <optional>
#include <string>
#include <string_view>

namespace rivaze::script {
class ScriptRuntime;
}

namespace rivaze::objects {

class TFolvaneObj;
class TFVPageList;

// A colour parameter: a text beginning with a letter is a colour name (with "cl" put in
// front, any case); any other text is 'red,green,blue' in decimal, missing parts 0. Empty or
// unreadable texts give nullopt (the colour stays).
std::optional<int> colourFromText(std::string_view text);

// Font style bits (1 bold, 2 italic, 4 underline, 8 strike-out) of the style words anywhere
// in the text, in any case.
int fontStyleFromText(std::string_view text);

// A character set: a name known to the platform ("ANSI_CHARSET" …) or a number; any other
// text is 1 (the default set).
int charsetFromText(std::string_view text);

// A property of GetObjectInfo as text; nullopt when the property name is not known.
std::optional<std::string> objectInfo(TFolvaneObj& o, std::string_view property);

// The decimal window handle of the control that stands for the object (GetObjectHandle, and
// the plug-ins' query 7): "0" when it has none.
std::string objectHandleText(TFolvaneObj& o);

// The page rectangle an object covers (its window at its page position).
QRect objectPageRect(const TFolvaneObj& o);

// Binds the seventeen commands; they find objects in pages.
void bindObjectCommands(script::ScriptRuntime& rt, TFVPageList* pages);

}  // namespace rivaze::objects
