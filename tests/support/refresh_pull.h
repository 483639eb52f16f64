#pragma once

#include "tests/support/qml_scene.h"

#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

namespace zm::test {

// Drags a RefreshList (or the list view inside it) down from near its top by
// `distance` pixels, as a user pulls, and lets go (the list moves about
// half as far as the pointer past its top).
inline void pullDown(QmlScene& scene, QQuickItem* list, qreal distance = 200) {
    if (!list) {
        ADD_FAILURE() << "no list to pull";
        return;
    }
    // Only a list that stands still at its top can be pulled: one that was
    // just repositioned may still be laying out its rows.
    QQuickItem* view = list->property("contentY").isValid()
                           ? list
                           : list->findChild<QQuickItem*>(QStringLiteral("refreshListView"));
    if (view)
        scene.waitUntilSteady([&] {
            const bool resting =
                !view->property("moving").toBool() && view->property("atYBeginning").toBool();
            return resting ? view->property("contentY") : QVariant();
        });
    const QPoint start = list->mapToScene(QPointF(list->width() / 2, 40)).toPoint();
    QTest::mousePress(&scene.view(), Qt::LeftButton, Qt::NoModifier, start);
    constexpr int kSteps = 12;
    for (int step = 1; step <= kSteps; ++step)
        QTest::mouseMove(&scene.view(), start + QPoint(0, int(distance * step / kSteps)), 16);
    QTest::mouseRelease(&scene.view(), Qt::LeftButton, Qt::NoModifier, start + QPoint(0, int(distance)), 16);
    scene.settle();
}

} // namespace zm::test
