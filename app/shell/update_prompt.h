#pragma once

#include "core/ui/overlay_host.h"
#include "features/update/state/update_view.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

namespace zm::shell {

// What the prompt's progress form shows for a download fraction: the bar
// and the text follow the fraction held to 0..1; exactly 0 is a bar without
// a value and "正在准备下载".
struct PromptProgress {
    bool indeterminate = true;
    qreal value = 0;
    QString text;
    bool operator==(const PromptProgress&) const = default;
};
PromptProgress promptProgress(double fraction);

// The prompt's content as QML properties (version, notes, mandatory,
// hasLater, showProgress, indeterminate, progressValue, progressText).
QVariantMap promptProperties(const update::UpdatePromptContent& content);

// The buttons' actions for QML.
class PromptActions : public QObject {
    Q_OBJECT
public:
    PromptActions(std::function<void()> upgrade, std::function<void()> later, QObject* parent);
    Q_INVOKABLE void upgrade();
    Q_INVOKABLE void later();

private:
    std::function<void()> m_upgrade;
    std::function<void()> m_later;
};

// The root view as the screen the update checks run for: dialogs and snack
// messages go to the overlay host; mounted until the root view goes.
class RootUpdateView final : public update::UpdateView {
public:
    explicit RootUpdateView(ui::OverlayHost& overlays)
        : m_overlays(&overlays) {}

    void unmount() { m_overlays = nullptr; }
    bool mounted() const override { return m_overlays != nullptr; }
    std::shared_ptr<update::UpdateDialog> openDialog(update::UpdatePromptContent content,
                                                     bool dismissible) override;
    std::shared_ptr<update::SnackMessages> snacks() override;

private:
    QPointer<ui::OverlayHost> m_overlays;
};

QUrl updatePromptPage();

} // namespace zm::shell
