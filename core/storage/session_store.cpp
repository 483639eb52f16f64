/*
 * Reads, writes and removes the one stored session, and keeps the device uid in two stores. The
 * public session calls queue their work, and the queued steps call the private coroutines
 * directly. m_known becomes unknown before a write or removal and is set again only after that
 * succeeded. This object may be destroyed while a store call is pending, so a guard taken before
 * the wait decides whether members may still be touched. The uid calls use neither the queue nor
 * m_known.
 */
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
    // The length counts UTF-16 units, so 64 pass and 65 do not. Below, a tab (0x09) is refused and
    // a space (0x20) is accepted.
    if (uid.isEmpty() || uid.size() > 64)
        return false;
    for (const QChar c : uid)
        if (c.unicode() <= 0x1F)
            return false;
    return true;
}

Task<std::optional<Session>> SessionStore::readSession() {
    // Known includes known to be empty, as after a removal; the answer is then none without a
    // store access.
    if (m_known)
        co_return std::optional<Session>(*m_known); // a copy: QCoro moves from lvalues it returns
    const auto guard = m_liveness.guard();
    const auto text = co_await m_secure.read(kSessionKey);
    // A damaged entry stays unknown, so every read reports it until it is
    // replaced; so does a missing one (reading none costs only the lookup),
    // so that a retry reads the store again.
    std::optional<Session> stored;
    if (text)
        stored = Session::fromJson(json::parse(text->toUtf8(), QStringLiteral("登录状态无效")));
    if (guard.alive() && stored)
        m_known = stored;
    co_return stored;
}

Task<void> SessionStore::writeSession(Session session) {
    // A failed write may have left either the old or the new entry.
    m_known.reset();
    const auto guard = m_liveness.guard();
    co_await m_secure.write(kSessionKey, QString::fromUtf8(json::dump(session.toJson())));
    if (guard.alive())
        m_known = std::optional<Session>(std::move(session));
}

Task<void> SessionStore::removeSession() {
    m_known.reset();
    const auto guard = m_liveness.guard();
    co_await m_secure.remove(kSessionKey);
    // An empty inner value records that nothing is stored; resetting m_known would mean that the
    // content is unknown.
    if (guard.alive())
        m_known = std::optional<Session>();
}

Task<std::optional<Session>> SessionStore::session() {
    return m_operations.run<std::optional<Session>>([this] { return readSession(); });
}

Task<void> SessionStore::saveSession(Session session) {
    return m_operations.run<void>([this, session]() -> Task<void> { co_await writeSession(session); });
}

Task<bool> SessionStore::saveSessionIfMatches(Session expected, Session next) {
    return m_operations.run<bool>([this, expected, next]() -> Task<bool> {
        const auto guard = m_liveness.guard();
        // Calls readSession and not session(): waiting here for another queued operation would
        // mean waiting for this one to end first.
        const auto stored = co_await readSession();
        if (!guard.alive() || !sameLogin(stored, expected))
            co_return false;
        co_await writeSession(next);
        co_return true;
    });
}

Task<bool> SessionStore::clearSessionIfMatches(Session expected) {
    return m_operations.run<bool>([this, expected]() -> Task<bool> {
        const auto guard = m_liveness.guard();
        const auto stored = co_await readSession();
        // Only the login is compared, so newer tokens in the store do not prevent the removal.
        if (!guard.alive() || !sameLogin(stored, expected))
            co_return false;
        co_await removeSession();
        co_return true;
    });
}

Task<void> SessionStore::clearSession() {
    return m_operations.run<void>([this]() -> Task<void> { co_await removeSession(); });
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
        // A failing store and a missing uid look the same to the caller.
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
        // A failure here is dropped, while one from the secure write below reaches the caller.
        co_await m_ids.write(kDeviceUidKey, uid);
    } catch (...) {
    }
    co_await m_secure.write(kDeviceUidKey, uid);
}

} // namespace zm
