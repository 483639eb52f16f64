/*
 * Maps each job error to the message shown for it.
 */
#include "platform/vpn/os/process_job.h"

namespace zm::vpn {

QString jobErrorMessage(win32::JobError error) {
    switch (error) {
    case win32::JobError::invalidProcess:
        return QStringLiteral("无效的子进程");
    case win32::JobError::cannotOpen:
        return QStringLiteral("无法打开子进程");
    case win32::JobError::cannotAssign:
        return QStringLiteral("无法把子进程纳入作业");
    case win32::JobError::cannotCreate:
        return QStringLiteral("无法创建进程作业");
    case win32::JobError::cannotConfigure:
        return QStringLiteral("无法设置进程作业");
    }
    // Reached only by a value outside the named cases. With no default label, compilers can warn
    // when a new enumerator is not handled.
    return QStringLiteral("无法把子进程纳入作业");
}

} // namespace zm::vpn
