#pragma once

#include "tests/support/qml_scene.h"

#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace zm::test {

// Drags a RefreshList (or the list view inside it) down from near its top by
// `distance` pixels, as a user pulls, and lets go (the list moves about
// half as far as the pointer past its top). Returns the furthest the
// RefreshList was pulled past its top (its `pulled`; -1 for a bare view).
inline qreal pullDown(QmlScene& scene, QQuickItem* list, qreal distance = 200) {
    if (!list) {
        ADD_FAILURE() << "no list to pull";
        return -1;
    }
    // Only a list that stands still at its top can be pulled: one that was
    // just repositioned may still be laying out its rows. A list short of its
    // top is scrolled there first, as a user scrolls back up before pulling
    // (ListView's positionViewAtBeginning stops at the first row, short of the
    // top margin).
    QQuickItem* view = list->property("contentY").isValid()
                           ? list
                           : list->findChild<QQuickItem*>(QStringLiteral("refreshListView"));
    if (view) {
        const auto top = [view] {
            return view->property("originY").toReal() - view->property("topMargin").toReal();
        };
        const bool resting = scene.waitUntilSteady([&] {
            if (view->property("moving").toBool())
                return QVariant();
            if (!view->property("atYBeginning").toBool()) {
                view->setProperty("contentY", top());
                return QVariant();
            }
            return view->property("contentY");
        });
        EXPECT_TRUE(resting) << "the list did not come to rest at its top before the pull (contentY "
                             << view->property("contentY").toReal() << ", top " << top() << ")";
    }
    const bool measured = list->property("pulled").isValid();
    qreal furthest = -1;
    const auto measure = [&] {
        if (measured)
            furthest = std::max(furthest, list->property("pulled").toReal());
    };
    const QPoint start = list->mapToScene(QPointF(list->width() / 2, 40)).toPoint();
    QTest::mousePress(&scene.view(), Qt::LeftButton, Qt::NoModifier, start);
    constexpr int kSteps = 12;
    for (int step = 1; step <= kSteps; ++step) {
        QTest::mouseMove(&scene.view(), start + QPoint(0, int(distance * step / kSteps)), 16);
        measure();
    }
    QTest::mouseRelease(&scene.view(), Qt::LeftButton, Qt::NoModifier, start + QPoint(0, int(distance)), 16);
    scene.settle();
    return furthest;
}

} // namespace zm::test
