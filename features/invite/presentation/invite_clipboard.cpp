/*
 * Gives the invitation screen its clipboard through a provider. Reads go straight to Qt's
 * clipboard, while writes go through the shared ui::Clipboard; both report failure by throwing the
 * same StateError, which the caller meets when it awaits the task.
 */
#include "features/invite/presentation/invite_clipboard.h"

#include "core/errors/errors.h"
#include "core/ui/ui_providers.h"

#include <QClipboard>
#include <QGuiApplication>

namespace zm::invite {

namespace {

class SystemInviteClipboard final : public InviteClipboard {
public:
    explicit SystemInviteClipboard(std::shared_ptr<ui::Clipboard> clipboard)
        : m_clipboard(std::move(clipboard)) {}

    Task<std::optional<QString>> readText() override {
        const QClipboard* clipboard = QGuiApplication::clipboard();
        if (!clipboard)
            throw StateError(QStringLiteral("剪贴板不可用"));
        const QString text = clipboard->text();
        // Empty text counts as no text, so callers have a single "nothing to paste" case.
        co_return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
    }

    Task<void> writeText(QString text) override {
        // setText reports failure by returning false; it is turned into an exception here because
        // Task<void> has no result to carry it.
        if (!m_clipboard->setText(text))
            throw StateError(QStringLiteral("剪贴板不可用"));
        co_return;
    }

private:
    std::shared_ptr<ui::Clipboard> m_clipboard;
};

} // namespace

const Provider<InviteClipboard> inviteClipboardProvider{[](Ref& ref) -> std::shared_ptr<InviteClipboard> {
                                                            return std::make_shared<SystemInviteClipboard>(
                                                                ref.read(ui::clipboardProvider));
                                                        },
                                                        {.name = "inviteClipboardProvider"}};

} // namespace zm::invite
