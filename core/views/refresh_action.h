#pragma once

#include "core/async/guard.h"
#include "core/async/task.h"

#include <QObject>

#include <functional>

namespace zm {

// What a pull of the shared refresh list runs: the page model's refresh,
// awaited, so the list's indicator stays until the reload has ended. One run
// at a time; a pull while one runs adds nothing. The work's errors are its
// own business (the page shows the reloaded value or error), so they end the
// run quietly.
//
//     m_refresh = new RefreshAction([this] { return reload(); }, this);
//     Q_PROPERTY(QObject* refresh READ refresh CONSTANT)
//     // QML: RefreshList { refresh: page.model.refresh; ... }
class RefreshAction : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)

public:
    using Work = std::function<Task<void>()>;

    explicit RefreshAction(Work work, QObject* parent = nullptr);
    ~RefreshAction() override;

    bool running() const { return m_running; }

    // Starts a run unless one is running.
    Q_INVOKABLE void start();
    // The same, awaited; completes at once when a run is already going.
    Task<void> run();

signals:
    void runningChanged();

private:
    void setRunning(bool running);

    Work m_work;
    bool m_running = false;
    Liveness m_liveness;
};

} // namespace zm
