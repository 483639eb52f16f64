/*
 * Wraps another secure store so that it receives only sealed text: a value goes through UTF-8,
 * protect and base64 on its way in, and through the reverse on its way out. Both directions share
 * one helper around the plug-in's C functions. Keys reach the inner store unchanged.
 */
#include "app/embedding/protected_secure_store.h"

#include <QByteArray>

namespace zm::embedding {

namespace {
using Transform = int32_t (*)(const uint8_t*, size_t, uint8_t**, size_t*);

QByteArray apply(const ZmSecureStorageServiceV1& service, Transform transform, const QByteArray& input,
                 const char* failure) {
    uint8_t* output = nullptr;
    size_t size = 0;
    if (transform(reinterpret_cast<const uint8_t*>(input.constData()), size_t(input.size()), &output,
                  &size) != 1)
        throw StorageError(failure);
    // Copies the bytes, so the plug-in's buffer can go straight back to the plug-in's own release.
    QByteArray result(reinterpret_cast<const char*>(output), qsizetype(size));
    service.release(output);
    return result;
}
} // namespace

ProtectedSecureStore::ProtectedSecureStore(const ZmSecureStorageServiceV1& service,
                                           std::unique_ptr<SecureStore> inner)
    : m_service(service)
    , m_inner(std::move(inner)) {}

Task<std::optional<QString>> ProtectedSecureStore::read(QString key) {
    const std::optional<QString> stored = co_await m_inner->read(key);
    if (!stored)
        co_return std::nullopt;
    // Without the abort option, Qt skips invalid characters and would pass altered bytes on to
    // unprotect.
    const auto decoded =
        QByteArray::fromBase64Encoding(stored->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw DamagedEntryError();
    co_return QString::fromUtf8(
        apply(m_service, m_service.unprotect, *decoded, "secure store entry unreadable"));
}

Task<void> ProtectedSecureStore::write(QString key, QString value) {
    const QByteArray sealed =
        apply(m_service, m_service.protect, value.toUtf8(), "secure store protection failed");
    co_await m_inner->write(key, QString::fromLatin1(sealed.toBase64()));
}

Task<void> ProtectedSecureStore::remove(QString key) {
    co_await m_inner->remove(key);
}

} // namespace zm::embedding
