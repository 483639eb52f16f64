/*
 * Reads the id stored under one fixed key and replaces it only when it is absent or not a
 * canonical UUID, so later calls keep finding the same id.
 */
#include "features/trial/data/install_id.h"

#include "core/security/uuid.h"
#include "core/storage/durable_id_store.h"
#include "features/common/data/identifiers.h"

namespace zm::trial {

Task<QString> trialInstallId(DurableIdStore& store) {
    const QString key = QString::fromLatin1(kInstallIdKey);
    const std::optional<QString> stored = co_await store.read(key);
    if (stored && data::isCanonicalUuid(*stored))
        co_return *stored;
    const QString fresh = newUuidV4();
    co_await store.write(key, fresh);
    co_return fresh;
}

} // namespace zm::trial
