#pragma once

#include "core/async/guard.h"
#include "core/async/serial_queue.h"
#include "core/errors/errors.h"
#include "features/connection/prefs/stored_document.h"

#include <functional>
#include <memory>

namespace zm::connection {

// Applies changes to one stored value strictly one after another, each on
// the value the change before it published. A changed value is written
// before it is published, so nobody sees a value that was not stored. A
// failed change (a failed load, a failed write) fails its own caller and
// never blocks the changes queued behind it.
template <typename T> class StoredChanges {
public:
    using Transform = std::function<T(const T&)>;
    // Whether a queued change still belongs to the value it was made for.
    using Validity = std::function<bool()>;

    // `settled` gives the current value, awaiting a load in progress and
    // rethrowing a failed one; `publish` shows a value that has been stored.
    // A change that no longer belongs to its value fails with
    // StateError(staleMessage).
    StoredChanges(std::function<Task<T>()> settled, std::function<void(T)> publish, QString staleMessage)
        : m_settled(std::move(settled))
        , m_publish(std::move(publish))
        , m_staleMessage(std::move(staleMessage)) {}

    // Queues `transform`, to be saved through `storage` (the storage of the
    // moment of the call). `valid` is asked when the change's turn comes and
    // after the current value has been awaited (false fails the change), and
    // once more after the write (false leaves the written value unpublished).
    Task<void> apply(std::shared_ptr<DocumentStorage<T>> storage, Transform transform, Validity valid = {}) {
        return m_queue.run<void>([this, guard = m_liveness.guard(), storage = std::move(storage),
                                  transform = std::move(transform),
                                  valid = std::move(valid)]() -> Task<void> {
            // The owner may be gone by the time a queued change's turn comes.
            if (!guard.alive())
                throw StateError(QStringLiteral("the stored value's owner is gone"));
            return step(this, guard, storage, transform, valid);
        });
    }

private:
    static Task<void> step(StoredChanges* self, Liveness::Guard guard,
                           std::shared_ptr<DocumentStorage<T>> storage, Transform transform, Validity valid) {
        const QString stale = self->m_staleMessage;
        const auto holds = [&] { return guard.alive() && (!valid || valid()); };
        if (!holds())
            throw StateError(stale);
        const T current = co_await self->m_settled();
        if (!holds())
            throw StateError(stale);
        T next = transform(current);
        if (next == current)
            co_return;
        co_await storage->save(next);
        if (holds())
            self->m_publish(std::move(next));
    }

    std::function<Task<T>()> m_settled;
    std::function<void(T)> m_publish;
    QString m_staleMessage;
    SerialQueue m_queue;
    Liveness m_liveness;
};

} // namespace zm::connection
