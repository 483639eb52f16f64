#pragma once

#include "core/async/guard.h"
#include "core/async/serial_queue.h"
#include "core/storage/session.h"

namespace zm {

class DurableIdStore;
class SecureStore;

// The signed-in session (secure store "session") and the device uid
// (preferences "device_uid" with a copy in the secure store). Session
// operations run one after another, so a refresh, a session loss and a
// sign-out never interleave their read-compare-write steps. This store is the
// only writer of the entry, so it keeps the session it last read or wrote and
// reads the secure store again only when it cannot know what is stored there.
class SessionStore {
public:
    SessionStore(SecureStore& secure, DurableIdStore& ids)
        : m_secure(secure)
        , m_ids(ids) {}

    Task<std::optional<Session>> session();
    Task<void> saveSession(Session session);
    // Writes `next` only when the stored session is the same login as `expected`.
    Task<bool> saveSessionIfMatches(Session expected, Session next);
    // Deletes the stored session only when it is the same login as `expected`.
    Task<bool> clearSessionIfMatches(Session expected);
    Task<void> clearSession();

    // Not queued.
    Task<std::optional<QString>> deviceUid();
    // Throws std::invalid_argument("device uid") for an unusable uid.
    Task<void> saveDeviceUid(QString uid);

    static bool usableUid(const QString& uid);

private:
    Task<std::optional<Session>> readSession();
    Task<void> writeSession(Session session);
    Task<void> removeSession();

    SecureStore& m_secure;
    DurableIdStore& m_ids;
    SerialQueue m_operations;
    // Outer none: not known (never read, or the last write or removal failed).
    std::optional<std::optional<Session>> m_known;
    Liveness m_liveness;
};

} // namespace zm
