// The ledger screen against the service stand-in: the balance ledger paged
// to its end, then the entitlement ledger.
#include "features/ledger/presentation/ledger_model.h"
#include "tests/features/support/standin_pages.h"
#include "tests/support/refresh_pull.h"

#include <gtest/gtest.h>

namespace zm::ledger {
namespace {

const QUrl kPage(QStringLiteral("qrc:/qt/qml/Zomel/Ledger/LedgerPage.qml"));

using LedgerScene = test::StandinPages;

TEST_F(LedgerScene, PagesThroughTheBalanceLedgerThenShowsTheEntitlements) {
    auto* model = new LedgerModel(harness->scope());
    ASSERT_NE(harness->showPage(kPage, model), nullptr);
    auto* list = scene().find(QStringLiteral("ledgerList"));
    ASSERT_NE(list, nullptr);
    // The named item wraps the actual view and exposes it as a property; the row count and the
    // positioning methods belong to that inner view.
    auto* view = list->property("list").value<QQuickItem*>();
    const auto count = [&] { return view->property("count").toInt(); };
    // Waiting for the count alone could end while the request is still marked as running, so both
    // conditions are needed before the next step.
    ASSERT_TRUE(scene().waitFor([&] { return count() == 20 && !model->loading(); }));
    shot(QStringLiteral("ledger"));
    EXPECT_TRUE(scene().showsText(QStringLiteral("充值到账")));
    EXPECT_TRUE(scene().showsText(QStringLiteral("+5 USDT")));

    // The view is held as a plain QQuickItem, so its QML method is called by name. The scene has
    // to settle at the new position before the button at the end is clicked.
    QMetaObject::invokeMethod(view, "positionViewAtEnd");
    scene().settle();
    scene().click(QStringLiteral("ledgerMore"));
    // 20 entries from the first page and 4 from the second.
    ASSERT_TRUE(scene().waitFor([&] { return count() == 24 && !model->loading(); }));
    QMetaObject::invokeMethod(view, "positionViewAtEnd");
    scene().settle();
    EXPECT_NE(scene().find(QStringLiteral("ledgerEnd")), nullptr);
    EXPECT_EQ(scene().find(QStringLiteral("ledgerMore")), nullptr);
    const auto pages = sent("GET", "/v1/balance/ledger");
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_NE(pages[1].rawQuery.find("cursor="), std::string::npos);

    // A pull starts the ledger over from its first page.
    QMetaObject::invokeMethod(view, "positionViewAtBeginning");
    // The distance pulled is compared with the list's own threshold, so a pull that was too short
    // is told apart from a reload that never started.
    EXPECT_GE(test::pullDown(scene(), list), list->property("pullDistance").toReal())
        << "the pull did not reach the refresh distance";
    ASSERT_TRUE(scene().waitFor([&] {
        return sent("GET", "/v1/balance/ledger").size() == 3 && !model->loading();
    })) << sent("GET", "/v1/balance/ledger").size()
        << " ledger pages asked for, loading " << model->loading() << ", error \""
        << model->errorText().toStdString() << '"';
    // The newest request has no cursor, and the count falls from 24 back to 20: the first page
    // replaces the old rows and is not appended to them.
    EXPECT_EQ(sent("GET", "/v1/balance/ledger").back().rawQuery.find("cursor="), std::string::npos);
    EXPECT_EQ(count(), 20);

    // Only the selected segment carries the check mark.
    const auto markedSegment = [&] {
        const auto checks = scene().findAll(QStringLiteral("segmentCheck"));
        if (checks.size() != 1)
            return QStringLiteral("%1 marks").arg(checks.size());
        QQuickItem* at = checks.front()->parentItem();
        while (at && !at->objectName().startsWith(u"segment"))
            at = at->parentItem();
        return at ? at->objectName() : QString();
    };
    EXPECT_EQ(markedSegment(), QStringLiteral("segment0"));
    scene().click(QStringLiteral("segment1"));
    ASSERT_TRUE(scene().waitFor([&] { return model->entitlements() && count() == 1 && !model->loading(); }));
    shot(QStringLiteral("ledger-entitlements"));
    EXPECT_EQ(markedSegment(), QStringLiteral("segment1"));
    EXPECT_TRUE(scene().showsText(QStringLiteral("权益到期")));
    // The change is shown in raw seconds, not converted: 604800 is 7 × 86400, a week.
    EXPECT_TRUE(scene().showsText(QStringLiteral("-604800 秒")));
    EXPECT_TRUE(scene().showsText(QStringLiteral("试用到期")));
    EXPECT_TRUE(scene().richTextItems().isEmpty());
}

} // namespace
} // namespace zm::ledger
