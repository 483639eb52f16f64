#include "core/providers/core_providers.h"
#include "features/update/state/update_providers.h"
#include "tests/support/fake_stores.h"

#include <gtest/gtest.h>

using namespace zm;
using namespace zm::update;

namespace {

// Checks run one at a time across screens only when they share one flow.
TEST(UpdateProviders, OneFlowAndOneAppInfoApiPerContainer) {
    ProviderContainer container({
        secureStoreProvider.overrideWithValue(std::make_shared<test::FakeSecureStore>()),
        preferencesStoreProvider.overrideWithValue(std::make_shared<test::FakePreferencesStore>()),
    });
    const auto flow = container.read(updateFlowProvider);
    ASSERT_TRUE(flow);
    EXPECT_EQ(container.read(updateFlowProvider), flow);
    EXPECT_FALSE(flow->checking());
    const auto api = container.read(appInfoApiProvider);
    ASSERT_TRUE(api);
    EXPECT_EQ(container.read(appInfoApiProvider), api);
}

} // namespace
