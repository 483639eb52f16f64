#include "core/security/uuid.h"

#include <QUuid>

namespace zm {

// QUuid::createUuid draws from QRandomGenerator::system(), the operating
// system's cryptographic source.
QString newUuidV4() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace zm
