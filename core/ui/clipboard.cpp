#include "core/ui/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace zm::ui {

bool SystemClipboard::setText(const QString& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return false;
    clipboard->setText(text);
    // Another program may hold the clipboard open; reading back tells.
    return clipboard->text() == text;
}

QString SystemClipboard::text() const {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard ? clipboard->text() : QString();
}

} // namespace zm::ui
