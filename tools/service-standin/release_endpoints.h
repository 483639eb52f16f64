#pragma once

#include "tools/service-standin/service_standin.h"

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

} // namespace zm::standin
