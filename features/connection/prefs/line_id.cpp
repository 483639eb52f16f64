/*
 * Tests a line id's length and then each UTF-16 unit against a fixed ASCII set, so accented
 * letters, spaces and dots are refused.
 */
#include "features/connection/prefs/line_id.h"

namespace zm::connection {

bool isStorableLineId(const QString& id) {
    if (id.isEmpty() || id.size() > 40)
        return false;
    for (const QChar c : id) {
        const char16_t u = c.unicode();
        const bool letterOrDigit = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9');
        if (!letterOrDigit && u != '_' && u != '-')
            return false;
    }
    return true;
}

} // namespace zm::connection
