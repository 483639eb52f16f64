#pragma once

// The app's root view in an offscreen window, through the real router and
// session controller, against a started service stand-in: a device that has
// stored nothing yet, on a virtual clock.
#include "app/shell/app_shell.h"
#include "app/shell/router.h"
#include "core/async/virtual_clock.h"
#include "tests/features/support/standin_client.h"
#include "tests/support/fake_stores.h"
#include "tests/support/page_scene.h"

#include <QQuickItem>

#include <algorithm>

namespace zm::test {

class StandinShell {
public:
    // `overrides` come before the shell's own; a secure store among them
    // replaces the fake one.
    explicit StandinShell(const standin::ServiceStandin& standin, std::vector<Override> overrides = {}) {
        if (std::none_of(overrides.begin(), overrides.end(),
                         [](const Override& o) { return &o.provider() == &secureStoreProvider; }))
            overrides.push_back(secureStoreProvider.overrideWithValue(std::make_shared<FakeSecureStore>()));
        overrides.push_back(
            preferencesStoreProvider.overrideWithValue(std::make_shared<FakePreferencesStore>()));
        overrides.push_back(clockProvider.overrideWithValue(m_clock));
        overrides.push_back(standinApiClient(standin, standinResolver()));
        m_shell = new shell::AppShell(m_scene.view(), std::move(overrides));
    }

    // Loads the root view and shows the window.
    bool open() {
        if (!m_shell->load())
            return false;
        m_scene.show();
        return true;
    }

    shell::AppShell& shell() { return *m_shell; }
    QmlScene& scene() { return m_scene; }

    // Waits (real network) until an item of this name is shown.
    bool shows(const char* name) {
        return m_scene.waitFor([&] { return m_scene.find(QString::fromLatin1(name)) != nullptr; });
    }
    // Waits until the page stack takes input again: none while a page moves
    // in or out.
    bool still() {
        return m_scene.waitFor(
            [&] { return !m_scene.find(QStringLiteral("pageStack"))->property("busy").toBool(); });
    }

private:
    // Shared with what the container builds: work an engine leaves running
    // after the test may still cancel its timers on it.
    std::shared_ptr<VirtualClock> m_clock = std::make_shared<VirtualClock>();
    QmlScene m_scene;
    shell::AppShell* m_shell; // the window's
};

} // namespace zm::test
