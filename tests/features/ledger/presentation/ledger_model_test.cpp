/*
 * Exercises LedgerModel's paging with requests that stay open until the test answers or fails
 * them. Creating the model sends the first request; load, select and retry add further ones, which
 * the tests address by their position in api.calls. Path and cursor of each call show what was
 * asked for, and the model's entries show which answers were accepted.
 */
#include "core/async/virtual_clock.h"
#include "features/common/data/api_calls_provider.h"
#include "features/ledger/presentation/ledger_model.h"
#include "tests/features/support/pending_api.h"
#include "tests/support/fake_ui.h"

#include <gtest/gtest.h>

namespace zm::ledger {
namespace {

json::Json entry(const char* id) {
    return {{"id", id}, {"kind", "DEPOSIT"}, {"created_at", "2025-03-01T00:00:00Z"}, {"amount", "1"}};
}

class LedgerModelTest : public ::testing::Test {
protected:
    VirtualClock clock;
    test::PendingApi api;
    ProviderContainer container{{data::apiCallsProvider.overrideWithValue(api.shared())}};
    test::FakeNavigator navigator;
    ui::OverlayHost overlays{clock};
    // Built together with the fixture, so call 0 is already open when a test body starts. It
    // stands last because its scope points at the container, navigator and overlays above, and
    // members are destroyed in reverse order.
    std::unique_ptr<LedgerModel> model =
        std::make_unique<LedgerModel>(ui::PageScope{&container, &navigator, &overlays});

    QStringList ids() const {
        QStringList out;
        for (const QVariant& e : model->entries())
            out << e.toMap().value(QStringLiteral("id")).toString();
        return out;
    }
};

TEST_F(LedgerModelTest, ASegmentChosenWhileTheOtherLoadsShowsOnlyItsEntriesWhateverTheOrder) {
    for (const bool balanceFirst : {true, false}) {
        SCOPED_TRACE(balanceFirst);
        // Drops the requests of the previous model, so that index 0 is the first request of the
        // one created next.
        api.calls.clear();
        model = std::make_unique<LedgerModel>(ui::PageScope{&container, &navigator, &overlays});
        ASSERT_EQ(api.calls.size(), 1u);
        EXPECT_EQ(api.calls[0].path, QStringLiteral("/v1/balance/ledger"));
        model->select(true);
        ASSERT_EQ(api.calls.size(), 2u);
        EXPECT_EQ(api.calls[1].path, QStringLiteral("/v1/entitlements/ledger"));
        EXPECT_TRUE(model->entitlements());
        auto& balance = api.calls[0].answer;
        auto& rights = api.calls[1].answer;
        // The balance answer arrives either before or after the entitlements. It carries b1 and a
        // cursor, so accepting it by mistake would show up as an extra id or as hasMore being
        // true.
        if (balanceFirst)
            balance.setValue(test::pageJson({entry("b1")}, "c"));
        rights.setValue(test::pageJson({entry("e1")}, std::nullopt));
        if (!balanceFirst)
            balance.setValue(test::pageJson({entry("b1")}, "c"));
        EXPECT_EQ(ids(), QStringList{"e1"});
        EXPECT_FALSE(model->loading());
        EXPECT_FALSE(model->hasMore());
    }
}

TEST_F(LedgerModelTest, AFailedPageKeepsTheEntriesAndItsRetryAsksForThatPage) {
    api.fail(0);
    EXPECT_EQ(model->errorText(), QStringLiteral("暂时无法加载，请重试"));
    model->retry(); // nothing shown: from the start
    ASSERT_EQ(api.calls.size(), 2u);
    EXPECT_EQ(api.calls[1].cursor, std::nullopt);
    // The error goes away as soon as the retry is sent, before any answer has come.
    EXPECT_TRUE(model->errorText().isEmpty());
    api.calls[1].answer.setValue(test::pageJson({entry("a"), entry("b")}, "c1"));

    model->load();
    // Call 2 is the page after cursor c1. Its failure leaves a and b in place, and the cursor is
    // kept so that the retry, call 3, asks for the same page.
    api.fail(2);
    EXPECT_EQ(ids(), (QStringList{"a", "b"}));
    EXPECT_EQ(model->errorText(), QStringLiteral("暂时无法加载，请重试"));
    model->retry();
    ASSERT_EQ(api.calls.size(), 4u);
    EXPECT_EQ(api.calls[3].cursor, QStringLiteral("c1"));
    // The pages overlap: a, b followed by b, c must show b once.
    api.calls[3].answer.setValue(test::pageJson({entry("b"), entry("c")}, std::nullopt));
    EXPECT_EQ(ids(), (QStringList{"a", "b", "c"}));
    const auto first = model->entries().front().toMap();
    EXPECT_EQ(first.value(QStringLiteral("label")).toString(), QStringLiteral("充值到账"));
    EXPECT_EQ(first.value(QStringLiteral("value")).toString(), QStringLiteral("+1 USDT"));
}

} // namespace
} // namespace zm::ledger
