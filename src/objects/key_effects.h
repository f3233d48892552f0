// What this player does with the keys of each object type: the keys it acts on (they change
// what the object shows or does), the keys that hold scripts, and what a type lacks as a whole.
// Reports on a publication read these; the object classes themselves read every key they know.
#pragma once

#include <functional>
#include <string_view>

namespace rivaze::objects {

// Whether objects of the type act on the key (upper case with its "=", as the loader hands it).
bool actsOnKey(int type, std::string_view key);

// Whether the key's value is an action script (object events).
bool isScriptKey(std::string_view key);

// Every key the table names (acted-on and script keys), for checks against the loader's keys.
void forEachDeclaredKey(const std::function<void(std::string_view)>& fn);

// A readable name of the type ("push button"), or "object type N" outside 2..24.
std::string_view typeLabel(int type);

// One line on what objects of the type do not do here yet as a whole, or empty.
std::string_view typeGap(int type);

}  // namespace rivaze::objects
