#pragma once

#include "core/state/ref.h"

namespace zm {
namespace detail {

// Holds a value built synchronously by a function of a Ref.
template <typename V> class SyncElement final : public TypedElement<V> {
public:
    using Builder = std::function<V(Ref&)>;

    SyncElement(const ProviderBase& provider, std::shared_ptr<const Builder> builder)
        : TypedElement<V>(provider)
        , m_builder(std::move(builder)) {}

    void set(V value) { this->publish(std::move(value)); }

protected:
    void performBuild(const std::shared_ptr<BuildState>& build) override {
        Ref ref(build);
        this->m_value = (*m_builder)(ref);
    }
    void releaseValue() override { this->m_value.reset(); }

private:
    std::shared_ptr<const Builder> m_builder;
};

// A provider kind built by one function of a Ref.
template <typename V, typename S, typename E> class FunctionProvider : public ProviderBase {
public:
    using Value = V;
    using Settled = S;
    using Element = E;
    using Builder = typename E::Builder;

    explicit FunctionProvider(Builder build, ProviderOptions options = {})
        : ProviderBase(options)
        , m_builder(std::make_shared<const Builder>(std::move(build))) {}

    Override overrideWith(Builder build) const {
        auto builder = std::make_shared<const Builder>(std::move(build));
        return Override(*this, [this, builder] { return std::make_unique<Element>(*this, builder); });
    }

private:
    std::unique_ptr<ElementBase> createElement() const override {
        return std::make_unique<Element>(*this, m_builder);
    }

    std::shared_ptr<const Builder> m_builder;
};

template <typename V> class SyncProvider : public FunctionProvider<V, V, SyncElement<V>> {
public:
    using FunctionProvider<V, V, SyncElement<V>>::FunctionProvider;

    Override overrideWithValue(V value) const {
        return this->overrideWith([value](Ref&) { return value; });
    }
};

} // namespace detail

// One object, shared by everyone who reads it:
//     inline const Provider<ApiClient> apiClientProvider{[](Ref& ref) {
//         return std::make_shared<ApiClient>(ref.watch(sessionStoreProvider));
//     }};
// Reading gives std::shared_ptr<T>. overrideWithValue takes the object to use.
template <typename T> class Provider final : public detail::SyncProvider<std::shared_ptr<T>> {
public:
    using detail::SyncProvider<std::shared_ptr<T>>::SyncProvider;
};

// A value computed from other providers (or a constant); reading gives T.
template <typename T> class ValueProvider final : public detail::SyncProvider<T> {
public:
    using detail::SyncProvider<T>::SyncProvider;
};

// A value with `set`; the builder gives the initial value, and invalidating
// goes back to it.
//     inline const StateProvider<bool> trafficHeldProvider{[](Ref&) { return false; }};
//     container.set(trafficHeldProvider, true);
template <typename T> class StateProvider final : public detail::SyncProvider<T> {
public:
    static constexpr bool kSettable = true;
    using detail::SyncProvider<T>::SyncProvider;
};

} // namespace zm
