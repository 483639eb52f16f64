#pragma once

// The provider container: how the app is wired.
//
// A provider is a global constant that says how to build one object or
// value; a container builds it on first use and keeps it until it is
// disposed (invalidated, its last watcher gone for an auto-dispose provider,
// or the container disposed).
//
//     inline const Provider<SessionStore> sessionStoreProvider{[](Ref& ref) {
//         return std::make_shared<SessionStore>(ref.watch(durableIdStoreProvider));
//     }};
//     inline const StateProvider<std::optional<QString>> selectedNodeProvider{
//         [](Ref&) { return std::optional<QString>(); }};
//     inline const AsyncProvider<Json> meProvider{[](Ref& ref) -> Task<Json> {
//         const auto api = ref.watch(apiClientProvider);
//         co_return co_await api->call(QStringLiteral("GET"), QStringLiteral("/v1/me"));
//     }, kAutoDispose};
//
//     ProviderContainer container; // tests: ProviderContainer({apiClientProvider.overrideWithValue(fake)})
//     auto store = container.read(sessionStoreProvider); // std::shared_ptr<SessionStore>
//     container.set(selectedNodeProvider, QStringLiteral("7"));
//     // A page model keeps the watch; destroying it stops listening.
//     m_me = container.watch(meProvider, [this](const auto& previous, const auto& next) {
//         if (previous.hasValue() != next.hasValue())
//             emit changed();
//     });
//     const AsyncValue<Json> shown = m_me.value();
//     const Json me = co_await container.invalidate(meProvider);  // fetched again
//
// Rules:
// - `watch` in a builder disposes that build when the watched value changes;
//   so do changes of the providers it watches, all the way up.
// - Invalidating disposes the build at once (dispose callbacks run, a running
//   coroutine's result is dropped) and rebuilds lazily at the next read, or at
//   once when someone listens. An asynchronous provider then reloads: loading
//   while holding its previous value or error.
// - Listeners get (previous, next) on every change, never on subscription.
//   They run when the outermost container call ends, not in the middle of it.
// - A builder that throws leaves nothing cached and the reader gets the
//   error; an asynchronous build that throws lands in the error state.
// - A dependency cycle throws StateError.
// - Never destroy the container from inside a callback it runs.

#include "core/state/async_provider.h"
#include "core/state/notifier.h"
#include "core/state/provider.h"

#include <vector>

namespace zm {

class ProviderContainer {
public:
    explicit ProviderContainer(std::vector<Override> overrides = {});
    // Disposes every provider built, in reverse order of creation.
    ~ProviderContainer();
    ProviderContainer(const ProviderContainer&) = delete;
    ProviderContainer& operator=(const ProviderContainer&) = delete;

    template <ProviderType P> typename P::Value read(const P& provider) {
        return detail::read(*m_core, provider, nullptr);
    }

    // Calls onChange(previous, next) on every change (never on subscription)
    // until the subscription ends; keeps the provider alive meanwhile.
    template <ProviderType P, ChangeListener<typename P::Value> F>
    [[nodiscard]] Subscription listen(const P& provider, F&& onChange) {
        return detail::listen(*m_core, provider, std::forward<F>(onChange));
    }

    // Keeps the provider alive and reads it through the handle.
    template <ProviderType P> [[nodiscard]] Watch<typename P::Value> watch(const P& provider) {
        return watch(provider, [](const typename P::Value&, const typename P::Value&) {});
    }
    template <ProviderType P, ChangeListener<typename P::Value> F>
    [[nodiscard]] Watch<typename P::Value> watch(const P& provider, F&& onChange) {
        auto subscription = listen(provider, std::forward<F>(onChange));
        return Watch<typename P::Value>(
            std::move(subscription),
            [weak = std::weak_ptr<detail::ContainerCore>(m_core), target = &provider] {
                return detail::read(*detail::lockCore(weak), *target, nullptr);
            });
    }

    // Disposes the provider's build now; co_await the result for the next
    // settled value.
    template <ProviderType P> Invalidation<typename P::Settled> invalidate(const P& provider) {
        return detail::invalidation(m_core, provider);
    }

    template <StateProviderType P> void set(const P& provider, typename P::Value value) {
        detail::set(*m_core, provider, std::move(value));
    }

    template <NotifierProviderType P> std::shared_ptr<typename P::Notifier> notifier(const P& provider) {
        return detail::notifier(*m_core, provider);
    }

    // The next settled value of an asynchronous provider: its data, or its
    // error rethrown.
    template <AsyncProviderType P> Task<typename P::Settled> future(const P& provider) {
        return detail::future(std::weak_ptr<detail::ContainerCore>(m_core), &provider);
    }

    // As the destructor; afterwards every use throws StateError. Pending
    // waits for a settled value end with StateError.
    void dispose();

private:
    std::shared_ptr<detail::ContainerCore> m_core;
};

} // namespace zm
