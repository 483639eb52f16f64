#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace zm {

namespace detail {
class ContainerCore;
class ElementBase;
} // namespace detail

struct ProviderOptions {
    // Lives only while watched: the first watcher builds it, the last one
    // leaving disposes it.
    bool autoDispose = false;
    // Named in errors (a dependency cycle): always the variable's own name,
    // "sessionProvider" for sessionProvider.
    const char* name = nullptr;
};

inline constexpr ProviderOptions kAutoDispose{.autoDispose = true};

// A global constant that says how to build one object or value. Providers
// are identified by their address, so they are never copied.
class ProviderBase {
public:
    ProviderBase(const ProviderBase&) = delete;
    ProviderBase& operator=(const ProviderBase&) = delete;
    virtual ~ProviderBase() = default;

    bool autoDispose() const { return m_options.autoDispose; }
    QString name() const;

protected:
    explicit ProviderBase(ProviderOptions options)
        : m_options(options) {}

private:
    friend class detail::ContainerCore;
    virtual std::unique_ptr<detail::ElementBase> createElement() const = 0;

    ProviderOptions m_options;
};

// Replaces what one provider builds, for one container (tests, the
// self-check). Made by the providers' overrideWith / overrideWithValue.
class Override {
public:
    using Factory = std::function<std::unique_ptr<detail::ElementBase>()>;

    Override(const ProviderBase& provider, Factory make)
        : m_provider(&provider)
        , m_make(std::move(make)) {}

    const ProviderBase& provider() const { return *m_provider; }
    std::unique_ptr<detail::ElementBase> make() const { return m_make(); }

private:
    const ProviderBase* m_provider;
    Factory m_make;
};

} // namespace zm
