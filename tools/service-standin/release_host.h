#pragma once

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zm::standin {

class HttpsThread;

// The service's release download host: installer files over HTTPS under a
// CA of its own, with a certificate for one host name. A request for a file
// with "range: bytes=N-" is answered 206 from byte N, without one 200.
// Answers can be scripted per path to stand in for redirects, bad statuses
// and servers that get ranges or lengths wrong.
class ReleaseHost {
public:
    struct Options {
        std::string host = "zomel-standin.example";
        std::string bind = "127.0.0.1";
        int port = 0; // 0: any free port
    };

    // A scripted answer for one request of a path.
    struct Answer {
        enum class Kind {
            Redirect,      // `status` with `location` (no header when empty)
            Status,        // `status` with a short text body
            IgnoreRange,   // 200 with the whole file, whatever range was asked
            PartialAlways, // 206 with the whole file, also unasked
            Unsized,       // the file without a length (chunked)
            CutAfter,      // the file's length announced, the connection cut after `bytes`
            Bytes,         // 200 with `body` in place of the file (a tampered download)
        };
        Kind kind = Kind::Status;
        int status = 0;
        std::string location;
        std::size_t bytes = 0;
        std::string body;

        static Answer redirect(std::string location, int status = 302);
        static Answer withStatus(int status);
        static Answer ignoreRange();
        static Answer partialAlways();
        static Answer unsized();
        static Answer cutAfter(std::size_t bytes);
        static Answer replaced(std::string body);
    };

    // What the host received.
    struct Request {
        std::string path;
        std::string range; // the "range" header, empty when none
        std::string hostHeader;
        std::string target; // as sent: path and query
    };

    ReleaseHost();
    explicit ReleaseHost(Options options);
    ~ReleaseHost();
    ReleaseHost(const ReleaseHost&) = delete;
    ReleaseHost& operator=(const ReleaseHost&) = delete;

    // Serves on its own thread; throws std::runtime_error when it cannot listen.
    void start();
    void stop();

    int port() const { return m_port; }
    const std::string& host() const { return m_options.host; }
    const std::string& caPem() const { return m_caPem; }
    // "https://<host><path>": the address clients are given (port 443; they
    // must dial port() themselves).
    std::string url(const std::string& path) const;

    void putFile(const std::string& path, std::string bytes);
    // The next request of `path` gets `answer`; scripted answers queue up in order.
    void script(const std::string& path, Answer answer);

    std::vector<Request> requests() const;

private:
    void serve(const void* request, void* response);

    Options m_options;
    std::string m_caPem;
    std::unique_ptr<HttpsThread> m_http;
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::map<std::string, std::string> m_files;
    std::map<std::string, std::deque<Answer>> m_scripts;
    std::vector<Request> m_requests;
};

} // namespace zm::standin
