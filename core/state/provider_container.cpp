/*
 * Ends a container and handles late use of its core: lockCore throws StateError once the core is
 * gone or disposed, while onDispose tests the same conditions itself and runs the callback
 * instead.
 */
#include "core/state/provider_container.h"

#include <QDebug>

namespace zm {

ProviderContainer::ProviderContainer(std::vector<Override> overrides)
    : m_core(std::make_shared<detail::ContainerCore>(overrides)) {}

ProviderContainer::~ProviderContainer() {
    dispose();
}

void ProviderContainer::dispose() {
    m_core->dispose();
}

void Ref::onDispose(std::function<void()> callback) const {
    const auto core = m_build->core.lock();
    // Nothing would run a callback registered now, so it runs here, and its exception is logged
    // rather than thrown at the caller.
    if (m_build->stale || !core || core->disposed()) {
        try {
            callback();
        } catch (...) {
            qWarning().noquote() << "a dispose callback failed:"
                                 << describeException(std::current_exception());
        }
        return;
    }
    core->addDisposer(*m_build->owner, std::move(callback));
}

namespace detail {

std::shared_ptr<ContainerCore> lockCore(const std::weak_ptr<ContainerCore>& weak) {
    auto core = weak.lock();
    if (!core || core->disposed())
        throw StateError(QStringLiteral("the provider container is disposed"));
    return core;
}

} // namespace detail
} // namespace zm
