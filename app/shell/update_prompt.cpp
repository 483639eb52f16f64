/*
 * Shows the update flow's prompt and messages through the overlay host. openDialog turns the
 * content into QML properties, puts the button callbacks into a PromptActions object and wraps the
 * overlay entry in a dialog that the flow can await, update and close. The host and the entry are
 * held by QPointer, so a late progress update, close or message does nothing once its target is
 * gone. The first display and later updates both take their progress form from promptProgress.
 */
#include "app/shell/update_prompt.h"

#include "app/shell/router.h"

#include <algorithm>
#include <cmath>

namespace zm::shell {

namespace {

class OverlayDialog final : public update::UpdateDialog {
public:
    explicit OverlayDialog(ui::OverlayEntry* entry)
        : m_entry(entry)
        , m_closed(entry->completion()) {}

    Task<void> closed() override {
        // The copy lives in the coroutine, so the wait, once begun, does not depend on this dialog
        // object.
        auto done = m_closed;
        co_await done.wait();
    }
    void setProgress(double fraction) override {
        if (!m_entry)
            return;
        const PromptProgress shown = promptProgress(fraction);
        m_entry->setContentProperty(QStringLiteral("showProgress"), true);
        m_entry->setContentProperty(QStringLiteral("indeterminate"), shown.indeterminate);
        m_entry->setContentProperty(QStringLiteral("progressValue"), shown.value);
        m_entry->setContentProperty(QStringLiteral("progressText"), shown.text);
    }
    void close() override {
        if (m_entry)
            m_entry->close();
    }

private:
    QPointer<ui::OverlayEntry> m_entry;
    // Kept apart from the entry, so closed() can still be awaited after the entry is destroyed.
    Completion<QVariant> m_closed;
};

class OverlaySnacks final : public update::SnackMessages {
public:
    explicit OverlaySnacks(ui::OverlayHost* overlays)
        : m_overlays(overlays) {}
    void show(const QString& text, Millis duration) override {
        if (m_overlays)
            m_overlays->showSnack(text, duration);
    }

private:
    QPointer<ui::OverlayHost> m_overlays;
};

} // namespace

PromptProgress promptProgress(double fraction) {
    // NaN is tested first because std::clamp would hand it back unchanged. A fraction of -0.2
    // becomes 0 and 1.3 becomes 1.
    const double held = std::isnan(fraction) ? 0 : std::clamp(fraction, 0.0, 1.0);
    if (held == 0)
        return PromptProgress{true, 0, QStringLiteral("正在准备下载")};
    // std::round takes halves away from zero.
    const auto percent = static_cast<long long>(std::round(held * 100));
    // The bar takes the unrounded value and only the text is rounded: 0.125 reads 13%, and 0.004
    // reads 0% but already has a bar with a value.
    return PromptProgress{false, held, QStringLiteral("正在下载 %1%").arg(percent)};
}

QVariantMap promptProperties(const update::UpdatePromptContent& content) {
    QVariantMap properties{
        {QStringLiteral("version"), content.version},
        {QStringLiteral("notes"), content.notes},
        {QStringLiteral("mandatory"), content.mandatory},
        {QStringLiteral("hasLater"), bool(content.later)},
        {QStringLiteral("showProgress"), content.progress.has_value()},
    };
    // Without progress these fields take the form for 0, and showProgress is what tells the two
    // cases apart.
    const PromptProgress shown = promptProgress(content.progress.value_or(0));
    properties.insert(QStringLiteral("indeterminate"), shown.indeterminate);
    properties.insert(QStringLiteral("progressValue"), shown.value);
    properties.insert(QStringLiteral("progressText"), shown.text);
    return properties;
}

PromptActions::PromptActions(std::function<void()> upgrade, std::function<void()> later, QObject* parent)
    : QObject(parent)
    , m_upgrade(std::move(upgrade))
    , m_later(std::move(later)) {}

void PromptActions::upgrade() {
    // A QML action never lets an error into the loop.
    try {
        if (m_upgrade)
            m_upgrade();
    } catch (...) {
    }
}

void PromptActions::later() {
    try {
        // The callback is empty when the content has no later action, the case hasLater reports as
        // false.
        if (m_later)
            m_later();
    } catch (...) {
    }
}

QUrl updatePromptPage() {
    return shellPage(QStringLiteral("UpdatePrompt"));
}

std::shared_ptr<update::UpdateDialog> RootUpdateView::openDialog(update::UpdatePromptContent content,
                                                                 bool dismissible) {
    if (!m_overlays)
        return nullptr;
    // Must come before the callbacks are moved out below, since hasLater is read from
    // content.later.
    QVariantMap properties = promptProperties(content);
    // The host is the parent for now, because the entry does not exist until openDialog returns,
    // and the properties need the object before that.
    auto* actions = new PromptActions(std::move(content.upgrade), std::move(content.later), m_overlays);
    properties.insert(QStringLiteral("actions"), QVariant::fromValue<QObject*>(actions));
    ui::OverlayEntry* entry = m_overlays->openDialog(updatePromptPage(), properties, dismissible);
    // The buttons' actions go with the dialog.
    actions->setParent(entry);
    return std::make_shared<OverlayDialog>(entry);
}

// Returned even when the host is gone; show then drops the message.
std::shared_ptr<update::SnackMessages> RootUpdateView::snacks() {
    return std::make_shared<OverlaySnacks>(m_overlays);
}

} // namespace zm::shell

#include "moc_update_prompt.cpp"
