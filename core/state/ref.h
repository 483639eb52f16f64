#pragma once

#include "core/state/detail/operations.h"

namespace zm {

// What a builder gets: a handle to its own build of one provider. Copy it to
// keep it (timers, callbacks); once the build is disposed `disposed()` turns
// true, `watch` only reads, `listen` does nothing and `onDispose` runs the
// callback at once. After the container is gone, reading, watching and
// setting throw StateError.
class Ref {
public:
    explicit Ref(std::shared_ptr<detail::BuildState> build)
        : m_build(std::move(build)) {}

    // Reads the value and disposes this build when it changes, so the
    // provider is built again.
    template <ProviderType P> typename P::Value watch(const P& provider) const {
        const auto core = this->core();
        return detail::read(*core, provider, m_build->stale ? nullptr : m_build->owner);
    }

    // Reads the value without depending on it.
    template <ProviderType P> typename P::Value read(const P& provider) const {
        const auto core = this->core();
        return detail::read(*core, provider, nullptr);
    }

    // Calls onChange(previous, next) on every change, never on subscription,
    // until this build is disposed. Keeps the provider alive meanwhile.
    template <ProviderType P, ChangeListener<typename P::Value> F>
    void listen(const P& provider, F&& onChange) const {
        if (m_build->stale)
            return;
        const auto core = this->core();
        auto subscription = detail::listen(*core, provider, std::forward<F>(onChange));
        core->adoptListen(*m_build->owner, std::move(subscription));
    }

    template <ProviderType P> Invalidation<typename P::Settled> invalidate(const P& provider) const {
        return detail::invalidation(core(), provider);
    }

    template <StateProviderType P> void set(const P& provider, typename P::Value value) const {
        const auto core = this->core();
        detail::set(*core, provider, std::move(value));
    }

    // The controller object of a notifier provider.
    template <NotifierProviderType P>
    std::shared_ptr<typename P::Notifier> notifier(const P& provider) const {
        const auto core = this->core();
        return detail::notifier(*core, provider);
    }

    // The next settled value of an asynchronous provider (no dependency).
    template <AsyncProviderType P> Task<typename P::Settled> future(const P& provider) const {
        return detail::future(m_build->core, &provider);
    }

    // Runs when this build is disposed: invalidation, the last watcher of an
    // auto-dispose provider leaving, or the container's disposal. Callbacks
    // run in reverse order of registration; their errors are logged.
    void onDispose(std::function<void()> callback) const;

    bool disposed() const { return m_build->stale; }

private:
    std::shared_ptr<detail::ContainerCore> core() const { return detail::lockCore(m_build->core); }

    std::shared_ptr<detail::BuildState> m_build;
};

} // namespace zm
