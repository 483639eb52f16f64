/*
 * Checks that TrafficApi accepts only the two supported ranges and sends an unsigned GET with the
 * range as query text.
 */
#include "features/traffic/data/traffic_api.h"
#include "tests/features/support/fake_api.h"
#include "tests/support/await.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace zm;
using namespace zm::traffic;
using Json = json::Json;

TEST(TrafficApi, AsksSevenOrThirtyDaysOnly) {
    test::FakeApi api;
    TrafficApi traffic(api.source());
    // A refused range must throw before anything is sent, whether the call itself throws or the
    // awaited task does.
    for (int days : {0, 14, 31})
        EXPECT_THROW(test::await(traffic.daily(days)), std::invalid_argument) << days;
    EXPECT_TRUE(api.requests.empty());

    api.answer(
        Json{{"days", Json::array({Json{{"date", "2025-03-01"}, {"up_bytes", 1}, {"down_bytes", 2}}})}});
    EXPECT_EQ(test::await(traffic.daily(30)).size(), 1u);
    EXPECT_EQ(api.last().method, "GET");
    EXPECT_EQ(api.last().path, "/v1/traffic/daily");
    EXPECT_EQ(api.last().options.query, (QueryMap{{"days", {"30"}}}));
    EXPECT_FALSE(api.last().options.sign);
}
