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

} // namespace zm::ui
