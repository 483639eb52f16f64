#include "core/security/software_device_key.h"

#include "core/async/serial_queue.h"
#include "core/security/p256_key.h"
#include "core/storage/secure_store.h"

#include <openssl/crypto.h>

#include <stdexcept>

namespace zm {

using KeyPtr = std::shared_ptr<const P256Key>;

// QCoro moves from a non-const lvalue given to co_return, so the cache is
// always returned as a copy.
KeyPtr copyOf(const KeyPtr& key) {
    return key;
}

// GCC 12 destroys a lambda temporary twice when it is converted to the
// std::function argument of a call inside co_await; operations are named
// first.
using KeyOperation = std::function<Task<KeyPtr>()>;

// Shared with running operations, so they may outlive the object.
struct SoftwareDeviceKey::State {
    SecureStore& store;
    SecureRandom& random;
    KeyPtr cached;
    // Raised by every regeneration: a key loaded or made by an operation that
    // began before it is handed to that operation's caller but never cached.
    quint64 generation = 0;
    SerialQueue queue;

    State(SecureStore& s, SecureRandom& r)
        : store(s)
        , random(r) {}

    static Task<KeyPtr> privateKey(std::shared_ptr<State> self) {
        if (self->cached)
            co_return copyOf(self->cached);
        const KeyOperation operation = [self]() { return load(self); };
        co_return co_await self->queue.run<KeyPtr>(operation);
    }

    static Task<KeyPtr> load(std::shared_ptr<State> self) {
        // An earlier queued load may have filled the cache meanwhile.
        if (self->cached)
            co_return copyOf(self->cached);
        const quint64 started = self->generation;
        const std::optional<QString> stored = co_await self->store.read(QString::fromLatin1(kStoreKey));
        if (stored) {
            if (auto key = P256Key::fromHex(*stored)) {
                auto loaded = std::make_shared<const P256Key>(std::move(*key));
                if (self->generation == started)
                    self->cached = loaded;
                co_return loaded;
            }
        }
        co_return co_await generate(self, started);
    }

    static Task<KeyPtr> generate(std::shared_ptr<State> self, quint64 started) {
        std::optional<P256Key> key;
        while (!key) {
            QByteArray bytes = self->random.bytes(32);
            key = P256Key::fromBytes(bytes);
            OPENSSL_cleanse(bytes.data(), static_cast<size_t>(bytes.size()));
        }
        auto fresh = std::make_shared<const P256Key>(std::move(*key));
        co_await self->store.write(QString::fromLatin1(kStoreKey), fresh->toHex());
        if (self->generation == started)
            self->cached = fresh;
        co_return fresh;
    }
};

SoftwareDeviceKey::SoftwareDeviceKey(SecureStore& store, SecureRandom& random)
    : m_state(std::make_shared<State>(store, random)) {}

SoftwareDeviceKey::~SoftwareDeviceKey() = default;

Task<QString> SoftwareDeviceKey::publicKeySpkiBase64() {
    const KeyPtr key = co_await State::privateKey(m_state);
    co_return QString::fromLatin1(key->spki().toBase64());
}

Task<QByteArray> SoftwareDeviceKey::signDigest(QByteArray digest) {
    // Checked before the first use could create and store a key.
    if (digest.size() != 32)
        throw std::invalid_argument("a P-256 signature needs a 32-byte digest");
    const KeyPtr key = co_await State::privateKey(m_state);
    co_return key->sign(digest);
}

Task<void> SoftwareDeviceKey::regenerate() {
    // Forget at once: a signature asked for from now on waits for the new key.
    m_state->cached.reset();
    const quint64 started = ++m_state->generation;
    auto self = m_state;
    const KeyOperation operation = [self, started]() { return State::generate(self, started); };
    co_await self->queue.run<KeyPtr>(operation);
}

} // namespace zm
