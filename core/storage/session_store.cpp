#include "core/storage/session_store.h"

#include "core/storage/durable_id_store.h"
#include "core/storage/secure_store.h"

#include <stdexcept>

namespace zm {
namespace {
const QString kSessionKey = QStringLiteral("session");
const QString kDeviceUidKey = QStringLiteral("device_uid");
} // namespace

bool SessionStore::usableUid(const QString& uid) {
    if (uid.isEmpty() || uid.size() > 64)
        return false;
    for (const QChar c : uid)
        if (c.unicode() <= 0x1F)
            return false;
    return true;
}

Task<std::optional<Session>> SessionStore::readSession() {
    const auto text = co_await m_secure.read(kSessionKey);
    if (!text)
        co_return std::nullopt;
    co_return Session::fromJson(json::parse(text->toUtf8(), QStringLiteral("登录状态无效")));
}

Task<std::optional<Session>> SessionStore::session() {
    return m_operations.run<std::optional<Session>>([this] { return readSession(); });
}

Task<void> SessionStore::saveSession(Session session) {
    return m_operations.run<void>([this, session]() -> Task<void> {
        co_await m_secure.write(kSessionKey, QString::fromUtf8(json::dump(session.toJson())));
    });
}

Task<bool> SessionStore::saveSessionIfMatches(Session expected, Session next) {
    return m_operations.run<bool>([this, expected, next]() -> Task<bool> {
        const auto stored = co_await readSession();
        if (!sameLogin(stored, expected))
            co_return false;
        co_await m_secure.write(kSessionKey, QString::fromUtf8(json::dump(next.toJson())));
        co_return true;
    });
}

Task<bool> SessionStore::clearSessionIfMatches(Session expected) {
    return m_operations.run<bool>([this, expected]() -> Task<bool> {
        const auto stored = co_await readSession();
        if (!sameLogin(stored, expected))
            co_return false;
        co_await m_secure.remove(kSessionKey);
        co_return true;
    });
}

Task<void> SessionStore::clearSession() {
    return m_operations.run<void>([this]() -> Task<void> { co_await m_secure.remove(kSessionKey); });
}

Task<std::optional<QString>> SessionStore::deviceUid() {
    std::optional<QString> preferred;
    try {
        preferred = co_await m_ids.read(kDeviceUidKey);
    } catch (...) {
        preferred.reset();
    }
    if (preferred && usableUid(*preferred))
        co_return preferred;

    std::optional<QString> secured;
    try {
        secured = co_await m_secure.read(kDeviceUidKey);
    } catch (...) {
        co_return std::nullopt;
    }
    if (!secured || !usableUid(*secured))
        co_return std::nullopt;
    try {
        co_await m_ids.write(kDeviceUidKey, *secured);
    } catch (...) {
        // The secure copy stays authoritative; the preferences copy is a cache.
    }
    co_return secured;
}

Task<void> SessionStore::saveDeviceUid(QString uid) {
    if (!usableUid(uid))
        throw std::invalid_argument("device uid");
    try {
        co_await m_ids.write(kDeviceUidKey, uid);
    } catch (...) {
    }
    co_await m_secure.write(kDeviceUidKey, uid);
}

} // namespace zm
