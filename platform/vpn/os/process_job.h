#pragma once

#include "core/async/task.h"
#include "platform/win32/job_error.h"

#include <QString>

namespace zm::vpn {

// Ties child processes to the client: every adopted process ends when the job
// is released, and on Windows also when the client dies.
class ProcessJob {
public:
    virtual ~ProcessJob() = default;
    // Puts the process into the job, creating the job on first use. Throws
    // StateError with the text of jobErrorMessage.
    virtual Task<void> adopt(qint64 pid) = 0;
    // Ends every process still in the job; never fails.
    virtual Task<void> release() = 0;
};

// "无效的子进程", "无法打开子进程", "无法把子进程纳入作业", "无法创建进程作业", "无法设置进程作业".
QString jobErrorMessage(win32::JobError error);

} // namespace zm::vpn
