#pragma once

#include "core/async/task.h"
#include "features/update/data/release_info.h"
#include "features/update/data/update_network.h"

#include <optional>

namespace zm::update {

// The latest release from "/v1/app/latest?platform=windows" below the API
// base address, through its own client (no address memory, no default
// headers, no redirects followed). None when the document is invalid.
// UpdateRejected "更新地址无效" for an address off the release hosts and
// NoReleasePublished for a 404 (the service has no release for the
// platform), "暂时无法检查更新" for any other status but 200; transport
// errors pass on; a
// body that is not UTF-8 JSON is a FormatError.
Task<std::optional<AppReleaseInfo>> fetchLatest(QString apiBaseUrl, UpdateNetwork network);

} // namespace zm::update
