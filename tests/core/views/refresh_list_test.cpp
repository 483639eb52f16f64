/*
 * Holds a list's refresh open so that the states before, during and after it can be checked one by
 * one. A pull in the scene starts the action, whose callback counts a run and parks it on a gate;
 * finish() settles the gates with a value or an error, and the test then waits for the scene to
 * catch up. The pull scenario is played once with each outcome, since the indicator has to go away
 * either way.
 */
#include "core/async/completion.h"
#include "core/views/refresh_action.h"
#include "tests/support/page_scene.h"
#include "tests/support/refresh_pull.h"

#include <QQuickItem>

#include <gtest/gtest.h>

namespace zm {
namespace {

// A refresh whose runs wait until the test ends them.
struct GatedRefresh {
    GatedRefresh()
        : action(new RefreshAction([this] { return gated(); })) {}

    Task<void> gated() {
        ++runs;
        Completion<void> gate;
        // The copy kept here and the local one stand for the same gate, so settling the stored one
        // wakes this run.
        gates.push_back(gate);
        co_await gate.wait();
    }

    void finish(bool fail = false) {
        // Swaps in an empty list first: a run started while these gates are settled adds its gate
        // to the new list and does not disturb the loop.
        for (auto& gate : std::exchange(gates, {})) {
            if (fail)
                gate.setError(std::make_exception_ptr(std::runtime_error("reload failed")));
            else
                gate.setValue();
        }
    }

    int runs = 0;
    std::vector<Completion<void>> gates;
    RefreshAction* action; // owned by the scene's root
};

struct RefreshScene {
    RefreshScene() {
        test::useAppQmlModules();
        root = scene.loadText(R"(
import QtQuick
import QtQml.Models
import Zomel.Views
RefreshList {
    objectName: "list"
    model: ObjectModel {
        Rectangle { objectName: "content"; width: 440; height: 120; color: "tan" }
    }
}
)",
                              {{QStringLiteral("refresh"), QVariant::fromValue<QObject*>(refresh.action)}});
        if (root)
            refresh.action->setParent(root);
    }

    bool spinning() { return scene.find(QStringLiteral("refreshSpinner")) != nullptr; }

    // Declared before the scene and so destroyed after it: the root takes the action with it while
    // the gates still exist.
    GatedRefresh refresh;
    test::QmlScene scene;
    QQuickItem* root = nullptr;
};

TEST(RefreshList, APullRunsOneRefreshAndTheIndicatorEndsWhenItCompletes) {
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails);
        RefreshScene s;
        ASSERT_TRUE(s.root);
        EXPECT_FALSE(s.scene.find(QStringLiteral("refreshIndicator")));

        test::pullDown(s.scene, s.root, 30); // too short
        ASSERT_TRUE(s.scene.waitFor([&] { return s.root->property("pulled").toReal() == 0; }));
        EXPECT_EQ(s.refresh.runs, 0);

        test::pullDown(s.scene, s.root);
        EXPECT_EQ(s.refresh.runs, 1);
        EXPECT_TRUE(s.spinning());
        // The content stays while the page reloads.
        ASSERT_TRUE(s.scene.waitFor([&] { return s.root->property("pulled").toReal() == 0; }));
        EXPECT_TRUE(s.scene.find(QStringLiteral("content")));
        EXPECT_TRUE(s.spinning());

        test::pullDown(s.scene, s.root); // while one runs
        EXPECT_EQ(s.refresh.runs, 1);

        s.refresh.finish(fails);
        EXPECT_TRUE(s.scene.waitFor([&] { return !s.spinning(); }));
        EXPECT_FALSE(s.refresh.action->running());
        ASSERT_TRUE(s.scene.waitFor([&] { return !s.scene.find(QStringLiteral("refreshIndicator")); }));

        test::pullDown(s.scene, s.root); // a new pull after the end
        EXPECT_EQ(s.refresh.runs, 2);
        s.refresh.finish();
        EXPECT_TRUE(s.scene.richTextItems().isEmpty());
    }
}

TEST(RefreshAction, ARunOutlivingItsActionEndsQuietly) {
    GatedRefresh refresh;
    refresh.action->start();
    EXPECT_TRUE(refresh.action->running());
    // No root owns the action in this test, so it is deleted by hand with its run still parked;
    // finish() then resumes a run whose action is gone.
    delete refresh.action;
    refresh.finish();
    EXPECT_EQ(refresh.runs, 1);
}

} // namespace
} // namespace zm
