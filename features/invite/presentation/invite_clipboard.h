#pragma once

#include "core/async/task.h"
#include "core/state/provider.h"

#include <QString>

#include <optional>

namespace zm::invite {

// The invitation screen's reach into the system clipboard. Both calls may
// fail (another program holds the clipboard).
class InviteClipboard {
public:
    virtual ~InviteClipboard() = default;
    // The plain text held, or none when the clipboard holds no text.
    virtual Task<std::optional<QString>> readText() = 0;
    virtual Task<void> writeText(QString text) = 0;
};

extern const Provider<InviteClipboard> inviteClipboardProvider;

} // namespace zm::invite
