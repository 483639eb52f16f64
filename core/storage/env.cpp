/*
 * Looks variables up in the process environment or in a fixed map.
 */
#include "core/storage/env.h"

#include <QProcessEnvironment>

namespace zm {

std::optional<QString> ProcessEnv::get(const QString& name) const {
    const auto env = QProcessEnvironment::systemEnvironment();
    // Without this check an unset variable would look like one set to empty.
    if (!env.contains(name))
        return std::nullopt;
    return env.value(name);
}

std::optional<QString> MapEnv::get(const QString& name) const {
    if (auto it = m_values.find(name); it != m_values.end())
        return it->second;
    return std::nullopt;
}

} // namespace zm
