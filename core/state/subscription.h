#pragma once

#include "core/errors/errors.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

namespace zm {

class ProviderBase;
class ProviderContainer;
namespace detail {
class ContainerCore;
} // namespace detail

// Keeps a provider alive and its listener registered; destroying or
// cancelling it stops both. Safe to outlive the container.
class Subscription {
public:
    Subscription() = default;
    Subscription(Subscription&& other) noexcept
        : m_core(std::move(other.m_core))
        , m_provider(other.m_provider)
        , m_id(std::exchange(other.m_id, 0)) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            cancel();
            m_core = std::move(other.m_core);
            m_provider = other.m_provider;
            m_id = std::exchange(other.m_id, 0);
        }
        return *this;
    }
    ~Subscription() { cancel(); }

    void cancel();
    // Still registered with a container that is not disposed.
    bool active() const;

private:
    friend class detail::ContainerCore;
    Subscription(std::weak_ptr<detail::ContainerCore> core, const ProviderBase* provider, std::uint64_t id)
        : m_core(std::move(core))
        , m_provider(provider)
        , m_id(id) {}

    std::weak_ptr<detail::ContainerCore> m_core;
    const ProviderBase* m_provider = nullptr;
    std::uint64_t m_id = 0;
};

// A subscription that also reads the provider's current value; what page
// models hold for each provider they show.
template <typename V> class Watch {
public:
    Watch() = default;

    // The current value; a provider invalidated since is rebuilt first.
    // Throws StateError once cancelled or after the container is disposed.
    V value() const {
        if (!m_subscription.active())
            throw StateError(QStringLiteral("the watch is no longer active"));
        return m_read();
    }
    void cancel() { m_subscription.cancel(); }
    bool active() const { return m_subscription.active(); }

private:
    friend class ProviderContainer;
    Watch(Subscription subscription, std::function<V()> read)
        : m_subscription(std::move(subscription))
        , m_read(std::move(read)) {}

    Subscription m_subscription;
    std::function<V()> m_read;
};

} // namespace zm
