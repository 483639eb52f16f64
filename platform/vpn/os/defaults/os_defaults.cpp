#include "platform/vpn/os/defaults/os_defaults.h"

#ifdef Q_OS_WIN
#include "platform/vpn/os/windows_job_supervisor.h"
#include "platform/vpn/os/windows_platform_paths.h"
#include "platform/win32/win32_filtering_platform.h"
#else
#include "platform/standin/process_group_job.h"
#include "platform/standin/recording_filtering_platform.h"
#include "platform/standin/standin_platform_paths.h"
#endif

namespace zm::vpn {

#ifdef Q_OS_WIN

std::unique_ptr<PlatformPaths> defaultPlatformPaths() {
    return std::make_unique<WindowsPlatformPaths>();
}
std::unique_ptr<ProcessJob> defaultProcessSupervisor() {
    return std::make_unique<WindowsJobSupervisor>();
}
std::unique_ptr<win32::FilteringPlatform> defaultFilteringPlatform() {
    return std::make_unique<win32::Win32FilteringPlatform>();
}

#else

// ZM_STANDIN_ROOT has to be a string literal, as QStringLiteral takes nothing else; the root is
// therefore fixed when the program is built.
std::unique_ptr<PlatformPaths> defaultPlatformPaths() {
    return std::make_unique<standin::StandinPlatformPaths>(QStringLiteral(ZM_STANDIN_ROOT));
}
std::unique_ptr<ProcessJob> defaultProcessSupervisor() {
    return std::make_unique<standin::ProcessGroupJob>();
}
std::unique_ptr<win32::FilteringPlatform> defaultFilteringPlatform() {
    return std::make_unique<standin::RecordingFilteringPlatform>();
}

#endif

} // namespace zm::vpn
