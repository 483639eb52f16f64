/*
 * Offers the support link in a sheet with a copy button. The provider yields the link or an empty
 * string, and emptiness is what both supportAvailable and showSupportSheet test. The sheet's entry
 * becomes the parent of the button's actions, which is how copy finds the sheet to close.
 */
#include "core/views/support_sheet.h"

#include "core/config/support_link.h"
#include "core/ui/clipboard.h"
#include "core/ui/overlay_host.h"
#include "core/ui/ui_providers.h"

namespace zm {

const ValueProvider<QString> supportLinkProvider{
    [](Ref&) { return kSupportAvailable ? QString::fromUtf8(kSupportLink) : QString(); },
    {.name = "supportLinkProvider"}};

bool supportAvailable(ProviderContainer& container) {
    return !container.read(supportLinkProvider).isEmpty();
}

SupportSheetActions::SupportSheetActions(std::shared_ptr<ui::Clipboard> clipboard, QString link,
                                         ui::OverlayHost& overlays, QObject* parent)
    : QObject(parent)
    , m_clipboard(std::move(clipboard))
    , m_link(std::move(link))
    , m_overlays(&overlays) {}

void SupportSheetActions::copy() {
    // The pointer turns null when the overlay host is destroyed.
    if (!m_overlays)
        return;
    if (!m_clipboard || !m_clipboard->setText(m_link)) {
        m_overlays->showSnack(QStringLiteral("复制失败，请长按链接复制"));
        return;
    }
    // The parent is the entry set by showSupportSheet. A sheet that is already closing gets no
    // second close and no confirmation.
    auto* entry = qobject_cast<ui::OverlayEntry*>(parent());
    if (!entry || !entry->isOpen())
        return;
    entry->close();
    m_overlays->showSnack(QStringLiteral("已复制客服链接"));
}

Task<void> showSupportSheet(ui::PageScope scope) {
    const QString link = scope.container->read(supportLinkProvider);
    if (link.isEmpty())
        co_return;
    auto clipboard = scope.container->read(ui::clipboardProvider);
    // Created without a parent because the sheet needs the actions as a property before its entry
    // exists.
    auto* actions = new SupportSheetActions(std::move(clipboard), link, *scope.overlays);
    ui::OverlayEntry* entry = scope.overlays->openSheet(
        QUrl(QStringLiteral("qrc:/qt/qml/Zomel/Views/SupportSheet.qml")),
        {{QStringLiteral("link"), link}, {QStringLiteral("actions"), QVariant::fromValue<QObject*>(actions)}},
        {.dragHandle = true});
    // The button's actions go with the sheet.
    actions->setParent(entry);
    co_await entry->completion().wait();
}

} // namespace zm

#include "moc_support_sheet.cpp"
