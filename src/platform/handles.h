// Window handles handed to scripts and plug-ins: one table of numbers for the widgets that
// represent objects. Child widgets stay non-native (a native child breaks the transparency
// of what lies over it), so they get numbers from the table; top-level windows give their
// native id.
#pragma once

#include <QPointer>
#include <QWidget>

#include <cstdint>

namespace rivaze::platform {

// The handle of a widget: the native id of a top-level window, else the widget's number in
// the table (given on first use, kept while the widget lives). 0 for null.
std::uint64_t handleOf(QWidget* w);

// The widget a handle names: a number of the table or a top-level window's native id; null
// when the widget is gone or the handle was never given.
QWidget* widgetOfHandle(std::uint64_t handle);

// How many numbers the table holds for living widgets (forgotten ones are dropped).
int handleTableSize();

}  // namespace rivaze::platform
