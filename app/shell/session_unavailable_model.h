#pragma once

#ifndef Q_MOC_RUN // moc need not parse the standard library
#include "core/ui/page_model.h"
#endif

#include <QtQml/qqmlregistration.h>

namespace zm::shell {

// The page shown when the stored session cannot be read: retry the read, or
// give up and sign out locally.
class SessionUnavailableModel : public zm::ui::PageModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by C++ only")
public:
    using PageModel::PageModel;

    // Discards the session value so the stored session is read again.
    Q_INVOKABLE void retry();
    // Deletes the stored session (its errors ignored) and signs out.
    Q_INVOKABLE void signOut();
};

} // namespace zm::shell
