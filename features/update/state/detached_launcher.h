#pragma once

#include <QString>
#include <QStringList>

namespace zm::update {

// Starts a program that outlives this one (the installer closes and restarts
// the app): by absolute path, with an argument list, never through a shell,
// without waiting for it.
class DetachedLauncher {
public:
    virtual ~DetachedLauncher() = default;
    // Throws std::invalid_argument for a relative path and Error when the
    // program cannot be started.
    virtual void startDetached(const QString& program, const QStringList& arguments) = 0;
};

class QtDetachedLauncher final : public DetachedLauncher {
public:
    void startDetached(const QString& program, const QStringList& arguments) override;
};

} // namespace zm::update
