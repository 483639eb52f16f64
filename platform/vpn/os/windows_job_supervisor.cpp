/*
 * Puts processes into a Windows job object by pid and turns a reported failure into a thrown
 * StateError.
 */
#include "platform/vpn/os/windows_job_supervisor.h"

#include "core/errors/errors.h"

namespace zm::vpn {

Task<void> WindowsJobSupervisor::adopt(qint64 pid) {
    if (const auto failure = m_job.adopt(pid))
        throw StateError(jobErrorMessage(*failure));
    co_return;
}

Task<void> WindowsJobSupervisor::release() {
    m_job.release();
    co_return;
}

} // namespace zm::vpn
