/*
 * Passes a QString's UTF-16 units to the header's template check without copying them.
 */
#include "core/config/support_link.h"

#include <QStringView>

namespace zm {

bool isSupportLink(const QString& link) {
    const QStringView text(link);
    return isSupportLink(std::u16string_view(text.utf16(), static_cast<std::size_t>(text.size())));
}

} // namespace zm
