/*
 * Tests JobObject in two ways. First it puts a real child process into a real job and watches it
 * die when the job is released. Then it runs the same class on scripted kernel functions, which
 * record their arguments and fail on demand, to reach error paths that are hard to provoke. The
 * fakes share one global script that is reset whenever a new fake API is made. The program also
 * serves as its own child when started with --sleep.
 */
#include "platform/win32/job_object.h"

#include "tests/platform/win32/win32_check.h"

#include <windows.h>

#include <string>
#include <vector>

using zm::win32::JobApi;
using zm::win32::JobError;
using zm::win32::JobObject;

namespace {

// Starts this test program again as a child that sleeps until it is killed.
PROCESS_INFORMATION startSleeper() {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    // The quotes keep a path with blanks together as one argument, so that --sleep arrives as
    // argv[1].
    std::wstring command = L"\"" + std::wstring(self) + L"\" --sleep";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    // CreateProcessW may write to the command line, hence the mutable buffer. On failure the
    // structure is cleared, and the caller recognises this by the null process handle.
    if (!CreateProcessW(self, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
        info = {};
    return info;
}

bool stillRunning(HANDLE process) {
    // A timeout of zero makes this a poll: it returns at once, and WAIT_TIMEOUT means that the
    // process has not ended.
    return WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
}

void killOnCloseTerminatesTheChild() {
    PROCESS_INFORMATION child = startSleeper();
    if (!ZM_CHECK(child.hProcess != nullptr))
        return;
    CloseHandle(child.hThread);
    JobObject job;
    // adopt returns an error or nothing, so an empty result means success.
    ZM_CHECK(!job.adopt(child.dwProcessId).has_value());
    ZM_CHECK(job.hasJob());
    // Shows that adoption alone leaves the child running, so its end further down is due to the
    // release.
    ZM_CHECK(stillRunning(child.hProcess));
    job.release();
    ZM_CHECK(!job.hasJob());
    // Ten seconds is well below the 60 seconds the child sleeps, so a child that simply finishes
    // cannot pass for one that was killed.
    ZM_CHECK(WaitForSingleObject(child.hProcess, 10000) == WAIT_OBJECT_0);
    // Cleans up when the check above has failed, so that no sleeper stays behind.
    if (stillRunning(child.hProcess))
        TerminateProcess(child.hProcess, 1);
    CloseHandle(child.hProcess);
}

void aProcessThatCannotBeOpenedIsRefused() {
    JobObject job;
    // Process ids are multiples of four; this one is never handed out.
    ZM_CHECK(job.adopt(0x7FFFFFF3) == JobError::cannotOpen);
    // The job exists although the adoption failed: it is created before the process is opened, and
    // it is kept for the next attempt.
    ZM_CHECK(job.hasJob());
}

// A scripted kernel32: counts calls and fails the ones a test asks for.
struct Script {
    int createCalls = 0;
    int failCreate = 0; // this many creations fail first
    bool failSetInformation = false;
    bool failOpen = false;
    bool failAssign = false;
    DWORD lastLimitFlags = 0;
    DWORD lastInfoLength = 0;
    int lastInfoClass = 0;
    DWORD lastAccess = 0;
    // Starts as TRUE so that finding FALSE later proves the open call was made and passed FALSE.
    BOOL lastInherit = TRUE;
    std::vector<HANDLE> closed;
};
// Global because the Win32 function signatures have no parameter through which a test could pass
// its own state.
Script script;

// Invented values that only the fakes receive. They differ so that the list of closed handles
// tells job and process apart.
HANDLE const kJob = reinterpret_cast<HANDLE>(0x1000);
HANDLE const kProcess = reinterpret_cast<HANDLE>(0x2000);

HANDLE WINAPI fakeCreate(LPSECURITY_ATTRIBUTES attributes, LPCWSTR name) {
    ++script.createCalls;
    // The job must be created without a name and without security attributes; a call with either
    // one fails here. It is still counted, since the count goes up first.
    if (attributes || name)
        return nullptr;
    if (script.failCreate > 0) {
        --script.failCreate;
        return nullptr;
    }
    return kJob;
}
BOOL WINAPI fakeSetInformation(HANDLE, JOBOBJECTINFOCLASS infoClass, LPVOID info, DWORD length) {
    script.lastInfoClass = static_cast<int>(infoClass);
    script.lastInfoLength = length;
    script.lastLimitFlags =
        static_cast<JOBOBJECT_EXTENDED_LIMIT_INFORMATION*>(info)->BasicLimitInformation.LimitFlags;
    return script.failSetInformation ? FALSE : TRUE;
}
HANDLE WINAPI fakeOpen(DWORD access, BOOL inherit, DWORD) {
    script.lastAccess = access;
    script.lastInherit = inherit;
    return script.failOpen ? nullptr : kProcess;
}
BOOL WINAPI fakeAssign(HANDLE, HANDLE) {
    return script.failAssign ? FALSE : TRUE;
}
BOOL WINAPI fakeClose(HANDLE handle) {
    script.closed.push_back(handle);
    return TRUE;
}

JobApi fakeApi() {
    // Resets the script, so a test has to set its failure flags after constructing the JobObject;
    // flags set earlier would be lost.
    script = Script{};
    return JobApi{&fakeCreate, &fakeSetInformation, &fakeOpen, &fakeAssign, &fakeClose};
}

int count(HANDLE handle) {
    int n = 0;
    for (HANDLE closed : script.closed)
        n += closed == handle ? 1 : 0;
    return n;
}

void adoptionFollowsTheJobRules() {
    {
        JobObject job(fakeApi());
        ZM_CHECK(job.adopt(0) == JobError::invalidProcess);
        ZM_CHECK(job.adopt(-5) == JobError::invalidProcess);
        // Zero and negative ids are rejected before a job is created.
        ZM_CHECK(script.createCalls == 0);
    }
    {
        JobObject job(fakeApi());
        ZM_CHECK(!job.adopt(1234).has_value());
        // These are the SDK's numbers written out: class 9 is JobObjectExtendedLimitInformation,
        // 144 is the size of its structure in a 64-bit build, and 0x2000 is the kill-on-job-close
        // limit.
        ZM_CHECK(script.lastInfoClass == 9);
        ZM_CHECK(script.lastInfoLength == 144);
        ZM_CHECK(script.lastLimitFlags == 0x2000);
        // PROCESS_SET_QUOTA (0x0100) and PROCESS_TERMINATE (0x0001), the two rights that assigning
        // a process to a job requires.
        ZM_CHECK(script.lastAccess == 0x0101);
        ZM_CHECK(script.lastInherit == FALSE);
        // The process handle is needed just for the assignment and must be closed once it is done.
        ZM_CHECK(count(kProcess) == 1);
        ZM_CHECK(!job.adopt(5678).has_value());
        ZM_CHECK(script.createCalls == 1); // one job for every child
        job.release();
        job.release();
        // The second release must not close the handle again, as its value could by then belong to
        // something else.
        ZM_CHECK(count(kJob) == 1);
    }
    {
        JobObject job(fakeApi());
        script.failCreate = 1;
        ZM_CHECK(job.adopt(1234) == JobError::cannotCreate);
        ZM_CHECK(!job.hasJob());
        // A failed creation is not remembered: the next adoption tries again, which makes two
        // creation calls.
        ZM_CHECK(!job.adopt(1234).has_value());
        ZM_CHECK(script.createCalls == 2);
    }
    {
        JobObject job(fakeApi());
        script.failSetInformation = true;
        ZM_CHECK(job.adopt(1234) == JobError::cannotConfigure);
        ZM_CHECK(!job.hasJob());
        // A job that could not be configured would not kill its children, so it is closed at once
        // and not kept.
        ZM_CHECK(count(kJob) == 1);
    }
    {
        JobObject job(fakeApi());
        script.failOpen = true;
        ZM_CHECK(job.adopt(1234) == JobError::cannotOpen);
        script.failOpen = false;
        script.failAssign = true;
        ZM_CHECK(job.adopt(1234) == JobError::cannotAssign);
        // The failed open gave no handle to close, so the single close belongs to the second
        // attempt, where the assignment failed after a successful open.
        ZM_CHECK(count(kProcess) == 1);
    }
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    // Has to come before the tests, or the child would run them too and start children of its own.
    if (argc > 1 && std::wstring(argv[1]) == L"--sleep") {
        Sleep(60000);
        return 3;
    }
    killOnCloseTerminatesTheChild();
    aProcessThatCannotBeOpenedIsRefused();
    adoptionFollowsTheJobRules();
    return zm::test::finish("job object");
}
