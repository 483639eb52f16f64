#pragma once

#include "core/async/task.h"

#include <QHostAddress>
#include <QList>
#include <QString>

#include <stdexcept>

namespace zm {

// Name lookup. An empty answer is a valid result; a failed lookup throws.
class NameResolver {
public:
    virtual ~NameResolver() = default;
    virtual Task<QList<QHostAddress>> lookup(QString host) = 0;
};

// Thrown when a lookup fails (no such host, resolver error).
class LookupError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The runtime's lookup (QHostInfo). It has no time limit of its own: callers
// race it against their own deadline and drop late answers.
class SystemNameResolver final : public NameResolver {
public:
    Task<QList<QHostAddress>> lookup(QString host) override;
};

} // namespace zm
