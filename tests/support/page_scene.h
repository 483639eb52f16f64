#pragma once

#include "core/async/virtual_clock.h"
#include "core/state/provider_container.h"
#include "core/ui/overlay_host.h"
#include "core/ui/page_model.h"
#include "core/ui/ui_qml.h"
#include "tests/support/fake_ui.h"
#include "tests/support/qml_scene.h"

#include <memory>

namespace zm::test {

// Everything a screen's view test needs: a provider container with the
// test's overrides, a virtual clock, the overlay host and a recording
// navigator, and an offscreen window that shows one page in a content column
// with the overlay layer over it, as the app does.
//
//     PageHarness harness({meProvider.overrideWithValue(me)});
//     auto* model = new SettingsModel(harness.scope());
//     harness.showPage(QUrl("qrc:/qt/qml/Zomel/Settings/SettingsPage.qml"), model);
//     harness.scene().click("accountRow");
//     EXPECT_EQ(harness.navigator().steps.back().location, "/settings/account");
//     harness.clock().advance(std::chrono::seconds(4)); // a snack message ends
class PageHarness {
public:
    explicit PageHarness(std::vector<Override> overrides = {}, QSize size = {440, 860});
    ~PageHarness();

    ProviderContainer& container() { return *m_container; }
    VirtualClock& clock() { return m_clock; }
    ui::OverlayHost& overlays() { return *m_overlays; }
    FakeNavigator& navigator() { return m_navigator; }
    QmlScene& scene() { return *m_scene; }
    ui::PageScope scope() { return {m_container.get(), &m_navigator, m_overlays.get()}; }

    // Shows the page with its model (the page owns it from then on); the
    // page item, or null when it did not load.
    QQuickItem* showPage(const QUrl& page, QObject* model = nullptr, const QVariantMap& properties = {});
    QQuickItem* page() const;

private:
    // Shared with what the container builds: work an engine leaves running
    // after the test may still cancel its timers on it.
    std::shared_ptr<VirtualClock> m_clockOwner = std::make_shared<VirtualClock>();
    VirtualClock& m_clock = *m_clockOwner;
    std::unique_ptr<ProviderContainer> m_container;
    FakeNavigator m_navigator;
    std::unique_ptr<ui::OverlayHost> m_overlays;
    std::unique_ptr<ui::NavigatorBridge> m_bridge;
    std::unique_ptr<QmlScene> m_scene;
};

// Makes every QML module of the app importable here (shell::useAppQmlModules).
void useAppQmlModules();

} // namespace zm::test
