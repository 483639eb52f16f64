/*
 * Plays a download host whose answers can be made wrong on purpose. Callers store files and queue
 * scripted answers per path; the server thread hands GET requests to serve(), which logs the
 * request, takes the next scripted answer if there is one, and replies from that answer, the
 * stored file or both. Files, scripts and the log share one mutex, so they can be changed while
 * the host runs.
 */
#include "tools/service-standin/release_host.h"

#include "tools/service-standin/https_thread.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace zm::standin {

// The factories set only the fields their kind reads in serve(); the others keep their defaults.
ReleaseHost::Answer ReleaseHost::Answer::redirect(std::string location, int status) {
    Answer answer;
    answer.kind = Kind::Redirect;
    answer.status = status;
    answer.location = std::move(location);
    return answer;
}

ReleaseHost::Answer ReleaseHost::Answer::withStatus(int status) {
    Answer answer;
    answer.kind = Kind::Status;
    answer.status = status;
    return answer;
}

ReleaseHost::Answer ReleaseHost::Answer::ignoreRange() {
    Answer answer;
    answer.kind = Kind::IgnoreRange;
    return answer;
}

ReleaseHost::Answer ReleaseHost::Answer::partialAlways() {
    Answer answer;
    answer.kind = Kind::PartialAlways;
    return answer;
}

ReleaseHost::Answer ReleaseHost::Answer::unsized() {
    Answer answer;
    answer.kind = Kind::Unsized;
    return answer;
}

ReleaseHost::Answer ReleaseHost::Answer::cutAfter(std::size_t bytes) {
    Answer answer;
    answer.kind = Kind::CutAfter;
    answer.bytes = bytes;
    return answer;
}

ReleaseHost::Answer ReleaseHost::Answer::replaced(std::string body) {
    Answer answer;
    answer.kind = Kind::Bytes;
    answer.body = std::move(body);
    return answer;
}

ReleaseHost::ReleaseHost()
    : ReleaseHost(Options{}) {}

ReleaseHost::ReleaseHost(Options options)
    : m_options(std::move(options)) {
    // The certificate names the host from the options, the same name url() puts into addresses, so
    // the two agree for a client that checks it.
    const Certificates certificates = generateCertificates(m_options.host);
    m_caPem = certificates.caPem;
    m_http = std::make_unique<HttpsThread>(certificates, "release host");
    // One catch-all route: serve() looks paths up in the maps itself, so files and scripts can be
    // added after start(). The handler keeps a plain pointer to this object, which is why copying
    // is deleted.
    m_http->server().Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
        serve(&request, &response);
    });
}

ReleaseHost::~ReleaseHost() {
    // The server must stop before the members go: the mutex, files, scripts and log are declared
    // after m_http and so are destroyed before it, while a running handler would still use them.
    stop();
}

void ReleaseHost::start() {
    // Until this has run, port() is 0. With port 0 in the options, the number to dial is known
    // only from here on.
    m_port = m_http->start(m_options.bind, m_options.port);
}

void ReleaseHost::stop() {
    m_http->stop();
}

std::string ReleaseHost::url(const std::string& path) const {
    return "https://" + m_options.host + path;
}

void ReleaseHost::putFile(const std::string& path, std::string bytes) {
    std::lock_guard lock(m_mutex);
    // A second file under the same path replaces the first; a request already being answered keeps
    // its own copy.
    m_files[path] = std::move(bytes);
}

void ReleaseHost::script(const std::string& path, Answer answer) {
    std::lock_guard lock(m_mutex);
    m_scripts[path].push_back(std::move(answer));
}

std::vector<ReleaseHost::Request> ReleaseHost::requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void ReleaseHost::serve(const void* in, void* out) {
    // This host answers ranges itself, also wrongly when told to: the
    // library must not cut the body on its own. The request object is the
    // library's own, not a constant.
    auto& request = *const_cast<httplib::Request*>(static_cast<const httplib::Request*>(in));
    request.ranges.clear();
    auto& response = *static_cast<httplib::Response*>(out);

    std::optional<Answer> answer;
    std::optional<std::string> file;
    {
        // The lock covers just the log entry and the copies of answer and file, so a reply is
        // built without holding up other requests.
        std::lock_guard lock(m_mutex);
        m_requests.push_back({request.path, request.get_header_value("range"),
                              request.get_header_value("host"), request.target});
        if (auto script = m_scripts.find(request.path);
            script != m_scripts.end() && !script->second.empty()) {
            // A scripted answer is used up by this request even if the path has no file and the
            // reply becomes 404.
            answer = script->second.front();
            script->second.pop_front();
        }
        if (auto found = m_files.find(request.path); found != m_files.end())
            file = found->second;
    }
    const std::string type = "application/octet-stream";

    // Redirect, Status and Bytes come before the file lookup's 404, as they work for paths without
    // a stored file.
    if (answer && answer->kind == Answer::Kind::Redirect) {
        response.status = answer->status;
        if (!answer->location.empty())
            response.set_header("Location", answer->location);
        response.set_content("moved", "text/plain");
        return;
    }
    if (answer && answer->kind == Answer::Kind::Status) {
        response.status = answer->status;
        response.set_content("status " + std::to_string(answer->status), "text/plain");
        return;
    }
    if (answer && answer->kind == Answer::Kind::Bytes) {
        response.status = 200;
        response.set_content(answer->body, type);
        return;
    }
    if (!file) {
        response.status = 404;
        response.set_content("no such file", "text/plain");
        return;
    }
    const auto start = rangeStart(request.get_header_value("range"));
    const std::string whole = *file;
    if (!answer && start) {
        if (*start >= whole.size()) {
            response.status = 416;
            response.set_header("Content-Range", "bytes */" + std::to_string(whole.size()));
            return;
        }
        response.status = 206;
        response.set_header("Content-Range", "bytes " + std::to_string(*start) + "-" +
                                                 std::to_string(whole.size() - 1) + "/" +
                                                 std::to_string(whole.size()));
        response.set_content(whole.substr(*start), type);
        return;
    }
    if (!answer || answer->kind == Answer::Kind::IgnoreRange) {
        response.status = 200;
        response.set_content(whole, type);
        return;
    }
    switch (answer->kind) {
    case Answer::Kind::PartialAlways:
        response.status = 206;
        response.set_content(whole, type);
        return;
    case Answer::Kind::Unsized:
        response.status = 200;
        // The library calls this after serve() has returned, so it owns a copy of the file. 1000
        // bytes go out as 400, 400 and 200, then done() ends the chunks.
        response.set_chunked_content_provider(type, [whole](std::size_t offset, httplib::DataSink& sink) {
            if (offset < whole.size())
                sink.write(whole.data() + offset, std::min<std::size_t>(400, whole.size() - offset));
            else
                sink.done();
            return true;
        });
        return;
    case Answer::Kind::CutAfter: {
        response.status = 200;
        // A cut beyond the end is held to the file's size, which keeps the write below within the
        // bytes.
        const std::size_t cut = std::min(answer->bytes, whole.size());
        response.set_content_provider(whole.size(), type,
                                      [whole, cut](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                          // With 1000 bytes and a cut at 300, the first call
                                          // writes 300 and the next, at offset 300, returns false;
                                          // the library then gives up the connection, 700 bytes
                                          // short of the announced length.
                                          if (offset >= cut)
                                              return false;
                                          sink.write(whole.data() + offset, cut - offset);
                                          return true;
                                      });
        return;
    }
    default:
        return;
    }
}

} // namespace zm::standin
