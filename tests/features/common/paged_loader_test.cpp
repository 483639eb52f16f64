/*
 * Tests a loader that collects pages by cursor, using a scripted fetch that records each request
 * and leaves it open until the test answers it. Because answers can be given in any order, the
 * tests can let an old request finish after a newer one and check that it changes nothing. The
 * loader asks for the first page with no cursor and for later ones with the cursor of the last
 * accepted page. Items are told apart by id, and a repeated id keeps its first entry.
 */
#include "core/async/completion.h"
#include "core/async/detached.h"
#include "features/common/data/paged_loader.h"

#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>

namespace zm::data {
namespace {

struct Entry {
    QString id;
    int value = 0;
};

// A fetch whose answers the test gives one at a time, in any order.
struct ScriptedFetch {
    // The cursor the loader asked with, and the handle through which the test later supplies a
    // page or an error.
    struct Call {
        std::optional<QString> cursor;
        Completion<Page<Entry>> answer;
    };
    std::deque<Call> calls;

    PagedLoader<Entry>::Fetch fn() {
        return [this](std::optional<QString> cursor) -> Task<Page<Entry>> {
            // Recorded before the wait, so a test can inspect the request as soon as load() has
            // been started.
            calls.push_back({std::move(cursor), {}});
            // The copy shares its state with the one in the deque and lives in the coroutine's own
            // frame. After resuming, the coroutine needs neither the lambda's captures nor the
            // deque entry, which matters once the loader is destroyed.
            auto answer = calls.back().answer;
            co_return co_await answer.wait();
        };
    }
};

Page<Entry> page(std::vector<QString> ids, std::optional<QString> next) {
    Page<Entry> p;
    // The value is the position within its page: "a", "b", "a" get 0, 1, 2. This lets a test tell
    // two entries with the same id apart.
    for (auto& id : ids)
        p.items.push_back({id, static_cast<int>(p.items.size())});
    p.nextCursor = std::move(next);
    return p;
}

QStringList ids(const PagedLoader<Entry>& loader) {
    QStringList out;
    for (const auto& e : loader.items())
        out << e.id;
    return out;
}

class PagedLoaderTest : public ::testing::Test {
protected:
    ScriptedFetch fetch;
    int changes = 0;
    // Declared last because its initialiser uses fetch, and its callback writes to changes.
    PagedLoader<Entry> loader{fetch.fn(), [](const Entry& e) { return e.id; }, [this] { ++changes; }};

    // Starts the load without waiting for it; it stays suspended at the fetch until the test
    // answers.
    void load(bool reset) { startDetached(loader.load(reset)); }
};

TEST_F(PagedLoaderTest, AppendsPagesAndDropsRepeatedIdsFirstOccurrenceWins) {
    load(true);
    ASSERT_EQ(fetch.calls.size(), 1u);
    EXPECT_EQ(fetch.calls[0].cursor, std::nullopt);
    EXPECT_TRUE(loader.loading());
    // Answering resumes the load at once, so the result can be checked on the next line.
    fetch.calls[0].answer.setValue(page({"a", "b", "a"}, QStringLiteral("c1")));
    EXPECT_FALSE(loader.loading());
    EXPECT_EQ(ids(loader), (QStringList{"a", "b"}));
    EXPECT_TRUE(loader.hasMore());

    load(false);
    load(false); // ignored while the page loads
    ASSERT_EQ(fetch.calls.size(), 2u);
    EXPECT_EQ(fetch.calls[1].cursor, QStringLiteral("c1"));
    // Here "b" carries value 0, whereas the one already in the list carries 1.
    fetch.calls[1].answer.setValue(page({"b", "c"}, std::nullopt));
    EXPECT_EQ(ids(loader), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(loader.items()[1].value, 1); // the first "b" stayed
    EXPECT_FALSE(loader.hasMore());
}

TEST_F(PagedLoaderTest, AResetSupersedesALoadInFlightWhateverTheOrderOfAnswers) {
    load(true);
    fetch.calls[0].answer.setValue(page({"a"}, QStringLiteral("c1")));
    load(false); // next page in flight
    load(true);  // refresh
    ASSERT_EQ(fetch.calls.size(), 3u);
    EXPECT_EQ(fetch.calls[2].cursor, std::nullopt);
    EXPECT_TRUE(loader.items().empty());
    fetch.calls[2].answer.setValue(page({"x"}, std::nullopt));
    // The superseded page arrives last. Had it been accepted, "b" would be in the list and cursor
    // c2 would make hasMore() true.
    fetch.calls[1].answer.setValue(page({"b"}, QStringLiteral("c2")));
    EXPECT_EQ(ids(loader), (QStringList{"x"}));
    EXPECT_FALSE(loader.hasMore());
    EXPECT_FALSE(loader.loading());

    // A stale failure is dropped too.
    load(true);
    load(true);
    // Fails the older of two resets while the newer one, call 4, is still open, so the loader must
    // remain loading and not report a failure.
    fetch.calls[3].answer.setError(std::make_exception_ptr(std::runtime_error("old")));
    EXPECT_FALSE(loader.failed());
    EXPECT_TRUE(loader.loading());
    fetch.calls[4].answer.setValue(page({"y"}, std::nullopt));
    EXPECT_EQ(ids(loader), (QStringList{"y"}));
}

TEST_F(PagedLoaderTest, AFailedPageKeepsTheListAndRetriesWithTheKeptCursor) {
    load(true);
    fetch.calls[0].answer.setValue(page({"a"}, QStringLiteral("c1")));
    load(false);
    // The failure leaves both the items and cursor c1 in place, which is what makes the retry
    // below possible.
    fetch.calls[1].answer.setError(std::make_exception_ptr(std::runtime_error("offline")));
    EXPECT_TRUE(loader.failed());
    EXPECT_FALSE(loader.loading());
    EXPECT_EQ(ids(loader), (QStringList{"a"}));
    EXPECT_TRUE(loader.hasMore());

    load(false);
    // The failed flag is cleared when the retry starts, before its answer arrives.
    EXPECT_FALSE(loader.failed());
    EXPECT_EQ(fetch.calls[2].cursor, QStringLiteral("c1"));
    fetch.calls[2].answer.setValue(page({"b"}, std::nullopt));
    EXPECT_EQ(ids(loader), (QStringList{"a", "b"}));
    EXPECT_GT(changes, 0);
}

TEST(PagedLoader, AnAnswerAfterTheLoaderIsGoneTouchesNothing) {
    ScriptedFetch fetch;
    // Held by pointer so that it can be destroyed while its fetch is still open.
    auto loader = std::make_unique<PagedLoader<Entry>>(
        fetch.fn(), [](const Entry& e) { return e.id; }, [] {});
    startDetached(loader->load(true));
    loader.reset();
    fetch.calls[0].answer.setValue(page({"a"}, std::nullopt)); // AddressSanitizer would see a use after free
    SUCCEED();
}

} // namespace
} // namespace zm::data
