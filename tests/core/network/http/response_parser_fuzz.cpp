// Fuzzes the response parser: any input either parses or throws a protocol
// error, never crashes, and the outcome does not depend on how the bytes are
// split into reads.
#include "core/network/http/response_parser.h"
#include "core/network/http/transport_error.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

struct Result {
    bool ok = false;
    zm::HttpResponse response;
    bool reusable = false;
};

Result run(QByteArrayView input, std::size_t step, bool bodyless) {
    zm::ResponseLimits limits;
    limits.maxHeaderBytes = 4096;
    limits.maxBodyBytes = 1 << 16;
    zm::ResponseParser parser(limits, bodyless);
    Result result;
    try {
        for (qsizetype i = 0; i < input.size(); i += qsizetype(step))
            parser.feed(input.sliced(i, std::min<qsizetype>(qsizetype(step), input.size() - i)));
        parser.finish();
        result.reusable = parser.reusable();
        result.response = parser.takeResponse();
        result.ok = true;
    } catch (const zm::TransportError& error) {
        if (error.kind() != zm::TransportError::Kind::Protocol)
            std::abort();
    }
    return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    // The first byte picks the read size and whether the request was a HEAD.
    const std::size_t step = 1 + (data[0] & 0x3F);
    const bool bodyless = (data[0] & 0x40) != 0;
    const QByteArrayView input(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    const Result whole = run(input, std::max<std::size_t>(1, size), bodyless);
    const Result pieces = run(input, step, bodyless);
    if (whole.ok != pieces.ok || whole.reusable != pieces.reusable)
        std::abort();
    if (whole.ok &&
        (whole.response.status != pieces.response.status ||
         whole.response.headers != pieces.response.headers || whole.response.body != pieces.response.body))
        std::abort();
    return 0;
}
