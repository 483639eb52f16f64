#pragma once

#include "platform/win32/job_error.h"

#include <windows.h>

#include <cstdint>
#include <optional>

namespace zm::win32 {

// The kernel32 calls of the job; tests replace them to provoke failures.
struct JobApi {
    HANDLE(WINAPI* createJobObject)(LPSECURITY_ATTRIBUTES, LPCWSTR) = nullptr;
    BOOL(WINAPI* setInformation)(HANDLE, JOBOBJECTINFOCLASS, LPVOID, DWORD) = nullptr;
    HANDLE(WINAPI* openProcess)(DWORD, BOOL, DWORD) = nullptr;
    BOOL(WINAPI* assignProcess)(HANDLE, HANDLE) = nullptr;
    BOOL(WINAPI* closeHandle)(HANDLE) = nullptr;

    static JobApi system();
};

// One anonymous job object with kill-on-close: every process put into it is
// terminated when the job is closed, also when this program dies.
class JobObject {
public:
    explicit JobObject(JobApi api = JobApi::system());
    ~JobObject();
    JobObject(const JobObject&) = delete;
    JobObject& operator=(const JobObject&) = delete;

    // Puts the process into the job, creating the job on first use. A failed
    // creation leaves no job; the next adopt tries again.
    std::optional<JobError> adopt(std::int64_t pid);
    // Closes the job, which terminates every process still in it.
    void release();

    bool hasJob() const { return m_job != nullptr; }

private:
    std::optional<JobError> ensure();

    JobApi m_api;
    HANDLE m_job = nullptr;
};

} // namespace zm::win32
