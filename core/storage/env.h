#pragma once

#include <QString>

#include <map>
#include <optional>

namespace zm {

// The process environment.
class Env {
public:
    virtual ~Env() = default;
    // The variable's value; nullopt when it is not set.
    virtual std::optional<QString> get(const QString& name) const = 0;
};

class ProcessEnv final : public Env {
public:
    std::optional<QString> get(const QString& name) const override;
};

// A fixed environment, for tests and for the self-check's own container.
class MapEnv final : public Env {
public:
    MapEnv() = default;
    explicit MapEnv(std::map<QString, QString> values)
        : m_values(std::move(values)) {}
    void set(const QString& name, const QString& value) { m_values[name] = value; }
    std::optional<QString> get(const QString& name) const override;

private:
    std::map<QString, QString> m_values;
};

} // namespace zm
