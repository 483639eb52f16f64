/*
 * Keeps a graph of lazily built provider elements, disposing what a change outdates and rebuilding
 * what has listeners. A read makes the element, builds it if needed and links it to its watcher. A
 * change travels the other way: dependents are disposed at once, while rebuilds and listener calls
 * wait until the outermost Batch runs flush(), so several changes in one batch reach a listener as
 * one. The refresh and drop queues hold provider addresses, and the element is looked up again
 * when its turn comes.
 */
#include "core/state/detail/container_core.h"

#include "core/errors/errors.h"

#include <QDebug>
#include <QStringList>

#include <algorithm>

namespace zm {

QString ProviderBase::name() const {
    return m_options.name ? QString::fromUtf8(m_options.name) : QStringLiteral("an unnamed provider");
}

void Subscription::cancel() {
    if (m_id == 0)
        return;
    // The id is cleared before the call, so a cancel re-entered from the flush that unlisten may
    // start finds 0 and returns. Listener ids start at 1, which leaves 0 free for "not listening".
    const auto id = std::exchange(m_id, 0);
    if (auto core = m_core.lock())
        core->unlisten(*m_provider, id);
    m_core.reset();
}

bool Subscription::active() const {
    const auto core = m_core.lock();
    return m_id != 0 && core && core->isListening(*m_provider, m_id);
}

namespace detail {
namespace {

QString cycleText(const std::vector<const ElementBase*>& path) {
    QStringList names;
    for (const auto* element : path)
        names << element->provider().name();
    return QStringLiteral("provider dependency cycle: ") + names.join(QStringLiteral(" -> "));
}

void erase(std::vector<ElementBase*>& list, ElementBase* item) {
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

} // namespace

void logSwallowed(const char* what, const ProviderBase& provider, std::exception_ptr error) {
    qWarning().noquote() << what << "of" << provider.name() << "failed:" << describeException(error);
}

ContainerCore::Batch::Batch(ContainerCore& core)
    : m_core(core) {
    // Only the outermost batch takes a strong reference. As a member it is released after the
    // destructor body, so the core is still alive throughout flush().
    if (m_core.m_depth++ == 0)
        m_keep = m_core.weak_from_this().lock();
}

ContainerCore::Batch::~Batch() {
    if (--m_core.m_depth == 0)
        m_core.flush();
}

ContainerCore::ContainerCore(const std::vector<Override>& overrides) {
    for (const auto& item : overrides) {
        // Overrides are keyed by the provider's address, not its name, so two providers that share
        // a name can both be overridden.
        const auto [it, added] = m_overrides.emplace(&item.provider(), [item] { return item.make(); });
        if (!added)
            throw StateError(item.provider().name() + QStringLiteral(" is overridden twice"));
    }
}

ContainerCore::~ContainerCore() = default;

ElementBase& ContainerCore::element(const ProviderBase& provider) {
    if (m_disposed)
        throw StateError(QStringLiteral("the provider container is disposed"));
    if (auto* existing = find(provider))
        return *existing;
    if (m_disposing)
        throw StateError(QStringLiteral("the provider container is being disposed"));
    // An override swaps only the factory; the element is stored under the provider that was asked
    // for, so later lookups find it the same way.
    const auto over = m_overrides.find(&provider);
    auto made = over != m_overrides.end() ? over->second() : provider.createElement();
    made->m_core = this;
    // Moving the unique_ptr into the map does not move the object, so this reference stays valid.
    auto& element = *made;
    m_elements.emplace(&provider, std::move(made));
    return element;
}

ElementBase* ContainerCore::find(const ProviderBase& provider) const {
    const auto it = m_elements.find(&provider);
    return it == m_elements.end() ? nullptr : it->second.get();
}

void ContainerCore::ensureBuilt(ElementBase& element) {
    if (element.m_phase == ElementBase::Phase::Built)
        return;
    if (element.m_phase == ElementBase::Phase::Building) {
        // The path starts where the element first appears, leaving out builds that merely led to
        // the cycle. With X, A and B building, a read of A by B reports A -> B -> A.
        const auto start = std::find(m_building.begin(), m_building.end(), &element);
        std::vector<const ElementBase*> path(start, m_building.end());
        path.push_back(&element);
        throw StateError(cycleText(path));
    }
    if (m_disposing)
        throw StateError(QStringLiteral("the provider container is being disposed"));
    build(element);
}

void ContainerCore::build(ElementBase& element) {
    auto state = std::make_shared<BuildState>();
    // The link back is weak, so a build handle that outlives the container does not keep it alive.
    state->core = weak_from_this();
    state->owner = &element;
    element.m_build = state;
    element.m_phase = ElementBase::Phase::Building;
    m_building.push_back(&element);
    try {
        element.performBuild(state);
    } catch (...) {
        // Nothing half-built is kept: what the builder registered is undone
        // and the next read calls it again.
        m_building.pop_back();
        disposeBuild(element);
        considerDrop(element);
        throw;
    }
    m_building.pop_back();
    element.m_phase = ElementBase::Phase::Built;
    // A dependency built during its watcher's build finishes first and gets the lower number: if A
    // reads B, B gets 1 and A gets 2. Sorting downwards in dispose() therefore meets A first.
    element.m_order = ++m_order;
}

void ContainerCore::addDependency(ElementBase& watcher, ElementBase& dependency) {
    // Watching the same element twice leaves a single edge, so both lists stay free of duplicates.
    if (std::find(watcher.m_dependencies.begin(), watcher.m_dependencies.end(), &dependency) !=
        watcher.m_dependencies.end())
        return;
    // A cycle can also be closed by a watcher that is already built, which ensureBuilt cannot
    // notice. If B depends on C and C on A, then A watching B collects A, B, C, and adding A again
    // completes the message. The check comes before either list is changed, so a refused edge
    // leaves no trace.
    std::vector<const ElementBase*> path{&watcher};
    if (&watcher == &dependency || reaches(dependency, watcher, path)) {
        path.push_back(&watcher);
        throw StateError(cycleText(path));
    }
    watcher.m_dependencies.push_back(&dependency);
    dependency.m_dependents.push_back(&watcher);
}

bool ContainerCore::reaches(ElementBase& from, const ElementBase& target,
                            std::vector<const ElementBase*>& path) const {
    path.push_back(&from);
    // The search is depth-first and removes dead ends from the path, leaving only the route that
    // reached the target. It terminates because addDependency never lets a cycle into the graph.
    for (auto* next : from.m_dependencies) {
        if (next == &target || reaches(*next, target, path))
            return true;
    }
    path.pop_back();
    return false;
}

void ContainerCore::addDisposer(ElementBase& element, std::function<void()> callback) {
    element.m_disposers.push_back(std::move(callback));
}

void ContainerCore::adoptListen(ElementBase& element, Subscription subscription) {
    element.m_listens.push_back(std::move(subscription));
}

Subscription ContainerCore::subscription(const ProviderBase& provider, std::uint64_t id) {
    return Subscription(weak_from_this(), &provider, id);
}

void ContainerCore::unlisten(const ProviderBase& provider, std::uint64_t id) {
    if (m_disposed || m_disposing)
        return;
    auto* element = find(provider);
    if (!element)
        return;
    Batch batch(*this);
    element->removeListener(id);
    considerDrop(*element);
}

bool ContainerCore::isListening(const ProviderBase& provider, std::uint64_t id) const {
    if (m_disposed)
        return false;
    const auto* element = find(provider);
    return element && element->hasListener(id);
}

void ContainerCore::checkNotBuilding(const ElementBase& element) const {
    if (element.m_phase == ElementBase::Phase::Building)
        throw StateError(element.provider().name() + QStringLiteral(" changed while it was building"));
}

void ContainerCore::invalidate(ElementBase& element) {
    checkNotBuilding(element);
    // Skipping unbuilt elements also settles diamonds: if D watches B and C, and both watch A, the
    // second route from A finds D already disposed and stops.
    if (m_disposing || element.m_phase != ElementBase::Phase::Built)
        return;
    Batch batch(*this);
    // The snapshot has to come before disposal, which may release the value. The first one in a
    // batch is kept, so going from 1 to 2 to 3 is delivered as previous 1, next 3.
    element.takeSnapshot();
    disposeBuild(element);
    // A copy is needed because disposing a dependent removes it from this very list. The pointers
    // stay valid, since elements are not destroyed while the batch is open.
    const auto dependents = element.m_dependents;
    for (auto* dependent : dependents)
        invalidate(*dependent);
    queueRefresh(element);
}

void ContainerCore::changed(ElementBase& element) {
    Batch batch(*this);
    const auto dependents = element.m_dependents;
    for (auto* dependent : dependents)
        invalidate(*dependent);
    queueRefresh(element);
}

void ContainerCore::disposeBuild(ElementBase& element) {
    if (element.m_build)
        element.m_build->stale = true;
    element.m_phase = ElementBase::Phase::Unbuilt;
    // Listening stops before the dispose callbacks run, so none of them hears
    // a change the disposal causes.
    auto listens = std::exchange(element.m_listens, {});
    listens.clear();
    // Callbacks run in reverse order of registration, so what was set up last is torn down first.
    auto disposers = std::exchange(element.m_disposers, {});
    for (auto it = disposers.rbegin(); it != disposers.rend(); ++it) {
        try {
            (*it)();
        } catch (...) {
            logSwallowed("a dispose callback", element.provider(), std::current_exception());
        }
    }
    // The edges are cut only after the dispose callbacks have run. considerDrop merely queues the
    // dependency, so a rebuild in the same batch can watch it again and keep it.
    for (auto* dependency : std::exchange(element.m_dependencies, {})) {
        erase(dependency->m_dependents, &element);
        considerDrop(*dependency);
    }
    element.releaseValue();
}

void ContainerCore::considerDrop(ElementBase& element) {
    // Being a candidate decides nothing yet: dropIfUnwatched checks again at flush time, so
    // duplicates and elements watched again in the meantime do no harm.
    if (element.provider().autoDispose() && !m_disposing && !m_disposed)
        m_dropCandidates.push_back(&element.provider());
}

void ContainerCore::post(std::function<void()> action) {
    if (!m_disposing && !m_disposed)
        m_actions.push_back(std::move(action));
}

void ContainerCore::queueRefresh(ElementBase& element) {
    if (m_disposing || m_disposed || element.m_queued)
        return;
    // Without listeners the element waits for its next read. Dropping the snapshot keeps a
    // listener added later from being handed a value older than its subscription.
    if (element.listenerCount() == 0) {
        element.dropSnapshot();
        return;
    }
    element.m_queued = true;
    m_refresh.push_back(&element.provider());
}

void ContainerCore::refresh(ElementBase& element) {
    if (element.listenerCount() == 0) {
        element.dropSnapshot();
        return;
    }
    // An earlier refresh in the same flush may have built this element already as a dependency;
    // then only delivery is left.
    if (element.m_phase == ElementBase::Phase::Unbuilt) {
        try {
            build(element);
        } catch (...) {
            // The snapshot stays: listeners hear of the change once a later
            // read builds it.
            logSwallowed("the rebuild", element.provider(), std::current_exception());
            return;
        }
    }
    if (element.m_phase == ElementBase::Phase::Built)
        element.deliver();
}

void ContainerCore::dropIfUnwatched(ElementBase& element) {
    // Dropping an element queues what it watched, so a chain unwinds step by step: if A watches B
    // and B watches C, all auto-dispose, losing A frees B in the next round and C after that.
    if (element.m_phase == ElementBase::Phase::Building || !element.m_dependents.empty() ||
        element.listenerCount() != 0)
        return;
    if (element.m_phase == ElementBase::Phase::Built)
        disposeBuild(element);
    m_elements.erase(&element.provider());
}

void ContainerCore::flush() {
    ++m_depth; // work started from here queues behind and runs in this loop
    while (!m_disposing && !m_disposed) {
        // The order matters: refreshes go first so that rebuilt watchers can reclaim their
        // dependencies before the drop pass. Actions run one per round, so changes made by one are
        // delivered before the next starts.
        if (!m_refresh.empty()) {
            const auto* provider = m_refresh.front();
            m_refresh.pop_front();
            if (auto* element = find(*provider)) {
                // Cleared before the refresh, so a change made by one of the element's own
                // listeners can queue it again.
                element->m_queued = false;
                refresh(*element);
            }
        } else if (!m_actions.empty()) {
            auto action = std::move(m_actions.front());
            m_actions.pop_front();
            try {
                action();
            } catch (...) {
                qWarning().noquote() << "a settled-value wait failed:"
                                     << describeException(std::current_exception());
            }
        } else if (!m_dropCandidates.empty()) {
            // The list is swapped out first because drops add new candidates while this loop runs;
            // those wait for the next round.
            for (const auto* provider : std::exchange(m_dropCandidates, {})) {
                if (auto* element = find(*provider))
                    dropIfUnwatched(*element);
            }
        } else {
            break;
        }
    }
    --m_depth;
    if (m_disposed)
        m_graveyard.clear();
}

void ContainerCore::disposeTree(ElementBase& element) {
    if (element.m_phase != ElementBase::Phase::Built)
        return;
    // The sort in dispose() is not enough when a dependency was built after its watcher had
    // finished; going through the dependents first still disposes the watcher before what it
    // watches.
    const auto dependents = element.m_dependents;
    for (auto* dependent : dependents)
        disposeTree(*dependent);
    disposeBuild(element);
}

void ContainerCore::dispose() {
    if (m_disposing || m_disposed)
        return;
    // While the builds are disposed, their callbacks may still read what is
    // not disposed yet; nothing new is built.
    m_disposing = true;
    m_refresh.clear();
    m_actions.clear();
    m_dropCandidates.clear();

    // These raw pointers hold until the last loop, because while m_disposing is set no element is
    // added and flush() drops none.
    std::vector<ElementBase*> order;
    order.reserve(m_elements.size());
    for (auto& entry : m_elements)
        order.push_back(entry.second.get());
    std::sort(order.begin(), order.end(), [](auto* a, auto* b) { return a->m_order > b->m_order; });
    for (auto* element : order) {
        if (element->m_phase == ElementBase::Phase::Building && element->m_build)
            element->m_build->stale = true; // disposed from inside its own builder
        else
            disposeTree(*element);
    }
    // Set before the waits are ended, so code resumed by them already finds the container
    // disposed.
    m_disposed = true;
    m_disposing = false;
    const auto error =
        std::make_exception_ptr(StateError(QStringLiteral("the provider container was disposed")));
    for (auto* element : order)
        element->abandonWaiters(error);

    // Objects go in the same reverse order; from inside a batch they wait
    // until it ends, as a caller up the stack may still be using them.
    for (auto* element : order) {
        // Outside a batch the extracted node is the sole owner, and the element is destroyed at
        // the end of this iteration.
        auto node = m_elements.extract(&element->provider());
        if (m_depth > 0)
            m_graveyard.push_back(std::move(node.mapped()));
    }
}

} // namespace detail
} // namespace zm
