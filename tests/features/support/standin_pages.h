#pragma once

// A screen's page in the offscreen window, its providers against the service
// stand-in over TLS with one account signed in and the commerce endpoints
// served from `book`.
#include "tests/features/support/standin_session.h"
#include "tests/support/page_scene.h"
#include "tools/service-standin/commerce_endpoints.h"

#include <algorithm>

namespace zm::test {

struct StandinPages : StandinSession {
    // The book's time: where the harness's virtual clock starts, so that the
    // address proofs the book signs are valid on the device clock. The book
    // is read on the stand-in's thread, so it does not follow the clock
    // further; the seconds a test moves it on are well inside a proof's life.
    static std::int64_t harnessStart() {
        static const std::int64_t start = VirtualClock().utcNow().toSecsSinceEpoch();
        return start;
    }
    std::shared_ptr<standin::CommerceBook> book = std::make_shared<standin::CommerceBook>(harnessStart);
    std::unique_ptr<PageHarness> harness;

    void SetUp() override {
        startStandin(standin::commerceEndpoints(book, auth));
        harness = std::make_unique<PageHarness>(standinOverrides());
        signIn(harness->container());
    }
    void TearDown() override {
        harness.reset();
        StandinSession::TearDown();
    }

    QmlScene& scene() { return harness->scene(); }
    // Waits (real network) until the item is shown with this text.
    bool shows(const QString& objectName, const QString& text, int milliseconds = 60000) {
        return scene().waitFor(
            [&] {
                QQuickItem* item = scene().find(objectName);
                return item && item->property("text").toString() == text;
            },
            milliseconds);
    }
    // Scrolls the flickable holding the item until the item is in the window,
    // and returns once the list has settled there: a list may lay out again as
    // it moves, and a focused field may scroll it on its own.
    void reveal(const QString& objectName) {
        QQuickItem* item = scene().find(objectName);
        ASSERT_NE(item, nullptr) << objectName.toStdString();
        QQuickItem* flickable = item->parentItem();
        while (flickable && !flickable->property("contentItem").isValid())
            flickable = flickable->parentItem();
        ASSERT_NE(flickable, nullptr);
        const qreal window = scene().view().height();
        for (int attempt = 0; attempt < 8; ++attempt) {
            settleList(*flickable, *item);
            const QRectF at = sceneRect(*item);
            if (at.top() >= 80 && at.bottom() <= window - 20)
                return;
            const qreal origin = flickable->property("originY").toReal();
            const qreal most = origin + std::max<qreal>(0, flickable->property("contentHeight").toReal() -
                                                               flickable->height());
            const qreal wanted = flickable->property("contentY").toReal() + at.top() - window / 2;
            flickable->setProperty("contentY", std::clamp(wanted, origin, most));
        }
        ADD_FAILURE() << objectName.toStdString() << " stays outside the window";
    }
    // Waits until the list stands still and the item keeps its place.
    void settleList(const QQuickItem& flickable, const QQuickItem& item) {
        scene().waitUntilSteady(
            [&] { return flickable.property("moving").toBool() ? QVariant() : QVariant(sceneRect(item)); },
            5000);
    }
    // Saves what the window shows when ZM_SCENE_SHOTS names a folder.
    void shot(const QString& name) {
        const QString folder = qEnvironmentVariable("ZM_SCENE_SHOTS");
        if (!folder.isEmpty())
            scene().grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
    void type(const QString& fieldName, const QString& text) { scene().type(fieldName, text); }
};

} // namespace zm::test
