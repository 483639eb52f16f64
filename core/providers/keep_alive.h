#pragma once

#include <memory>

namespace zm {

// Shares ownership of `object` with the objects it refers to, so a provider's
// value never outlives what it was built from.
template <typename T, typename... Deps>
std::shared_ptr<T> keepingAlive(std::unique_ptr<T> object, std::shared_ptr<Deps>... deps) {
    return std::shared_ptr<T>(object.release(), [... held = std::move(deps)](T* p) { delete p; });
}

} // namespace zm
