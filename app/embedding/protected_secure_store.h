#pragma once

#include "core/storage/secure_store.h"
#include "runner/embedding/zm_plugin_services.h"

#include <memory>

namespace zm::embedding {

// The secure store on Windows: each value is protected by the host's secure
// storage plug-in (DPAPI, current user) before the inner store keeps it, as
// base64 text; reading undoes both. An entry that cannot be decoded or
// unprotected is a StorageError, never an empty value.
class ProtectedSecureStore final : public SecureStore {
public:
    ProtectedSecureStore(const ZmSecureStorageServiceV1& service, std::unique_ptr<SecureStore> inner);

    Task<std::optional<QString>> read(QString key) override;
    Task<void> write(QString key, QString value) override;
    Task<void> remove(QString key) override;

private:
    const ZmSecureStorageServiceV1& m_service;
    std::unique_ptr<SecureStore> m_inner;
};

} // namespace zm::embedding
