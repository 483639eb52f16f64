/*
 * Walks a live QML item tree to find text whose lines collide, and drives the Tab key to learn
 * where the keyboard focus goes. The text check only reads properties below its root. The focus
 * checks send key presses through the scene, so they leave the focus where the last press put it
 * and a later check starts from there.
 */
#include "tests/support/scene_checks.h"

#include <QFont>
#include <QQuickWindow>

#include <functional>

namespace zm::test {

namespace {

// An item's opacity says nothing about its parents': one at opacity 1 inside a parent at 0 still
// reports 1, so the whole parent chain is checked.
bool shownInTree(const QQuickItem* item) {
    for (const QQuickItem* at = item; at; at = at->parentItem())
        if (!at->isVisible() || at->opacity() == 0)
            return false;
    return true;
}

void each(const QQuickItem* item, const std::function<void(const QQuickItem*)>& visit) {
    visit(item);
    for (const QQuickItem* child : item->childItems())
        each(child, visit);
}

qreal pixelSize(const QFont& font) {
    // A font sized in points reports a pixelSize of -1; the points are then converted at 96 dpi,
    // so 12 pt gives 16 px.
    return font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * 4 / 3;
}

} // namespace

QStringList overlappingTexts(const QQuickItem& root) {
    QStringList found;
    each(&root, [&](const QQuickItem* item) {
        if (!item->inherits("QQuickText") || !shownInTree(item))
            return;
        const int lines = item->property("lineCount").toInt();
        if (lines < 2)
            return;
        const qreal size = pixelSize(item->property("font").value<QFont>());
        const qreal height = item->property("contentHeight").toReal();
        // The half pixel absorbs rounding: three lines at 14 px pass from 41.5 px upwards.
        if (height < lines * size - 0.5) {
            const QString name = item->objectName().isEmpty()
                                     ? QString::fromLatin1(item->metaObject()->className())
                                     : item->objectName();
            found << QStringLiteral("%1 (%2 lines in %3 px at %4 px): %5")
                         .arg(name)
                         .arg(lines)
                         .arg(height)
                         .arg(size)
                         .arg(item->property("text").toString());
        }
    });
    return found;
}

QQuickItem* focusedNamedItem(QmlScene& scene) {
    QQuickItem* item = scene.view().activeFocusItem();
    while (item && item->objectName().isEmpty())
        item = item->parentItem();
    return item;
}

QStringList tabOrder(QmlScene& scene, int limit) {
    QStringList order;
    QQuickItem* first = nullptr;
    for (int i = 0; i < limit; ++i) {
        scene.pressKey(Qt::Key_Tab);
        QQuickItem* focused = scene.view().activeFocusItem();
        // Checked before the name is added, so the first item is not listed a second time when the
        // order comes round.
        if (!focused || focused == first)
            break;
        if (!first)
            first = focused;
        QQuickItem* named = focusedNamedItem(scene);
        order << (named ? named->objectName() : QStringLiteral("?"));
    }
    return order;
}

bool tabTo(QmlScene& scene, const QString& objectName, int limit) {
    QQuickItem* first = nullptr;
    for (int i = 0; i < limit; ++i) {
        scene.pressKey(Qt::Key_Tab);
        QQuickItem* focused = scene.view().activeFocusItem();
        if (!focused || focused == first)
            return false;
        if (!first)
            first = focused;
        // Parents count too, so naming a container matches when any control within it has the
        // focus.
        for (QQuickItem* at = focused; at; at = at->parentItem())
            if (at->objectName() == objectName)
                return true;
    }
    return false;
}

QQuickItem* focusRing(QmlScene& scene) {
    QQuickItem* focused = focusedNamedItem(scene);
    if (!focused)
        return nullptr;
    const QRectF window(QPointF(0, 0), QSizeF(scene.view().size()));
    for (QQuickItem* frame : scene.findAll(QStringLiteral("focusFrame")))
        for (QQuickItem* at = frame; at; at = at->parentItem())
            if (at == focused)
                return window.contains(sceneRect(*frame)) ? frame : nullptr;
    // Reached when no focus frame lies under the focused item; one that does, but sticks out of
    // the window even partly, has already given null.
    return nullptr;
}

} // namespace zm::test
