// What screen readers see of the publication's objects: a role by type, the caption (else the
// hint) as the name, the hint as the description, the state, and actions that run the same path
// as a click or a short-cut key.
#pragma once

#include <QAccessible>
#include <QString>

class QWidget;

namespace rivaze::objects {

class TFolvaneObj;

// The role a screen reader announces for an object type.
QAccessible::Role accessibleRole(int objectType);

// The name of an object for a screen reader: its caption as shown (variables filled in, without
// the short-cut mark), else its hint, else nothing (never the object's internal name).
QString accessibleName(const TFolvaneObj& o);

// Tells screen readers a page is shown: its title becomes the window's description, and the
// accessible focus moves to first (or to the page's first visible object when first is null).
void announcePage(QWidget* window, const QString& title, QWidget* first);

// Tells screen readers a dialog or pop-up appeared, as an alert.
void announceAlert(QWidget* w);

// Makes Qt's accessibility ask us about the publication's objects. Safe to call more than once.
void installObjectAccessibility();

}  // namespace rivaze::objects
