/*
 * Serves the newest release to clients and builds the data behind it. A ReleaseBoard holds at most
 * one document under its mutex; the endpoint shares the board and answers from a copy, so
 * publishing or withdrawing shows from the next request on. devRelease makes a whole test release:
 * it generates the installer bytes, has releaseDocument describe them by hash and size, and
 * returns a second endpoint that serves those same bytes.
 */
#include "tools/service-standin/release_endpoints.h"

#include <openssl/evp.h>

#include <algorithm>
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
             // The query keeps a list of values per name, and the list must be exactly one
             // "windows"; a second platform value also gets 40401.
             const bool windows =
                 platform != c.query.end() && platform->second == std::vector<std::string>{"windows"};
             // One copy serves both the check and the reply, so a withdraw() in between cannot
             // empty it.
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
        // High half first: byte 0xAF gives "af", and the 32 bytes of a SHA-256 give 64 digits.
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

DevRelease devRelease(const std::string& host, const std::string& version, std::int64_t runningBuild,
                      bool forced, std::chrono::milliseconds pause) {
    // Starts as a Windows program does, then a note and filler that no
    // compression makes small, the same in every run.
    std::string installer =
        "MZ zomel-standin installer " + version + ": a placeholder that installs nothing\n";
    // The state must not start at zero: shifts and XOR would keep it there and the filler would be
    // all zero bytes.
    std::uint32_t noise = 0x2545F491;
    installer.reserve(4 * 1024 * 1024);
    while (installer.size() < 4 * 1024 * 1024) {
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        installer += char(noise & 0xFF);
    }
    const std::string path = "/dev/releases/ZomelVPN-Setup-" + version + ".exe";
    const auto build = int(runningBuild + 4);
    // For running build 10 the minimum is 11 when forced, which shuts that client out, else 4; for
    // build 3 it stops at 0.
    const auto minimum = int(forced ? runningBuild + 1 : std::max<std::int64_t>(runningBuild - 6, 0));
    const std::string notes =
        forced ? "必须升级的版本：旧版本不能再连接。这是服务替身发布的测试版本，安装包不会安装任何东西。"
               : "新版本：连接更稳定。这是服务替身发布的测试版本，安装包不会安装任何东西。";
    Json document = releaseDocument(version, build, minimum, "https://" + host + path, installer, notes);
    // Takes a copy, as the installer itself is moved into the result below.
    Reply::File file{installer, "application/octet-stream", pause};
    Endpoint download{"GET", path, Access::Public,
                      [file = std::move(file)](RequestContext&) { return Reply::fileOf(file); }};
    return {std::move(document), std::move(installer), std::move(download)};
}

} // namespace zm::standin
