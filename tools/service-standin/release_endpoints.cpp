#include "tools/service-standin/release_endpoints.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace zm::standin {

void ReleaseBoard::publish(Json document) {
    std::lock_guard lock(m_mutex);
    m_document = std::move(document);
}

void ReleaseBoard::withdraw() {
    std::lock_guard lock(m_mutex);
    m_document.reset();
}

std::optional<Json> ReleaseBoard::current() const {
    std::lock_guard lock(m_mutex);
    return m_document;
}

std::vector<Endpoint> releaseEndpoints(std::shared_ptr<ReleaseBoard> board) {
    return {
        {"GET", "/v1/app/latest", Access::Public,
         [board](RequestContext& c) {
             const auto platform = c.query.find("platform");
             const bool windows =
                 platform != c.query.end() && platform->second == std::vector<std::string>{"windows"};
             const auto document = board->current();
             if (!windows || !document)
                 return Reply::error(40401, "尚未发布正式版本");
             return Reply::ok(*document);
         }},
    };
}

std::string sha256Hex(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 failed");
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < size; ++i) {
        out += kDigits[digest[i] >> 4];
        out += kDigits[digest[i] & 0x0F];
    }
    return out;
}

Json releaseDocument(const std::string& version, int build, int minSupportedBuild, const std::string& url,
                     const std::string& installer, const std::string& notes) {
    return Json{{"version", version},
                {"build", build},
                {"url", url},
                {"sha256", sha256Hex(installer)},
                {"size", installer.size()},
                {"min_supported_build", minSupportedBuild},
                {"notes", notes},
                {"released_at", "2026-12-01T08:00:00Z"}};
}

} // namespace zm::standin
