#pragma once

// The app's API client, signing real requests, against the service stand-in
// over TLS, with one account signed in on device "dev-1".
#include "tests/features/support/standin_client.h"
#include "tests/support/await.h"
#include "tests/support/fake_stores.h"
#include "tools/service-standin/auth_endpoints.h"

#include <gtest/gtest.h>

namespace zm::test {

struct StandinSession : ::testing::Test {
    static inline const QString kAccount = QStringLiteral("A300001");
    static inline const QString kDeviceId = QStringLiteral("dev-1");
    // The account's login address; it passes the address checksum.
    static inline const QString kAccountAddress = QStringLiteral("TYicJpNbequPBEtapLLo1Sp67CocKuzBQw");

    std::shared_ptr<standin::AuthBook> auth = std::make_shared<standin::AuthBook>();
    standin::ServiceStandin standin{standin::ServiceStandin::Options{}};
    std::shared_ptr<FakeSecureStore> secure = std::make_shared<FakeSecureStore>();
    std::shared_ptr<FakePreferencesStore> prefs = std::make_shared<FakePreferencesStore>();
    std::shared_ptr<FixedResolver> resolver = standinResolver();
    std::unique_ptr<ProviderContainer> container;
    Session session;

    // Registers the sign-in endpoints and `endpoints`, starts the stand-in and
    // stores a signed-in session. `overrides` come before the stand-in's own.
    void startWith(std::vector<standin::Endpoint> endpoints, std::vector<Override> overrides = {}) {
        startStandin(std::move(endpoints));
        auto own = standinOverrides();
        overrides.insert(overrides.end(), own.begin(), own.end());
        container = std::make_unique<ProviderContainer>(std::move(overrides));
        signIn(*container);
    }

    // The stand-in with the sign-in endpoints and `endpoints`, for a test that
    // builds its own container from standinOverrides() and then signs in.
    void startStandin(std::vector<standin::Endpoint> endpoints) {
        auth->accounts.push_back(
            {kAccount.toStdString(),
             kAccountAddress.toStdString(),
             "longpassword",
             "s1",
             {{kDeviceId.toStdString(), "uid-1", "办公室电脑"}, {"dev-2", "uid-2", "家里的笔记本"}},
             3});
        standin.addEndpoints(standin::authEndpoints(auth));
        standin.addEndpoints(std::move(endpoints));
        standin.start();
    }

    // Stores, the API client against the stand-in.
    std::vector<Override> standinOverrides() {
        return {
            secureStoreProvider.overrideWithValue(secure),
            preferencesStoreProvider.overrideWithValue(prefs),
            standinApiClient(standin, resolver),
        };
    }

    // Signs the account in on the stand-in and stores the session.
    void signIn(ProviderContainer& into) {
        const QString uid = QStringLiteral("6f1c2a5e-0b7d-4c1e-9a3f-2d4b6c8e0f11");
        const QString key = await(into.read(deviceKeyProvider)->publicKeySpkiBase64());
        const auto login = standin.signIn(kAccount.toStdString(), kDeviceId.toStdString(), uid.toStdString(),
                                          key.toStdString());
        const auto sessions = into.read(sessionStoreProvider);
        await(sessions->saveDeviceUid(uid));
        session = {kAccount, kDeviceId, QString::fromStdString(login.accessToken),
                   QString::fromStdString(login.refreshToken), QString()};
        await(sessions->saveSession(session));
    }

    void TearDown() override {
        container.reset();
        standin.stop();
    }

    template <typename P> auto fetch(const P& provider) {
        auto watch = container->watch(provider);
        return await(container->future(provider));
    }
    std::vector<standin::RecordedRequest> sent(const std::string& method, const std::string& prefix) {
        std::vector<standin::RecordedRequest> out;
        for (const auto& r : standin.requests())
            if (r.method == method && r.path.rfind(prefix, 0) == 0)
                out.push_back(r);
        return out;
    }
};

} // namespace zm::test
