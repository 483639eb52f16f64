#include "app/embedding/exit_wait.h"

#include "core/async/exit_work.h"

#include <QEventLoop>

namespace zm::embedding {

bool waitForExitWork(Clock& clock, Millis bound) {
    if (pendingExitWork() == 0)
        return true;
    // The window is gone by now: this loop only runs the teardowns out.
    QEventLoop loop;
    setExitWorkDrained([&loop] { loop.quit(); });
    Timer limit = clock.after(bound, [&loop] { loop.quit(); });
    loop.exec();
    setExitWorkDrained({});
    return pendingExitWork() == 0;
}

} // namespace zm::embedding
