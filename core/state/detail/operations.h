#pragma once

#include "core/async/completion.h"
#include "core/async/task.h"
#include "core/state/async_value.h"
#include "core/state/detail/container_core.h"

#include <concepts>
#include <type_traits>

namespace zm {

// Every provider kind names what reading it gives (Value), what awaiting it
// gives (Settled) and the element that holds it for a container.
template <typename P>
concept ProviderType = std::derived_from<P, ProviderBase> && requires {
    typename P::Value;
    typename P::Settled;
    typename P::Element;
};

template <typename P>
concept StateProviderType = ProviderType<P> && requires {
    requires P::kSettable;
};

template <typename P>
concept AsyncProviderType =
    ProviderType<P> && std::same_as<typename P::Value, AsyncValue<typename P::Settled>>;

template <typename P>
concept NotifierProviderType = ProviderType<P> && requires {
    typename P::Notifier;
};

template <typename F, typename V>
concept ChangeListener = std::invocable<F&, const V&, const V&>;

namespace detail {

// The core behind a weak handle; StateError once the container is gone.
std::shared_ptr<ContainerCore> lockCore(const std::weak_ptr<ContainerCore>& weak);

template <ProviderType P> typename P::Element& elementOf(ContainerCore& core, const P& provider) {
    return static_cast<typename P::Element&>(core.element(provider));
}

// Reads the value, building it when needed; with a watcher, the watcher's
// build is disposed when the value changes.
template <ProviderType P>
typename P::Value read(ContainerCore& core, const P& provider, ElementBase* watcher) {
    ContainerCore::Batch batch(core);
    auto& element = elementOf(core, provider);
    core.ensureBuilt(element);
    if (watcher)
        core.addDependency(*watcher, element);
    else
        core.considerDrop(element);
    return element.value();
}

template <ProviderType P>
Subscription listen(ContainerCore& core, const P& provider, typename P::Element::Listener onChange) {
    ContainerCore::Batch batch(core);
    auto& element = elementOf(core, provider);
    core.ensureBuilt(element);
    const auto id = core.nextListenerId();
    element.addListener(id, std::move(onChange));
    return core.subscription(provider, id);
}

template <ProviderType P> void invalidate(ContainerCore& core, const P& provider) {
    if (core.disposed())
        throw StateError(QStringLiteral("the provider container is disposed"));
    if (auto* element = core.find(provider))
        core.invalidate(*element);
}

template <StateProviderType P> void set(ContainerCore& core, const P& provider, typename P::Value value) {
    ContainerCore::Batch batch(core);
    auto& element = elementOf(core, provider);
    core.ensureBuilt(element);
    element.set(std::move(value));
    core.considerDrop(element);
}

template <NotifierProviderType P>
std::shared_ptr<typename P::Notifier> notifier(ContainerCore& core, const P& provider) {
    ContainerCore::Batch batch(core);
    auto& element = elementOf(core, provider);
    core.ensureBuilt(element);
    core.considerDrop(element);
    return element.notifier();
}

// The next settled value: the current one unless a build is running. The
// provider stays alive while this waits.
template <AsyncProviderType P>
Task<typename P::Settled> future(std::weak_ptr<ContainerCore> weak, const P* provider) {
    using T = typename P::Settled;
    std::optional<Completion<T>> next;
    Subscription keep;
    {
        const auto core = lockCore(weak);
        ContainerCore::Batch batch(*core);
        auto& element = elementOf(*core, *provider);
        core->ensureBuilt(element);
        const AsyncValue<T> current = element.value();
        if (!current.isLoading())
            co_return current.value();
        const auto id = core->nextListenerId();
        element.addListener(id, {});
        keep = core->subscription(*provider, id);
        next = element.nextSettled();
    }
    co_return co_await next->wait();
}

template <ProviderType P>
Task<typename P::Settled> settled(std::weak_ptr<ContainerCore> weak, const P* provider) {
    if constexpr (AsyncProviderType<P>) {
        co_return co_await future(std::move(weak), provider);
    } else {
        const auto core = lockCore(weak);
        co_return read(*core, *provider, nullptr);
    }
}

} // namespace detail

// What invalidate returns. Ignore it, and the provider is rebuilt lazily at
// its next read (or at once when someone listens to it). co_await it to get
// the next settled value: it rebuilds now if nothing else has, and rethrows
// the error when the rebuild fails.
template <typename R> class Invalidation {
public:
    explicit Invalidation(std::function<Task<R>()> next)
        : m_next(std::move(next)) {}

    auto operator co_await() {
        m_task.emplace(m_next());
        return m_task->operator co_await();
    }

private:
    std::function<Task<R>()> m_next;
    std::optional<Task<R>> m_task;
};

namespace detail {

template <ProviderType P>
Invalidation<typename P::Settled> invalidation(const std::shared_ptr<ContainerCore>& core,
                                               const P& provider) {
    invalidate(*core, provider);
    return Invalidation<typename P::Settled>(
        [weak = std::weak_ptr<ContainerCore>(core), target = &provider] { return settled(weak, target); });
}

} // namespace detail
} // namespace zm
