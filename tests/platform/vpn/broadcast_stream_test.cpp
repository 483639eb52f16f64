/*
 * Checks how a broadcast stream hands items to its listeners in both delivery modes: inside add,
 * or later through Qt's event loop. The parameterised tests hold for both modes and call settle
 * where queued items should arrive, so one body serves either. The plain tests cover what belongs
 * to one mode: order, who receives an item, and what happens when the stream ends early.
 */
#include "platform/vpn/contract/broadcast_stream.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

using namespace zm::vpn;

namespace {

void runLoop() {
    // Sends what is already queued on this thread and returns without waiting.
    QCoreApplication::sendPostedEvents();
}

// Delivers through the loop when the stream posts; no-op otherwise.
void settle(const BroadcastStream<int>& stream) {
    if (stream.delivery() == Delivery::posted)
        runLoop();
}

class EitherDelivery : public ::testing::TestWithParam<Delivery> {};

} // namespace

TEST_P(EitherDelivery, LateListenerGetsNoReplayOnlyLaterItems) {
    BroadcastStream<int> stream(GetParam());
    std::vector<int> early, late;
    auto a = stream.stream().subscribe([&](int v) { early.push_back(v); });
    stream.add(1);
    settle(stream);
    auto b = stream.stream().subscribe([&](int v) { late.push_back(v); });
    // Gives a wrongly queued replay the chance to arrive before the check for none.
    settle(stream);
    EXPECT_TRUE(late.empty());
    stream.add(2);
    settle(stream);
    EXPECT_EQ(early, (std::vector<int>{1, 2}));
    EXPECT_EQ(late, (std::vector<int>{2}));
}

TEST_P(EitherDelivery, NothingAfterCloseOrCancel) {
    BroadcastStream<int> stream(GetParam());
    std::vector<int> kept, cancelled;
    auto a = stream.stream().subscribe([&](int v) { kept.push_back(v); });
    auto b = stream.stream().subscribe([&](int v) { cancelled.push_back(v); });
    stream.add(1);
    // Cancelled with no settle in between: a posted 1 is still waiting and is lost to this
    // listener, while a synchronous 1 has already arrived. Hence the two expected results below.
    b.cancel();
    stream.add(2);
    // Has to come before close, which would drop the queued items.
    settle(stream);
    stream.close();
    stream.add(3);
    settle(stream);
    EXPECT_EQ(kept, (std::vector<int>{1, 2}));
    EXPECT_EQ(cancelled, stream.delivery() == Delivery::posted ? std::vector<int>{} : std::vector<int>{1});
    EXPECT_FALSE(stream.stream().subscribe([](int) {}).active());
}

TEST_P(EitherDelivery, AThrowingListenerDoesNotStopTheOthers) {
    BroadcastStream<int> stream(GetParam());
    int seen = 0;
    // Subscribed first, so the fault comes before the other listener's turn.
    auto a = stream.stream().subscribe([](int) { throw std::runtime_error("listener fault"); });
    auto b = stream.stream().subscribe([&](int v) { seen = v; });
    stream.add(7);
    settle(stream);
    EXPECT_EQ(seen, 7);
}

INSTANTIATE_TEST_SUITE_P(BroadcastStream, EitherDelivery,
                         ::testing::Values(Delivery::synchronous, Delivery::posted));

TEST(BroadcastStream, SynchronousDeliversInsideAddAndKeepsOneOrderWhenAListenerAdds) {
    BroadcastStream<int> stream(Delivery::synchronous);
    std::vector<std::pair<char, int>> seen;
    auto a = stream.stream().subscribe([&](int v) {
        seen.push_back({'a', v});
        // The inner add happens while 1 is still going round. Its item must wait until `b` has
        // seen 1, or `b` would get 2 first.
        if (v == 1)
            stream.add(2); // e.g. a status listener that reacts by emitting
    });
    auto b = stream.stream().subscribe([&](int v) { seen.push_back({'b', v}); });
    stream.add(1);
    EXPECT_EQ(seen, (std::vector<std::pair<char, int>>{{'a', 1}, {'b', 1}, {'a', 2}, {'b', 2}}));
}

TEST(BroadcastStream, PostedDeliversLaterInOrderToTheListenersOfEachItem) {
    BroadcastStream<int> stream(Delivery::posted);
    std::vector<int> first, second;
    auto a = stream.stream().subscribe([&](int v) { first.push_back(v); });
    stream.add(1);
    stream.add(2);
    // Subscribed after the items were added, before they were delivered.
    auto b = stream.stream().subscribe([&](int v) { second.push_back(v); });
    // The listeners of an item are fixed when it is added, so the second one gets 3 but not the
    // waiting 1 and 2.
    stream.add(3);
    EXPECT_TRUE(first.empty());
    runLoop();
    EXPECT_EQ(first, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(second, (std::vector<int>{3}));
}

TEST(BroadcastStream, PostedItemsAreDroppedWhenTheStreamClosesOrGoesAway) {
    std::vector<int> seen;
    Subscription outliving;
    {
        auto stream = std::make_unique<BroadcastStream<int>>(Delivery::posted);
        auto a = stream->stream().subscribe([&](int v) { seen.push_back(v); });
        stream->add(1);
        stream->close();
        runLoop();

        auto other = std::make_unique<BroadcastStream<int>>(Delivery::posted);
        outliving = other->stream().subscribe([&](int v) { seen.push_back(v); });
        other->add(2);
        // Destroyed without close, with an item still queued: the later loop must not deliver it.
        other.reset();
        runLoop();
    }
    EXPECT_TRUE(seen.empty());
    outliving.cancel(); // safe after the stream is gone
}

TEST(BroadcastStream, ListenerMayCancelItselfOrDestroyTheStreamWhileFiring) {
    auto stream = std::make_unique<BroadcastStream<int>>(Delivery::synchronous);
    std::vector<int> seen;
    Subscription self;
    self = stream->stream().subscribe([&](int v) {
        seen.push_back(v);
        self.cancel();
    });
    // Destroys the stream from inside its own add, which must still return properly.
    auto killer = stream->stream().subscribe([&](int) { stream.reset(); });
    // Would append 101 if delivery went on after the stream was destroyed.
    auto after = stream->stream().subscribe([&](int v) { seen.push_back(100 + v); });
    stream->add(1);
    EXPECT_EQ(stream, nullptr);
    EXPECT_EQ(seen, (std::vector<int>{1})); // nothing after the stream closed
}
