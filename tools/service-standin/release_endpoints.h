#pragma once

#include "tools/service-standin/service_standin.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zm::standin {

// The release the stand-in publishes at "/v1/app/latest?platform=windows".
class ReleaseBoard {
public:
    void publish(Json document);
    // Nothing published: the endpoint answers 40401.
    void withdraw();
    std::optional<Json> current() const;

private:
    mutable std::mutex m_mutex;
    std::optional<Json> m_document;
};

// "/v1/app/latest": the board's document for platform "windows", 40401
// otherwise. Public, as the service's.
std::vector<Endpoint> releaseEndpoints(std::shared_ptr<ReleaseBoard> board);

// Lower-case hexadecimal SHA-256 of bytes.
std::string sha256Hex(const std::string& bytes);

// A complete release document for an installer of these bytes at `url`.
Json releaseDocument(const std::string& version, int build, int minSupportedBuild, const std::string& url,
                     const std::string& installer, const std::string& notes = "");

// The dev run's release for a client of build `runningBuild`: version
// `version`, build runningBuild + 4, its minimum supported build the running
// build + 1 when `forced` (the client must update), else below it. Its
// installer, a few MiB that install nothing, is served by the stand-in
// itself below "/dev/releases/" and published on `host`, the API host, which
// a client accepts as a release host on port 443. `pause` paces the
// download's writes, so that its progress can be watched.
struct DevRelease {
    Json document;
    std::string installer;
    Endpoint download;
};
DevRelease devRelease(const std::string& host, const std::string& version, std::int64_t runningBuild,
                      bool forced, std::chrono::milliseconds pause);

} // namespace zm::standin
