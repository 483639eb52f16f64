#pragma once

namespace zm::win32 {

// Why a process could not be tied to the kill-on-close job.
enum class JobError {
    invalidProcess,  // process id below 1
    cannotOpen,      // the process cannot be opened
    cannotAssign,    // the process cannot be put into the job
    cannotCreate,    // the job cannot be created
    cannotConfigure, // the job's limits cannot be set
};

} // namespace zm::win32
