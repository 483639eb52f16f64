#pragma once

#include "core/async/virtual_clock.h"
#include "core/log/client_log.h"
#include "core/providers/core_providers.h"
#include "core/state/provider_container.h"
#include "core/storage/env.h"
#include "core/ui/overlay_host.h"
#include "core/ui/page_model.h"
#include "core/ui/ui_providers.h"
#include "tests/features/auth/presentation/fake_sign_in.h"
#include "tests/support/fake_ui.h"

#include <QFile>
#include <QTemporaryDir>

namespace zm::test {

inline const QString kValidAddress = QStringLiteral("TR7NHqjeKQxGTCi8q8ZY4pL8otSzgjLj6t");

// A page scope with a scripted sign-in, a fake clipboard, the virtual clock, a recording
// navigator and an overlay host, and a client log in a folder of its own.
struct AuthFixture {
    // Shared with what the container builds: work an engine leaves running
    // after the test may still cancel its timers on it.
    std::shared_ptr<VirtualClock> clockOwner = std::make_shared<VirtualClock>();
    VirtualClock& clock = *clockOwner;
    std::shared_ptr<FakeSignIn> signIn = std::make_shared<FakeSignIn>();
    std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();
    ProviderContainer container{{auth::signInServiceProvider.overrideWithValue(signIn),
                                 ui::clipboardProvider.overrideWithValue(clipboard),
                                 clockProvider.overrideWithValue(clockOwner)}};
    FakeNavigator navigator;
    ui::OverlayHost overlays{clock};
    QTemporaryDir logs;
    MapEnv env{{{QStringLiteral("LOCALAPPDATA"), logs.path()}}};

    AuthFixture() { ClientLog::setSources(&env, nullptr); }
    ~AuthFixture() { ClientLog::setSources(nullptr, nullptr); }

    ui::PageScope scope() { return {&container, &navigator, &overlays}; }
    QString logText() const {
        QFile file(logs.path() + QStringLiteral("/ZomelVPN/client.log"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    QStringList wentTo() const {
        QStringList locations;
        for (const auto& step : navigator.steps)
            locations.push_back(step.kind + QLatin1Char(' ') + step.location);
        return locations;
    }
};

} // namespace zm::test
