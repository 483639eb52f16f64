#pragma once

#include "core/network/api/api_client.h"
#include "core/security/software_device_key.h"
#include "core/storage/durable_id_store.h"
#include "core/storage/session_store.h"
#include "tests/core/network/support/fixed_resolver.h"
#include "tests/support/fake_stores.h"
#include "tools/service-standin/service_standin.h"

#include <QSslConfiguration>

#include <gtest/gtest.h>

namespace zm::test {

// The service stand-in on loopback with a client that trusts its CA (and
// nothing else) and resolves its host name to 127.0.0.1, a real device key
// and a session store on in-memory stores. Adds a few endpoints of its own.
class StandinFixture : public ::testing::Test {
protected:
    StandinFixture();
    ~StandinFixture() override;

    // The client's TLS configuration: only the stand-in's CA is trusted.
    QSslConfiguration trustStandin() const;
    std::unique_ptr<ApiClient> makeClient(const QString& baseUrl);
    // Signs in at the stand-in and stores the session and device uid, as sign-in does.
    Session signIn(const QString& accountNo = QStringLiteral("A100001"),
                   const QString& deviceId = QStringLiteral("dev-1"),
                   const QString& deviceUid = QStringLiteral("6f1c2a5e-0b7d-4c1e-9a3f-2d4b6c8e0f11"));
    std::optional<Session> storedSession();

    standin::ServiceStandin standin{standin::ServiceStandin::Options{}};
    FakeSecureStore secure;
    FakePreferencesStore prefs;
    SharedPrefsDurableIdStore ids{prefs};
    std::shared_ptr<SessionStore> sessions = std::make_shared<SessionStore>(secure, ids);
    std::shared_ptr<SoftwareDeviceKey> deviceKey = std::make_shared<SoftwareDeviceKey>(secure);
    std::shared_ptr<FixedResolver> resolver = std::make_shared<FixedResolver>();
    std::unique_ptr<ApiClient> api;
};

} // namespace zm::test
