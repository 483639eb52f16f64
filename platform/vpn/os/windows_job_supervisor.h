#pragma once

#include "platform/vpn/os/process_job.h"
#include "platform/win32/job_object.h"

namespace zm::vpn {

// The kill-on-close job object of Windows.
class WindowsJobSupervisor final : public ProcessJob {
public:
    Task<void> adopt(qint64 pid) override;
    Task<void> release() override;

private:
    win32::JobObject m_job;
};

} // namespace zm::vpn
