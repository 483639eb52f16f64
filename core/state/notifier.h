#pragma once

#include "core/state/async_provider.h"

namespace zm {
namespace detail {

// What both notifier kinds keep of their element.
class NotifierLink {
protected:
    NotifierLink() = default;
    ~NotifierLink() = default;
    NotifierLink(const NotifierLink&) = delete;
    NotifierLink& operator=(const NotifierLink&) = delete;

    Ref currentRef() const {
        if (!m_element || !m_element->currentBuild())
            throw StateError(QStringLiteral("the notifier has not been built by a container"));
        return Ref(m_element->currentBuild());
    }

    ElementBase* m_element = nullptr;

private:
    template <typename> friend class NotifierHolder;
};

} // namespace detail

// A controller object whose state others watch. The container makes one
// object per life of the provider (until the container is disposed, or the
// last watcher of an auto-dispose provider leaves) and calls `build` on it at
// first use and again after every invalidation; fields other than the state
// keep their values across rebuilds.
//     class Counter : public Notifier<int> {
//     public:
//         int build(Ref&) override { return 0; }
//         void increment() { setState(state() + 1); }
//     };
//     inline const NotifierProvider<Counter> counterProvider{};
//     container.notifier(counterProvider)->increment();
template <typename S> class Notifier : public detail::NotifierLink {
public:
    using State = S;

    Notifier() = default;
    virtual ~Notifier() = default;

    virtual S build(Ref& ref) = 0;

    // The last published state; StateError before the first build.
    S state() const {
        const auto* element = typed();
        if (!element || !element->hasValue())
            throw StateError(QStringLiteral("the notifier has no state yet"));
        return element->value();
    }

protected:
    // Publishes a new state to watchers and listeners. Ignored between an
    // invalidation and the next build; StateError from inside `build`.
    void setState(S next) {
        if (auto* element = typed())
            element->publish(std::move(next));
    }
    // The handle of the current build (stale after an invalidation).
    Ref ref() const { return currentRef(); }

private:
    detail::TypedElement<S>* typed() const { return static_cast<detail::TypedElement<S>*>(m_element); }
};

// A controller whose state is asynchronous: `build` is a coroutine, the state
// an AsyncValue<S>.
template <typename S> class AsyncNotifier : public detail::NotifierLink {
public:
    using State = S;

    AsyncNotifier() = default;
    virtual ~AsyncNotifier() = default;

    virtual Task<S> build(Ref& ref) = 0;

    // Loading until the first build settles.
    AsyncValue<S> state() const {
        const auto* element = static_cast<const detail::TypedElement<AsyncValue<S>>*>(m_element);
        return element && element->hasValue() ? element->value() : AsyncValue<S>::loading();
    }

protected:
    // Publishes a state; a build still running is superseded and its result
    // dropped. Ignored between an invalidation and the next build.
    void setState(AsyncValue<S> next) {
        if (m_element)
            static_cast<detail::AsyncElement<S>*>(m_element)->replaceState(std::move(next));
    }
    void setData(S value) { setState(AsyncValue<S>::data(std::move(value))); }
    Ref ref() const { return currentRef(); }
};

namespace detail {

// The one controller object of an element, made at its first build and
// unlinked when the element goes.
template <typename N> class NotifierHolder {
public:
    using Factory = std::function<std::shared_ptr<N>()>;

    explicit NotifierHolder(Factory make)
        : m_make(std::move(make)) {}
    ~NotifierHolder() {
        if (m_notifier)
            link().m_element = nullptr;
    }
    NotifierHolder(const NotifierHolder&) = delete;
    NotifierHolder& operator=(const NotifierHolder&) = delete;

    N& ensure(ElementBase& owner) {
        if (!m_notifier) {
            m_notifier = m_make();
            link().m_element = &owner;
        }
        return *m_notifier;
    }
    const std::shared_ptr<N>& get() const { return m_notifier; }

private:
    NotifierLink& link() const { return *m_notifier; }

    Factory m_make;
    std::shared_ptr<N> m_notifier;
};

template <typename N> class NotifierElement final : public TypedElement<typename N::State> {
public:
    using Factory = typename NotifierHolder<N>::Factory;

    NotifierElement(const ProviderBase& provider, Factory make)
        : TypedElement<typename N::State>(provider)
        , m_holder(std::move(make)) {}

    std::shared_ptr<N> notifier() const { return m_holder.get(); }

protected:
    void performBuild(const std::shared_ptr<BuildState>& build) override {
        auto& notifier = m_holder.ensure(*this);
        Ref ref(build);
        this->m_value = notifier.build(ref);
    }
    // The last state stays readable through the notifier until the next build.
    void releaseValue() override {}

private:
    NotifierHolder<N> m_holder;
};

template <typename N> class AsyncNotifierElement final : public AsyncElement<typename N::State> {
public:
    using Factory = typename NotifierHolder<N>::Factory;

    AsyncNotifierElement(const ProviderBase& provider, Factory make)
        : AsyncElement<typename N::State>(provider)
        , m_holder(std::move(make)) {}

    std::shared_ptr<N> notifier() const { return m_holder.get(); }

protected:
    Task<typename N::State> produce(Ref& ref) override { return m_holder.ensure(*this).build(ref); }
    std::shared_ptr<const void> keepAlive() const override { return m_holder.get(); }

private:
    NotifierHolder<N> m_holder;
};

template <typename N, template <typename> class ElementT> class NotifierProviderBase : public ProviderBase {
public:
    using Notifier = N;
    using Element = ElementT<N>;
    using Factory = typename Element::Factory;

    NotifierProviderBase() requires std::default_initializable<N> : NotifierProviderBase(ProviderOptions{}) {}
    explicit NotifierProviderBase(ProviderOptions options) requires std::default_initializable<N>
        : NotifierProviderBase([] { return std::make_shared<N>(); }, options) {}
    explicit NotifierProviderBase(Factory make, ProviderOptions options = {})
        : ProviderBase(options)
        , m_make(std::move(make)) {}

    // A different controller, typically a fake subclass of N.
    Override overrideWith(Factory make) const {
        return Override(*this, [this, make] { return std::make_unique<Element>(*this, make); });
    }
    // This very object as the controller.
    Override overrideWithValue(std::shared_ptr<N> notifier) const {
        return overrideWith([notifier] { return notifier; });
    }

private:
    std::unique_ptr<ElementBase> createElement() const override {
        return std::make_unique<Element>(*this, m_make);
    }

    Factory m_make;
};

} // namespace detail

// Reading or watching gives the state (S); `notifier` gives the controller.
template <typename N>
class NotifierProvider final : public detail::NotifierProviderBase<N, detail::NotifierElement> {
public:
    using Value = typename N::State;
    using Settled = Value;
    using detail::NotifierProviderBase<N, detail::NotifierElement>::NotifierProviderBase;
};

// Reading or watching gives AsyncValue<S>; `future` the settled S.
template <typename N>
class AsyncNotifierProvider final : public detail::NotifierProviderBase<N, detail::AsyncNotifierElement> {
public:
    using Value = AsyncValue<typename N::State>;
    using Settled = typename N::State;
    using detail::NotifierProviderBase<N, detail::AsyncNotifierElement>::NotifierProviderBase;
};

} // namespace zm
