#pragma once

#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace zm::vpn {

// How a stream hands its items to listeners.
enum class Delivery {
    synchronous, // inside add(), before it returns
    posted,      // later, from the event loop, in the order added
};

// A listener's registration; cancelling it or destroying it ends delivery to
// that listener at once, also of items already posted.
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel)
        : m_cancel(std::move(cancel)) {}
    Subscription(Subscription&& other) noexcept
        : m_cancel(std::exchange(other.m_cancel, {})) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            cancel();
            m_cancel = std::exchange(other.m_cancel, {});
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { cancel(); }

    void cancel() {
        if (auto cancel = std::exchange(m_cancel, {}))
            cancel();
    }
    bool active() const { return static_cast<bool>(m_cancel); }

private:
    std::function<void()> m_cancel;
};

namespace detail {

// A listener that throws must not break delivery to the others nor escape
// into the event loop.
void reportListenerError(std::exception_ptr error);
// Runs `deliver` later from the event loop of the application.
void postToLoop(std::function<void()> deliver);

template <typename T> struct StreamState {
    struct Entry {
        std::function<void(const T&)> listener;
        bool active = true;
    };
    using Snapshot = std::vector<std::shared_ptr<Entry>>;

    explicit StreamState(Delivery how)
        : delivery(how) {}

    void deliver(const T& value, const Snapshot& targets) {
        for (const auto& entry : targets) {
            if (closed)
                return;
            if (!entry->active)
                continue;
            try {
                entry->listener(value);
            } catch (...) {
                reportListenerError(std::current_exception());
            }
        }
    }

    Delivery delivery;
    bool closed = false;
    bool firing = false;
    std::vector<std::shared_ptr<Entry>> entries;
    // Items added by a listener of a synchronous stream while it is firing:
    // delivered after the current item, so every listener sees one order.
    std::deque<std::pair<T, Snapshot>> reentrant;
};

} // namespace detail

template <typename T> class BroadcastStream;

// The listening side of a BroadcastStream. Cheap to copy; it never keeps the
// stream alive, and subscribing to a closed or destroyed stream gives an
// inactive subscription.
template <typename T> class Stream {
public:
    using Listener = std::function<void(const T&)>;

    Stream() = default;

    [[nodiscard]] Subscription subscribe(Listener listener) const {
        auto state = m_state.lock();
        if (!state || state->closed || !listener)
            return {};
        auto entry = std::make_shared<typename detail::StreamState<T>::Entry>();
        entry->listener = std::move(listener);
        state->entries.push_back(entry);
        std::weak_ptr<detail::StreamState<T>> weak = state;
        std::weak_ptr<typename detail::StreamState<T>::Entry> weakEntry = entry;
        return Subscription([weak, weakEntry] {
            auto e = weakEntry.lock();
            if (!e)
                return;
            e->active = false;
            if (auto s = weak.lock())
                std::erase(s->entries, e);
        });
    }

private:
    friend class BroadcastStream<T>;
    explicit Stream(std::weak_ptr<detail::StreamState<T>> state)
        : m_state(std::move(state)) {}
    std::weak_ptr<detail::StreamState<T>> m_state;
};

// A stream of items broadcast to the listeners subscribed when each item is
// added. A late listener gets no replay. Once closed, nothing more is
// delivered, not even items that were added earlier and are still posted.
template <typename T> class BroadcastStream {
public:
    explicit BroadcastStream(Delivery delivery)
        : m_state(std::make_shared<detail::StreamState<T>>(delivery)) {}
    BroadcastStream(const BroadcastStream&) = delete;
    BroadcastStream& operator=(const BroadcastStream&) = delete;
    ~BroadcastStream() { close(); }

    Stream<T> stream() const { return Stream<T>(m_state); }
    Delivery delivery() const { return m_state->delivery; }
    bool isClosed() const { return m_state->closed; }
    bool hasListeners() const { return !m_state->entries.empty(); }

    void add(T value) {
        auto& state = *m_state;
        if (state.closed || state.entries.empty())
            return;
        typename detail::StreamState<T>::Snapshot targets = state.entries;
        if (state.delivery == Delivery::posted) {
            std::weak_ptr<detail::StreamState<T>> weak = m_state;
            // Holds the state only weakly: a stream destroyed meanwhile drops the item.
            detail::postToLoop([weak, value = std::move(value), targets = std::move(targets)] {
                if (auto s = weak.lock(); s && !s->closed)
                    s->deliver(value, targets);
            });
            return;
        }
        if (state.firing) {
            state.reentrant.emplace_back(std::move(value), std::move(targets));
            return;
        }
        auto keep = m_state; // a listener may destroy the owner of this stream
        keep->firing = true;
        keep->deliver(value, targets);
        while (!keep->reentrant.empty() && !keep->closed) {
            auto next = std::move(keep->reentrant.front());
            keep->reentrant.pop_front();
            keep->deliver(next.first, next.second);
        }
        keep->reentrant.clear();
        keep->firing = false;
    }

    void close() {
        auto& state = *m_state;
        if (state.closed)
            return;
        state.closed = true;
        for (auto& entry : state.entries)
            entry->active = false;
        state.entries.clear();
        state.reentrant.clear();
    }

private:
    std::shared_ptr<detail::StreamState<T>> m_state;
};

} // namespace zm::vpn
