// Key tables of the object types: one rule per key with what it sets, applied by name.
#pragma once

#include "objects/object.h"

#include <QPoint>

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace rivaze::objects {

// One key a type reads, with what it sets.
template <class T>
struct KeyRule {
  std::string_view key;
  void (*set)(T&, std::string_view);
};

// Applies the rule of key from a table; false when the table has none.
template <class T, std::size_t N>
bool applyRule(const KeyRule<T> (&rules)[N], T& o, std::string_view key, std::string_view value) {
  for (const KeyRule<T>& r : rules)
    if (r.key == key) {
      r.set(o, value);
      return true;
    }
  return false;
}

// Coordinates far outside any screen are brought back to it (they only overflow the geometry).
inline QPoint clampPoint(QPoint p) {
  return QPoint(std::clamp(p.x(), -kMaxCoordinate, kMaxCoordinate), std::clamp(p.y(), -kMaxCoordinate, kMaxCoordinate));
}

// A value from a range, or the old value when it lies outside.
inline int inRange(std::string_view value, int lo, int hi, int old) {
  int v = keyInt(value);
  return v >= lo && v <= hi ? v : old;
}

}  // namespace rivaze::objects
