#pragma once

#include "core/async/detached.h"
#include "core/state/provider.h"

namespace zm {
namespace detail {

// Holds the AsyncValue of a coroutine build. A build that is disposed while
// it runs keeps running, but its result is dropped.
template <typename T> class AsyncElement : public TypedElement<AsyncValue<T>> {
public:
    using TypedElement<AsyncValue<T>>::TypedElement;

    Completion<T> nextSettled() {
        if (!m_next)
            m_next.emplace();
        return *m_next;
    }

    // An explicit state replaces whatever the running build would give.
    void replaceState(AsyncValue<T> next) {
        this->core().checkNotBuilding(*this);
        if (this->phase() != ElementBase::Phase::Built)
            return;
        m_superseded = true;
        settleNow(std::move(next));
    }

protected:
    virtual Task<T> produce(Ref& ref) = 0;
    // What the running coroutine refers to (the builder, the notifier).
    virtual std::shared_ptr<const void> keepAlive() const = 0;

    void performBuild(const std::shared_ptr<BuildState>& build) override {
        m_superseded = false;
        m_syncResult.reset();
        auto ref = std::make_shared<Ref>(build);
        m_inBuild = true;
        std::optional<Task<T>> work;
        try {
            work.emplace(produce(*ref));
        } catch (...) {
            m_syncResult = AsyncValue<T>::error(std::current_exception());
        }
        if (work)
            startDetached(run(build, ref, keepAlive(), std::move(*work)));
        m_inBuild = false;
        if (m_syncResult) {
            // Finished without waiting: no loading state in between.
            this->m_value = std::move(*m_syncResult);
            m_syncResult.reset();
            resolveWaiters(*this->m_value);
        } else {
            this->m_value = this->m_value ? this->m_value->reloading() : AsyncValue<T>::loading();
        }
    }
    // The last state stays, so the next build reloads with it.
    void releaseValue() override { m_superseded = false; }

    void abandonWaiters(std::exception_ptr error) override {
        if (auto next = std::exchange(m_next, std::nullopt))
            next->setError(error);
    }

private:
    static Task<void> run(std::shared_ptr<BuildState> build, std::shared_ptr<Ref> ref,
                          std::shared_ptr<const void> keep, Task<T> work) {
        AsyncValue<T> result;
        try {
            result = AsyncValue<T>::data(co_await std::move(work));
        } catch (...) {
            result = AsyncValue<T>::error(std::current_exception());
        }
        (void)ref;
        (void)keep;
        if (build->stale || !build->core.lock())
            co_return;
        auto& element = static_cast<AsyncElement&>(*build->owner);
        try {
            element.settle(std::move(result));
        } catch (...) {
            logSwallowed("settling", element.provider(), std::current_exception());
        }
    }

    void settle(AsyncValue<T> result) {
        if (m_superseded)
            return;
        if (m_inBuild) {
            m_syncResult = std::move(result);
            return;
        }
        settleNow(std::move(result));
    }

    void settleNow(AsyncValue<T> next) {
        ContainerCore::Batch batch(this->core());
        this->takeSnapshot();
        this->m_value = std::move(next);
        if (!this->m_value->isLoading())
            resolveWaiters(*this->m_value);
        this->core().changed(*this);
    }

    void resolveWaiters(const AsyncValue<T>& value) {
        auto next = std::exchange(m_next, std::nullopt);
        if (!next)
            return;
        this->core().post([next = std::move(*next), value]() mutable {
            if (value.hasError())
                next.setError(value.error());
            else
                next.setValue(value.value());
        });
    }

    bool m_inBuild = false;
    bool m_superseded = false;
    std::optional<AsyncValue<T>> m_syncResult;
    std::optional<Completion<T>> m_next;
};

template <typename T> class FunctionAsyncElement final : public AsyncElement<T> {
public:
    using Builder = std::function<Task<T>(Ref&)>;

    FunctionAsyncElement(const ProviderBase& provider, std::shared_ptr<const Builder> builder)
        : AsyncElement<T>(provider)
        , m_builder(std::move(builder)) {}

protected:
    Task<T> produce(Ref& ref) override { return (*m_builder)(ref); }
    std::shared_ptr<const void> keepAlive() const override { return m_builder; }

private:
    std::shared_ptr<const Builder> m_builder;
};

} // namespace detail

// A value that a coroutine fetches; reading gives AsyncValue<T>, and
// `future` (or co_await on `invalidate`) the settled T.
//     inline const AsyncProvider<Json> meProvider{[](Ref& ref) -> Task<Json> {
//         co_return co_await ref.watch(apiClientProvider)->call(...);
//     }, kAutoDispose};
// The Ref outlives every co_await of the builder; check ref.disposed() after
// one before acting on the world (the result of a disposed build is dropped).
template <typename T>
class AsyncProvider final
    : public detail::FunctionProvider<AsyncValue<T>, T, detail::FunctionAsyncElement<T>> {
public:
    using detail::FunctionProvider<AsyncValue<T>, T, detail::FunctionAsyncElement<T>>::FunctionProvider;

    // Settled to `value` from the start, without a loading state.
    Override overrideWithValue(T value) const {
        return this->overrideWith([value](Ref&) -> Task<T> { co_return value; });
    }
};

} // namespace zm
