/*
 * Exercises how the selected line is restored from durable storage and saved from then on. A
 * HeldIdStore replaces the durable store in the container, and watching the hydration provider
 * starts the read. Tests hold or fail that read while a line is chosen or forgotten. A choice made
 * before the read ends beats the stored one, a forget discards the read, and text that is no line
 * id passes neither into the selection nor into the store.
 */
#include "core/async/completion.h"
#include "core/providers/core_providers.h"
#include "core/storage/secure_store.h"
#include "features/connection/selection/selected_node.h"

#include <QMap>

#include <gtest/gtest.h>

#include <deque>

using namespace zm;
using namespace zm::connection;

namespace {

// Durable ids whose reads can be held: a held read answers with what was
// stored when it was asked.
class HeldIdStore final : public DurableIdStore {
public:
    QMap<QString, QString> values;
    bool holdReads = false;
    bool failReads = false;
    bool failWrites = false;
    int writes = 0;

    Task<std::optional<QString>> read(QString key) override {
        // Taking the answer before the gate lets a test remove the entry during the read and still
        // hand the old text to the hydration, as the forget test needs.
        const auto found = values.constFind(key);
        const std::optional<QString> answer =
            found == values.constEnd() ? std::nullopt : std::optional<QString>(found.value());
        if (holdReads) {
            m_gates.emplace_back();
            co_await m_gates.back().wait();
        }
        // Checked after the gate, so a held read can still be made to fail.
        if (failReads)
            throw StorageError("read refused");
        co_return answer;
    }

    Task<void> write(QString key, std::optional<QString> value) override {
        // Counts attempts, including refused writes and removals, so an unchanged count proves
        // that the store was not asked at all.
        ++writes;
        if (failWrites)
            throw StorageError("write refused");
        // An empty value removes the entry: automatic selection is stored as the absence of the
        // key.
        if (value)
            values.insert(key, *value);
        else
            values.remove(key);
        co_return;
    }

    void releaseReads() {
        while (!m_gates.empty()) {
            // The gate leaves the queue before it is set, because the resumed reader may lead to
            // another read that adds a gate.
            auto gate = m_gates.front();
            m_gates.pop_front();
            gate.setValue();
        }
    }

private:
    std::deque<Completion<void>> m_gates;
};

// A Ref for calls that take one, as the session controller's build gives it.
const ValueProvider<std::shared_ptr<Ref>> refProvider{[](Ref& ref) { return std::make_shared<Ref>(ref); }};

const QString kKey = QString::fromLatin1(kSelectedNodeKey);

class SelectedNodeTest : public ::testing::Test {
protected:
    std::shared_ptr<HeldIdStore> ids = std::make_shared<HeldIdStore>();
    ProviderContainer container{{durableIdStoreProvider.overrideWithValue(ids)}};
    // Kept in the fixture so that the hydration stays watched for the whole test. It is filled
    // only by hydrate(), after the test has prepared the store.
    Watch<std::monostate> hydration;

    void hydrate() { hydration = container.watch(selectedNodeHydrationProvider); }
    std::optional<QString> selected() { return container.read(selectedNodeProvider); }
    void select(std::optional<QString> id) { container.set(selectedNodeProvider, std::move(id)); }
    void forget() { forgetSelectedNode(*container.read(refProvider)); }
    std::optional<QString> stored() const {
        return ids->values.contains(kKey) ? std::optional<QString>(ids->values.value(kKey)) : std::nullopt;
    }
};

} // namespace

TEST_F(SelectedNodeTest, RestoresTheStoredLineAndThenSavesEveryChange) {
    ids->values.insert(kKey, "17");
    // The entry exists, but nothing is restored until the hydration is watched.
    EXPECT_EQ(selected(), std::nullopt);
    hydrate();
    EXPECT_EQ(selected(), "17");
    EXPECT_EQ(stored(), "17");
    select("e5");
    EXPECT_EQ(stored(), "e5");
    select(std::nullopt); // automatic removes the entry
    EXPECT_EQ(stored(), std::nullopt);

    // Write errors leave the selection in memory as set.
    ids->failWrites = true;
    select("w9");
    EXPECT_EQ(selected(), "w9");
}

TEST_F(SelectedNodeTest, AChoiceMadeBeforeTheReadEndsWinsAndIsSaved) {
    struct Case {
        const char* what;
        std::vector<std::optional<QString>> choices;
        std::optional<QString> expected;
    };
    // In the second case the selection is empty again when the read ends, just as if nobody had
    // chosen. It must still count as a choice: 17 does not come back and its entry is removed.
    const std::vector<Case> cases = {
        {"a line", {"42"}, "42"},
        {"a line, then automatic", {"42", std::nullopt}, std::nullopt},
    };
    for (const auto& c : cases) {
        auto fresh = std::make_shared<HeldIdStore>();
        fresh->values.insert(kKey, "17");
        fresh->holdReads = true;
        // Each case needs its own store and container, since hydration and selection live in the
        // container and would carry over.
        ProviderContainer run{{durableIdStoreProvider.overrideWithValue(fresh)}};
        const auto watch = run.watch(selectedNodeHydrationProvider);
        for (const auto& choice : c.choices)
            run.set(selectedNodeProvider, choice);
        // Saving waits for the read to end; only then is the current selection written, once the
        // gate below opens.
        EXPECT_EQ(fresh->writes, 0) << c.what;
        fresh->releaseReads();
        EXPECT_EQ(run.read(selectedNodeProvider), c.expected) << c.what;
        EXPECT_EQ(fresh->values.contains(kKey) ? std::optional(fresh->values.value(kKey)) : std::nullopt,
                  c.expected)
            << c.what;
    }
}

TEST_F(SelectedNodeTest, AForgetDuringTheReadDiscardsItAndLaterChoicesOfTheRunAreNotWritten) {
    ids->values.insert(kKey, "17");
    ids->holdReads = true;
    hydrate();
    // Forgetting advances the epoch and removes the entry at once, while the read is still out.
    // That read later answers 17, which must not be restored.
    forget();
    EXPECT_EQ(container.read(selectedNodeEpochProvider), 1);
    EXPECT_EQ(stored(), std::nullopt);
    ids->releaseReads();
    EXPECT_EQ(selected(), std::nullopt);

    // After the forget this hydration saves nothing more: 42 is selected in memory, but no write
    // is even tried.
    const int writes = ids->writes;
    select("42");
    EXPECT_EQ(selected(), "42");
    EXPECT_EQ(ids->writes, writes);
    EXPECT_EQ(stored(), std::nullopt);
}

TEST_F(SelectedNodeTest, AReadErrorRestoresNothingAndLaterChangesAreSaved) {
    ids->values.insert(kKey, "17");
    ids->failReads = true;
    hydrate();
    // Unlike a forget, a failed read does not stop later saves.
    EXPECT_EQ(selected(), std::nullopt);
    select("42");
    EXPECT_EQ(stored(), "42");
}

TEST_F(SelectedNodeTest, StoredTextThatIsNoLineIdIsNotRestoredAndStaysInPlace) {
    // The texts are empty, blank, one character too long, or hold a slash or non-ASCII characters.
    // Zero writes also rules out that the entry was removed, since a removal counts as a write.
    for (const QString& text :
         {QString(), QString("  "), QString(41, 'a'), QString("a/b"), QString("线路")}) {
        auto fresh = std::make_shared<HeldIdStore>();
        fresh->values.insert(kKey, text);
        ProviderContainer run{{durableIdStoreProvider.overrideWithValue(fresh)}};
        const auto watch = run.watch(selectedNodeHydrationProvider);
        EXPECT_EQ(run.read(selectedNodeProvider), std::nullopt) << text.toStdString();
        EXPECT_EQ(fresh->values.value(kKey), text);
        EXPECT_EQ(fresh->writes, 0);
    }
}

TEST_F(SelectedNodeTest, TheStoreWritesOnlyLineIds) {
    const auto store = container.read(nodeSelectionStoreProvider);
    ids->values.insert(kKey, "17");
    // The 41-character id is dropped before it reaches the durable store, so 17 stays. 40
    // characters are still accepted, and an empty value goes through as a removal.
    startDetached(store->save(QString(41, 'a')));
    EXPECT_EQ(ids->writes, 0);
    EXPECT_EQ(stored(), "17");
    startDetached(store->save(QString(40, 'a')));
    EXPECT_EQ(stored(), QString(40, 'a'));
    startDetached(store->save(std::nullopt));
    EXPECT_EQ(stored(), std::nullopt);
}

TEST_F(SelectedNodeTest, ForgetGoesBackToAutomaticEvenWhenTheStoreFails) {
    ids->values.insert(kKey, "17");
    hydrate();
    ASSERT_EQ(selected(), "17");
    // The refused removal leaves 17 in the store, yet the selection is cleared and the epoch
    // advances to 1. The second forget, with writes working again, removes the entry and advances
    // the epoch to 2.
    ids->failWrites = true;
    forget();
    EXPECT_EQ(selected(), std::nullopt);
    EXPECT_EQ(container.read(selectedNodeEpochProvider), 1);
    ids->failWrites = false;
    forget();
    EXPECT_EQ(container.read(selectedNodeEpochProvider), 2);
    EXPECT_EQ(stored(), std::nullopt);
}
