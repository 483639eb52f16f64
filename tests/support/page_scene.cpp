/*
 * Builds the surroundings of one page under test and shows the page in them. The constructor puts
 * the harness clock into the container and the overlay host, then hands host and bridge to the
 * scene's engine before any QML loads. showPage wraps the page in a Loader beneath the overlay
 * layer, and page() reads the loaded item back through the root's alias.
 */
#include "tests/support/page_scene.h"

#include "app/shell/app_shell.h"
#include "core/providers/core_providers.h"

namespace zm::test {

void useAppQmlModules() {
    shell::useAppQmlModules();
}

PageHarness::PageHarness(std::vector<Override> overrides, QSize size) {
    overrides.push_back(clockProvider.overrideWithValue(m_clockOwner));
    m_container = std::make_unique<ProviderContainer>(std::move(overrides));
    m_overlays = std::make_unique<ui::OverlayHost>(m_clock);
    m_bridge = std::make_unique<ui::NavigatorBridge>(m_navigator);
    useAppQmlModules();
    m_scene = std::make_unique<QmlScene>(size);
    ui::attachToEngine(m_scene->engine(), m_overlays.get(), m_bridge.get());
}

PageHarness::~PageHarness() {
    // The window and its pages go first: page models refer to the rest.
    m_scene.reset();
    m_overlays.reset();
}

QQuickItem* PageHarness::showPage(const QUrl& page, QObject* model, const QVariantMap& properties) {
    QVariantMap initial = properties;
    // Replaces a "model" entry the caller may have put in the properties.
    if (model)
        initial.insert(QStringLiteral("model"), QVariant::fromValue(model));
    auto* root =
        m_scene->loadText(R"(
import QtQuick
import Zomel.App
Item {
    id: column
    property url pageUrl
    property var pageProperties: ({})
    property alias pageItem: loader.item
    Loader {
        id: loader
        objectName: "pageLoader"
        anchors.fill: parent
        Component.onCompleted: setSource(column.pageUrl, column.pageProperties)
    }
    OverlayLayer {
        anchors.fill: parent
    }
}
)",
                          {{QStringLiteral("pageUrl"), page}, {QStringLiteral("pageProperties"), initial}});
    if (!root)
        return nullptr;
    // The parameter hides the method of the same name, hence this->.
    QQuickItem* item = this->page();
    // When the page fails to load, the model keeps the parent it had and stays the caller's to
    // delete.
    if (item && model)
        model->setParent(item);
    return item;
}

QQuickItem* PageHarness::page() const {
    if (!m_scene->root())
        return nullptr;
    return m_scene->root()->property("pageItem").value<QQuickItem*>();
}

} // namespace zm::test
