#pragma once

#include "tests/support/qml_scene.h"

#include <QStringList>

namespace zm::test {

// The shown text items under `root` whose wrapped lines lie on top of each
// other (each line less than the font's size apart): their objectName (or
// class) and text, one entry each.
QStringList overlappingTexts(const QQuickItem& root);

// Presses Tab up to `limit` times and lists, in order, the objectName of each
// item that took the keyboard focus (the nearest named ancestor of the
// focused item); stops when the focus comes back to the first one.
QStringList tabOrder(QmlScene& scene, int limit = 40);

// The item that holds the keyboard focus, or its nearest ancestor with an
// objectName; null when nothing has the focus.
QQuickItem* focusedNamedItem(QmlScene& scene);

// Presses Tab until the focus lies in the item with this objectName; false
// when the order comes round (or `limit` presses pass) without reaching it.
bool tabTo(QmlScene& scene, const QString& objectName, int limit = 60);

// The focus ring shown, inside the window, on the item that holds the
// keyboard focus (or on its nearest named ancestor); null when none shows.
QQuickItem* focusRing(QmlScene& scene);

} // namespace zm::test
