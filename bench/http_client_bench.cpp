// Sequential keep-alive GETs of a small JSON answer from a loopback HTTPS
// server: our HTTP client (through the API client's connection stack) and
// libcurl, on the same server in the same run. Prints both rates, both CPU
// times per request (of the thread that runs the client), their ratios, and
// the process's resident memory over 10,000 requests of ours.
#include "core/network/api/api_client_factory.h"
#include "core/network/http/http_client.h"
#include "core/network/resolver/name_resolver.h"
#include "tools/service-standin/standin_certificates.h"

#include <QCoreApplication>
#include <QSslCertificate>

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httplib.h>
#include <openssl/pem.h>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <thread>
#include <vector>

namespace {

const std::string kHost = "bench.zomel-standin.example";
// Both clients compare the received length with this string's size, so changing the text needs no
// other edit.
const std::string kAnswer = R"({"data":{"server_time":"2026-01-01T00:00:00Z","ok":true,"items":[1,2,3]}})";

// The certificates are declared first because the constructor builds the server from them.
struct Loopback {
    zm::standin::Certificates certificates = zm::standin::generateCertificates(kHost);
    std::unique_ptr<httplib::SSLServer> server;
    std::thread thread;
    int port = 0;

    Loopback() {
        // The memory BIO reads the PEM string in place without copying it, so the string must
        // outlive the BIO.
        BIO* certBio =
            BIO_new_mem_buf(certificates.serverCertPem.data(), int(certificates.serverCertPem.size()));
        X509* cert = PEM_read_bio_X509(certBio, nullptr, nullptr, nullptr);
        BIO_free(certBio);
        BIO* keyBio =
            BIO_new_mem_buf(certificates.serverKeyPem.data(), int(certificates.serverKeyPem.size()));
        EVP_PKEY* key = PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr);
        BIO_free(keyBio);
        server = std::make_unique<httplib::SSLServer>(cert, key);
        // The server's TLS context holds its own references to the certificate and key, so the
        // local ones are released here.
        X509_free(cert);
        EVP_PKEY_free(key);
        // A low limit would make the server close the connection during a run, and new TLS
        // handshakes would then count as request time.
        server->set_keep_alive_max_count(1'000'000);
        server->set_tcp_nodelay(true);
        server->Get("/v1/bench", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(kAnswer, "application/json");
        });
        // Binding happens before the thread starts, so the port the system picked is known by the
        // time any client asks for the URL.
        port = server->bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server->listen_after_bind(); });
        // Holds the constructor until the server is running, so no client connects too early.
        while (!server->is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~Loopback() {
        // Stopping makes listen_after_bind return, which lets the join finish; destroying a thread
        // that is still joinable would terminate the process.
        server->stop();
        thread.join();
    }
    std::string url() const { return "https://" + kHost + ":" + std::to_string(port) + "/v1/bench"; }
};

Loopback& loopback() {
    // Built on first use and then shared, so every client talks to the same server and port.
    static Loopback instance;
    return instance;
}

class LoopbackResolver final : public zm::NameResolver {
public:
    zm::Task<QList<QHostAddress>> lookup(QString) override {
        co_return QList<QHostAddress>{QHostAddress::LocalHost};
    }
};

// The factory is declared before the client that is given a reference to it, so the client is
// destroyed first.
struct OurClient {
    std::unique_ptr<zm::ConnectionFactory> connections;
    std::unique_ptr<zm::HttpClient> http;
    zm::HttpRequest request;

    OurClient() {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        // Replaces the default authorities with the one generated for this run, which signs the
        // server's certificate.
        tls.setCaCertificates(
            QSslCertificate::fromData(QByteArray::fromStdString(loopback().certificates.caPem)));
        connections = zm::makeApiConnections(std::make_shared<LoopbackResolver>(), zm::systemClock(), tls);
        zm::HttpClientOptions options;
        // Dropping the path leaves scheme, host and port; the path travels in the request instead.
        options.baseUrl = QUrl(QString::fromStdString(loopback().url())).adjusted(QUrl::RemovePath);
        // CurlClient sends the same two headers, which keeps the requests comparable.
        options.defaultHeaders = {{"X-App-Version", "1.0.0+100"}, {"X-Platform", "WINDOWS"}};
        http = std::make_unique<zm::HttpClient>(options, *connections, zm::systemClock());
        request.path = QStringLiteral("/v1/bench");
    }

    // Runs `count` requests one after another on the event loop.
    void run(int count) {
        // The client and count are passed as parameters, which are kept in the coroutine's own
        // frame, whereas captures would stay in the closure. waitFor blocks until the task ends,
        // so a QCoreApplication must exist.
        QCoro::waitFor([](OurClient& self, int n) -> zm::Task<void> {
            for (int i = 0; i < n; ++i) {
                const zm::HttpResponse response = co_await self.http->send(self.request);
                // A wrong status or length ends the process, so failed requests can never pass as
                // fast ones.
                if (response.status != 200 || response.body.size() != qsizetype(kAnswer.size()))
                    std::abort();
            }
        }(*this, count));
    }
};

std::size_t discard(char*, std::size_t size, std::size_t count, void* received) {
    *static_cast<std::size_t*>(received) += size * count;
    // libcurl treats any other return value as a write error and fails the transfer.
    return size * count;
}

struct CurlClient {
    CURL* handle = curl_easy_init();
    curl_slist* resolve = nullptr;
    curl_slist* headers = nullptr;
    std::size_t received = 0;

    CurlClient() {
        const std::string url = loopback().url();
        // The entry has the form host:port:address and answers the lookup without DNS. libcurl
        // does not copy this list or the header list, so both are freed only after the handle.
        resolve = curl_slist_append(nullptr,
                                    (kHost + ":" + std::to_string(loopback().port) + ":127.0.0.1").c_str());
        headers = curl_slist_append(nullptr, "X-App-Version: 1.0.0+100");
        headers = curl_slist_append(headers, "X-Platform: WINDOWS");
        // With CURL_BLOB_COPY libcurl keeps its own copy, so this local struct may go out of
        // scope.
        curl_blob ca{const_cast<char*>(loopback().certificates.caPem.data()),
                     loopback().certificates.caPem.size(), CURL_BLOB_COPY};
        curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
        curl_easy_setopt(handle, CURLOPT_RESOLVE, resolve);
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(handle, CURLOPT_CAINFO_BLOB, &ca);
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, discard);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &received);
        // Keeps curl on HTTP/1.1, so the comparison is between keep-alive connections and not
        // HTTP/2 streams.
        curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    }
    ~CurlClient() {
        curl_easy_cleanup(handle);
        curl_slist_free_all(resolve);
        curl_slist_free_all(headers);
    }
    void run(int count) {
        for (int i = 0; i < count; ++i) {
            // The write callback adds to this total, so it must restart at zero for each answer.
            // Reusing the handle is what keeps the connection open.
            received = 0;
            long status = 0;
            if (curl_easy_perform(handle) != CURLE_OK)
                std::abort();
            curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
            if (status != 200 || received != kAnswer.size())
                std::abort();
        }
    }
};

// A rate of zero means the benchmark has not run; main relies on that.
struct Figures {
    double rate = 0;          // requests per second
    double cpuPerRequest = 0; // seconds of this thread's CPU
};
Figures g_ours;
Figures g_curl;

double threadCpuSeconds() {
    timespec now{};
    // The per-thread clock leaves out the server, which runs on another thread of this process.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The library may call this several times with growing iteration counts. Each call builds a new
// client and overwrites the figures, so those of the last call remain.
template <typename Client> void sequentialGets(benchmark::State& state, Figures& figures) {
    Client client;
    client.run(50); // connection and TLS handshake outside the measurement
    // Timed by hand as well, because main needs the plain numbers after the benchmark state is
    // gone.
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = threadCpuSeconds();
    for (auto _ : state)
        client.run(1);
    const double cpu = threadCpuSeconds() - cpuStart;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    figures.rate = double(state.iterations()) / seconds;
    figures.cpuPerRequest = cpu / double(state.iterations());
    state.counters["requests_per_s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["cpu_us_per_request"] = figures.cpuPerRequest * 1e6;
}

void BM_OurClientKeepAliveGet(benchmark::State& state) {
    sequentialGets<OurClient>(state, g_ours);
}
void BM_CurlKeepAliveGet(benchmark::State& state) {
    sequentialGets<CurlClient>(state, g_curl);
}

// With real time the rate includes waiting for the server; CPU time would leave that out.
BENCHMARK(BM_OurClientKeepAliveGet)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_CurlKeepAliveGet)->MinTime(3.0)->UseRealTime();

long residentKiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    // The second field is the resident size in pages: 300 pages of 4,096 bytes give 1,200 KiB. If
    // the file cannot be read, the result is 0.
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The two clients in turn, 250 requests each, 40 times: a machine whose speed
// drifts (other work on the same cores) slows both alike, so the ratios of
// each round hold where two separate 3-second runs do not. Prints the median
// ratios of the rounds.
void pairedRatios() {
    OurClient ours;
    CurlClient curl;
    ours.run(50);
    curl.run(50);
    constexpr int kRounds = 40;
    constexpr int kPerRound = 250;
    std::vector<double> rateRatios;
    std::vector<double> cpuRatios;
    const auto timed = [](auto& client) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = threadCpuSeconds();
        for (int i = 0; i < kPerRound; ++i)
            client.run(1);
        const double cpu = threadCpuSeconds() - cpuStart;
        return std::pair{std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                         cpu};
    };
    for (int round = 0; round < kRounds; ++round) {
        const auto [oursWall, oursCpu] = timed(ours);
        const auto [curlWall, curlCpu] = timed(curl);
        // Both sides make the same number of requests, so the rate ratio is the inverse of the
        // time ratio: 0.05 s for ours against 0.04 s for curl gives 0.8. The CPU ratio is ours
        // over curl, so there a lower number favours ours.
        rateRatios.push_back(curlWall / oursWall);
        cpuRatios.push_back(oursCpu / curlCpu);
    }
    const auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        // Averages the two middle values, which is right for an even count: 40 rounds use indexes
        // 19 and 20.
        return (values[values.size() / 2 - 1] + values[values.size() / 2]) / 2;
    };
    std::printf("paired, %d rounds of %d requests each: rate ratio %.2f (ours/curl, median), "
                "CPU per request ratio %.2f\n",
                kRounds, kPerRound, median(rateRatios), median(cpuRatios));
}

// `--only=ours` or `--only=curl`: 10,000 requests of that client and nothing
// else, for timing the whole process from outside (/usr/bin/time).
int runOnly(const std::string& which) {
    // Connecting and the handshake are included here, as is the server's work, since it shares the
    // process. An unknown name runs nothing and returns 2, which becomes the exit status.
    if (which == "ours")
        OurClient().run(10'000);
    else if (which == "curl")
        CurlClient().run(10'000);
    else
        return 2;
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Runs before the first use of loopback() starts the server thread, because global setup
    // should happen while the process has a single thread.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    if (argc == 2 && std::string(argv[1]).starts_with("--only=")) {
        // The prefix is 7 characters long, so "--only=curl" leaves "curl".
        const int status = runOnly(std::string(argv[1]).substr(7));
        curl_global_cleanup();
        return status;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // A filter that skips either benchmark leaves its rate at zero, and the ratios would then
    // divide by zero.
    if (g_ours.rate > 0 && g_curl.rate > 0) {
        std::printf("ours %.0f req/s, curl %.0f req/s, ratio %.2f\n", g_ours.rate, g_curl.rate,
                    g_ours.rate / g_curl.rate);
        std::printf("CPU per request: ours %.1f us, curl %.1f us, ratio %.2f\n", g_ours.cpuPerRequest * 1e6,
                    g_curl.cpuPerRequest * 1e6, g_ours.cpuPerRequest / g_curl.cpuPerRequest);
    }

    pairedRatios();

    OurClient client;
    // The first 1,000 requests let one-time allocations settle before the baseline is read. After
    // that, growth of 100 KiB over 10,000 requests would mean about 10 bytes each.
    client.run(1000);
    const long before = residentKiB();
    client.run(10000);
    const long after = residentKiB();
    std::printf("resident memory after 1,000 requests %ld KiB, after 10,000 more %ld KiB (growth %ld KiB)\n",
                before, after, after - before);
    benchmark::Shutdown();
    curl_global_cleanup();
    return 0;
}
