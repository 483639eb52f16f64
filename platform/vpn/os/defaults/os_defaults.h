#pragma once

#include "platform/vpn/os/platform_paths.h"
#include "platform/vpn/os/process_job.h"
#include "platform/win32/filtering_platform.h"

#include <memory>

namespace zm::vpn {

// Windows: the folders the system reports. Linux: the build's stand-in root.
std::unique_ptr<PlatformPaths> defaultPlatformPaths();
// Windows: a kill-on-close job object. Linux: the process-group job.
std::unique_ptr<ProcessJob> defaultProcessSupervisor();
// Windows: fwpuclnt.dll from System32. Linux: the recording stand-in.
std::unique_ptr<win32::FilteringPlatform> defaultFilteringPlatform();

} // namespace zm::vpn
