#pragma once

#include "core/errors/errors.h"

#include <exception>
#include <memory>
#include <utility>

namespace zm {

// The state of an asynchronous provider: loading, data or error. A rebuild
// keeps what the previous build settled to and only marks it as loading, so a
// screen can go on showing the last value (or error) while a fresh one comes.
// Copies are cheap: the value is shared, never changed.
template <typename T> class AsyncValue {
public:
    // Loading, with nothing to show yet.
    AsyncValue() = default;

    static AsyncValue loading() { return {}; }
    static AsyncValue data(T value) {
        AsyncValue result;
        result.m_loading = false;
        result.m_value = std::make_shared<const T>(std::move(value));
        return result;
    }
    static AsyncValue error(std::exception_ptr error) {
        AsyncValue result;
        result.m_loading = false;
        result.m_error = std::move(error);
        return result;
    }

    // A build is running; also true while holding a previous value or error.
    bool isLoading() const { return m_loading; }
    // Loading, but still holding what the previous build gave.
    bool isReloading() const { return m_loading && (m_value || m_error); }
    bool hasValue() const { return m_value != nullptr; }
    bool hasError() const { return m_error != nullptr; }

    // The value (the previous one while reloading). Without one it rethrows
    // the error, or throws StateError while loading.
    const T& value() const {
        if (m_value)
            return *m_value;
        if (m_error)
            std::rethrow_exception(m_error);
        throw StateError(QStringLiteral("the asynchronous value is still loading"));
    }
    const T* valueOrNull() const { return m_value.get(); }
    std::exception_ptr error() const { return m_error; }

    // This value marked as loading again, keeping its value or error.
    AsyncValue reloading() const {
        AsyncValue result = *this;
        result.m_loading = true;
        return result;
    }

private:
    bool m_loading = true;
    std::shared_ptr<const T> m_value;
    std::exception_ptr m_error;
};

} // namespace zm
