#pragma once

#include "core/state/provider_base.h"
#include "core/state/subscription.h"

#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace zm::detail {

class ElementBase;

// One build of one element. A Ref is a handle to it; it turns stale when that
// build is disposed, and a stale build no longer touches its element.
struct BuildState {
    std::weak_ptr<ContainerCore> core;
    ElementBase* owner = nullptr;
    bool stale = false;
};

// Logs an error that nobody can receive (a listener, a dispose callback, a
// rebuild that nobody reads).
void logSwallowed(const char* what, const ProviderBase& provider, std::exception_ptr error);

// What the container keeps for one provider: its value, who watches it and
// what it watches.
class ElementBase {
public:
    enum class Phase { Unbuilt, Building, Built };

    explicit ElementBase(const ProviderBase& provider)
        : m_provider(&provider) {}
    virtual ~ElementBase() = default;
    ElementBase(const ElementBase&) = delete;
    ElementBase& operator=(const ElementBase&) = delete;

    const ProviderBase& provider() const { return *m_provider; }
    ContainerCore& core() const { return *m_core; }
    Phase phase() const { return m_phase; }
    const std::shared_ptr<BuildState>& currentBuild() const { return m_build; }

protected:
    // Builds the value; throws when the builder does (async kinds hold the
    // error as their state instead).
    virtual void performBuild(const std::shared_ptr<BuildState>& build) = 0;
    // Lets go of what the disposed build made.
    virtual void releaseValue() = 0;
    // Keeps the value as the "previous" one listeners will see, once per change.
    virtual void takeSnapshot() = 0;
    virtual void dropSnapshot() = 0;
    // Calls the listeners with the snapshot and the current value.
    virtual void deliver() = 0;
    virtual std::size_t listenerCount() const = 0;
    virtual void removeListener(std::uint64_t id) = 0;
    virtual bool hasListener(std::uint64_t id) const = 0;
    // Ends pending waits for a settled value with `error`.
    virtual void abandonWaiters(std::exception_ptr /*error*/) {}

private:
    friend class ContainerCore;

    const ProviderBase* m_provider;
    ContainerCore* m_core = nullptr;
    Phase m_phase = Phase::Unbuilt;
    std::uint64_t m_order = 0; // completion of the last build; disposal runs backwards
    bool m_queued = false;
    std::shared_ptr<BuildState> m_build;
    std::vector<ElementBase*> m_dependencies; // watched by the current build
    std::vector<ElementBase*> m_dependents;   // builds watching this one
    std::vector<std::function<void()>> m_disposers;
    std::vector<Subscription> m_listens; // made by the current build
};

// The non-template engine behind ProviderContainer and Ref. One thread, no
// locks. Every public entry runs inside a Batch; when the outermost one ends,
// listeners hear of changes, invalidated providers that someone listens to are
// rebuilt, and auto-dispose providers nobody watches any more are dropped.
class ContainerCore : public std::enable_shared_from_this<ContainerCore> {
public:
    explicit ContainerCore(const std::vector<Override>& overrides);
    ~ContainerCore();
    ContainerCore(const ContainerCore&) = delete;
    ContainerCore& operator=(const ContainerCore&) = delete;

    class Batch {
    public:
        explicit Batch(ContainerCore& core);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        ContainerCore& m_core;
        std::shared_ptr<ContainerCore> m_keep; // a callback may drop the container's last owner
    };

    // The element of `provider`, made on first use. StateError once disposed.
    ElementBase& element(const ProviderBase& provider);
    ElementBase* find(const ProviderBase& provider) const;
    // Builds an unbuilt element; StateError on a dependency cycle.
    void ensureBuilt(ElementBase& element);
    // Records that the current build of `watcher` depends on `dependency`.
    void addDependency(ElementBase& watcher, ElementBase& dependency);
    void addDisposer(ElementBase& element, std::function<void()> callback);
    void adoptListen(ElementBase& element, Subscription subscription);
    Subscription subscription(const ProviderBase& provider, std::uint64_t id);
    std::uint64_t nextListenerId() { return ++m_listenerIds; }
    void unlisten(const ProviderBase& provider, std::uint64_t id);
    bool isListening(const ProviderBase& provider, std::uint64_t id) const;

    // Disposes the element's build now (and the builds that watch it); it is
    // built again when next read, or at the end of the batch when listened to.
    void invalidate(ElementBase& element);
    // The element's value was replaced (its snapshot already taken).
    void changed(ElementBase& element);
    // An element nobody may watch any more: dropped at the end of the batch
    // unless someone watches it by then.
    void considerDrop(ElementBase& element);
    // Runs at the end of the outermost batch.
    void post(std::function<void()> action);
    // Throws StateError when `element` is building: it may not change now.
    void checkNotBuilding(const ElementBase& element) const;

    void dispose();
    // Set once disposal has ended; while it runs, reads of what is not
    // disposed yet still work and builds throw.
    bool disposed() const { return m_disposed; }

private:
    void build(ElementBase& element);
    void disposeBuild(ElementBase& element);
    void disposeTree(ElementBase& element);
    void queueRefresh(ElementBase& element);
    void refresh(ElementBase& element);
    void dropIfUnwatched(ElementBase& element);
    void flush();
    bool reaches(ElementBase& from, const ElementBase& target, std::vector<const ElementBase*>& path) const;

    std::unordered_map<const ProviderBase*, Override::Factory> m_overrides;
    std::unordered_map<const ProviderBase*, std::unique_ptr<ElementBase>> m_elements;
    std::vector<std::unique_ptr<ElementBase>> m_graveyard; // disposed from inside a batch
    std::vector<ElementBase*> m_building;
    std::deque<const ProviderBase*> m_refresh;
    std::deque<std::function<void()>> m_actions;
    std::vector<const ProviderBase*> m_dropCandidates;
    int m_depth = 0;
    bool m_disposing = false;
    bool m_disposed = false;
    std::uint64_t m_order = 0;
    std::uint64_t m_listenerIds = 0;
};

// The part of an element that knows its value type.
template <typename V> class TypedElement : public ElementBase {
public:
    using Value = V;
    using Listener = std::function<void(const V& previous, const V& next)>;

    using ElementBase::ElementBase;

    bool hasValue() const { return m_value.has_value(); }
    const V& value() const { return *m_value; }
    void addListener(std::uint64_t id, Listener listener) { m_listeners.emplace(id, std::move(listener)); }

    // Replaces the value of a built element and tells those who watch it.
    // Ignored while unbuilt (between an invalidation and the next build).
    void publish(V next) {
        core().checkNotBuilding(*this);
        if (phase() != Phase::Built)
            return;
        ContainerCore::Batch batch(core());
        takeSnapshot();
        m_value = std::move(next);
        core().changed(*this);
    }

protected:
    std::size_t listenerCount() const override { return m_listeners.size(); }
    void removeListener(std::uint64_t id) override { m_listeners.erase(id); }
    bool hasListener(std::uint64_t id) const override { return m_listeners.count(id) != 0; }
    void takeSnapshot() override {
        if (!m_previous && m_value && !m_listeners.empty())
            m_previous = *m_value;
    }
    void dropSnapshot() override { m_previous.reset(); }
    void deliver() override {
        if (!m_previous || !m_value)
            return;
        const V previous = std::move(*m_previous);
        m_previous.reset();
        const V next = *m_value;
        std::vector<std::uint64_t> ids;
        ids.reserve(m_listeners.size());
        for (const auto& entry : m_listeners)
            ids.push_back(entry.first);
        for (const auto id : ids) {
            const auto it = m_listeners.find(id);
            if (it == m_listeners.end() || !it->second)
                continue;
            const Listener listener = it->second; // it may cancel itself while running
            try {
                listener(previous, next);
            } catch (...) {
                logSwallowed("a listener", provider(), std::current_exception());
            }
        }
    }

    std::optional<V> m_value;
    std::optional<V> m_previous;
    std::map<std::uint64_t, Listener> m_listeners;
};

} // namespace zm::detail
