#pragma once

#include "platform/vpn/os/process_job.h"

#include <vector>

namespace zm::standin {

// The job of the Linux stand-in: each child that QtChildLauncher starts
// leads a process group of its own; adopting it remembers the group, and
// releasing kills every remembered group with everything started inside it.
class ProcessGroupJob final : public vpn::ProcessJob {
public:
    ~ProcessGroupJob() override;

    Task<void> adopt(qint64 pid) override;
    Task<void> release() override;

private:
    void killAll();

    std::vector<qint64> m_groups;
};

} // namespace zm::standin
