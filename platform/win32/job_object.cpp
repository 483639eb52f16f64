/*
 * Puts processes into a job object whose closing kills them. adopt checks the id, has ensure
 * create and configure the job on first use, then opens the process and assigns it; release and
 * the destructor close the job. System calls go through the table in m_api.
 */
#include "platform/win32/job_object.h"

#include <utility>

namespace zm::win32 {

namespace {

constexpr DWORD kAdoptAccess = PROCESS_TERMINATE | PROCESS_SET_QUOTA; // 0x0101
constexpr DWORD kKillOnJobClose = 0x2000;                             // JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE
constexpr JOBOBJECTINFOCLASS kExtendedLimitInformation = static_cast<JOBOBJECTINFOCLASS>(9);

// Holds for the 64-bit layout of the structure; a 32-bit build stops here.
static_assert(sizeof(JOBOBJECT_EXTENDED_LIMIT_INFORMATION) == 144);

} // namespace

JobApi JobApi::system() {
    JobApi api;
    api.createJobObject = &CreateJobObjectW;
    api.setInformation = &SetInformationJobObject;
    api.openProcess = &OpenProcess;
    api.assignProcess = &AssignProcessToJobObject;
    api.closeHandle = &CloseHandle;
    return api;
}

JobObject::JobObject(JobApi api)
    : m_api(api) {}

JobObject::~JobObject() {
    release();
}

std::optional<JobError> JobObject::adopt(std::int64_t pid) {
    // Process ids are DWORDs: without the upper bound, 0x100000004 would be cut to 4 and name
    // another process.
    if (pid < 1 || pid > 0xFFFFFFFFll)
        return JobError::invalidProcess;
    if (auto failure = ensure())
        return failure;
    HANDLE process = m_api.openProcess(kAdoptAccess, FALSE, static_cast<DWORD>(pid));
    if (!process)
        return JobError::cannotOpen;
    const BOOL assigned = m_api.assignProcess(m_job, process);
    // Membership does not depend on this handle, so it is closed whether or not the assignment
    // worked.
    m_api.closeHandle(process);
    if (!assigned)
        return JobError::cannotAssign;
    return std::nullopt;
}

void JobObject::release() {
    HANDLE job = std::exchange(m_job, nullptr);
    if (job)
        m_api.closeHandle(job);
}

std::optional<JobError> JobObject::ensure() {
    if (m_job)
        return std::nullopt;
    HANDLE job = m_api.createJobObject(nullptr, nullptr);
    if (!job)
        return JobError::cannotCreate;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits;
    ZeroMemory(&limits, sizeof(limits));
    limits.BasicLimitInformation.LimitFlags = kKillOnJobClose;
    if (!m_api.setInformation(job, kExtendedLimitInformation, &limits, sizeof(limits))) {
        m_api.closeHandle(job);
        return JobError::cannotConfigure;
    }
    // Stored only after the limit is set, so a non-null m_job always kills on close.
    m_job = job;
    return std::nullopt;
}

} // namespace zm::win32
