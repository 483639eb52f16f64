/*
 * Keeps adopted pids and counts releases; a refused adoption throws before its pid is recorded.
 */
#include "tests/support/process/recording_process_job.h"

#include "core/errors/errors.h"

namespace zm::test {

Task<void> RecordingProcessJob::adopt(qint64 pid) {
    if (failAdopt)
        throw StateError(vpn::jobErrorMessage(*failAdopt));
    adopted.push_back(pid);
    co_return;
}

Task<void> RecordingProcessJob::release() {
    ++releases;
    co_return;
}

} // namespace zm::test
