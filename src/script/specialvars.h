// The 66 special variables: values the runtime computes when they are read and, for the
// writable ones, actions it carries out when they are written.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace rivaze::script {

class ScriptRuntime;
struct Instant;

struct SpecialVarInfo {
  const char* name;
  bool writable;
};

// The table in its fixed order.
std::span<const SpecialVarInfo> specialVariables();
// Position of a special variable by name (without regard to case), or -1.
int specialIndex(std::string_view name);

// Reads special variable number index at the given instant.
std::string readSpecial(ScriptRuntime& rt, int index, Instant& instant);

enum class SpecialWrite { Refused, Done };
// Writes special variable number index; a read-only one is refused and changes nothing.
SpecialWrite writeSpecial(ScriptRuntime& rt, int index, std::string_view value);

}  // namespace rivaze::script
