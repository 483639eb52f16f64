#include "platform/standin/process_group_job.h"

#include "core/errors/errors.h"

#include <algorithm>

#include <csignal>
#include <unistd.h>

namespace zm::standin {

ProcessGroupJob::~ProcessGroupJob() {
    killAll();
}

Task<void> ProcessGroupJob::adopt(qint64 pid) {
    if (pid < 1)
        throw StateError(vpn::jobErrorMessage(win32::JobError::invalidProcess));
    const pid_t group = ::getpgid(static_cast<pid_t>(pid));
    if (group < 0)
        throw StateError(vpn::jobErrorMessage(win32::JobError::cannotOpen));
    // Only a group leader can be adopted whole; killing the group of any
    // other process would reach programs that are not ours.
    if (group != static_cast<pid_t>(pid))
        throw StateError(vpn::jobErrorMessage(win32::JobError::cannotAssign));
    if (std::find(m_groups.begin(), m_groups.end(), pid) == m_groups.end())
        m_groups.push_back(pid);
    co_return;
}

Task<void> ProcessGroupJob::release() {
    killAll();
    co_return;
}

void ProcessGroupJob::killAll() {
    for (const qint64 group : std::exchange(m_groups, {}))
        ::kill(-static_cast<pid_t>(group), SIGKILL);
}

} // namespace zm::standin
