#pragma once

#include "platform/vpn/os/process_job.h"

#include <optional>
#include <vector>

namespace zm::test {

class RecordingProcessJob final : public vpn::ProcessJob {
public:
    // The next adoptions fail with this error's text.
    std::optional<win32::JobError> failAdopt;

    std::vector<qint64> adopted;
    int releases = 0;

    Task<void> adopt(qint64 pid) override;
    Task<void> release() override;
};

} // namespace zm::test
