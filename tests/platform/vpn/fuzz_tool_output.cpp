// The texts the engines read back from the Windows tools and from the tunnel
// check: the first byte picks the reader, the rest is the tool's output.
// Readers never throw; what they accept keeps their stated form.
#include "tests/support/fuzz_check.h"

#include "platform/vpn/host_pins/tunnel_host_pins.h"
#include "platform/vpn/os/adapter_stats.h"
#include "platform/vpn/os/tunnel_check.h"
#include "platform/vpn/wireguard/tunnel_dump.h"
#include "platform/vpn/wireguard/tunnel_service.h"

#include <QRegularExpression>

#include <cstdint>

using namespace zm;
using namespace zm::vpn;

namespace {

// Bytes that are not valid UTF-8 become replacement characters, so the parser also meets damaged
// text. Output it rejects ends here without a check.
void wgDump(const QByteArray& output) {
    if (const auto dump = parseDump(QString::fromUtf8(output)))
        fuzz::invariant(dump->handshake >= 0 && dump->rx >= 0 && dump->tx >= 0,
                        "dump counters are non-negative");
}

void adapterStats(const QByteArray& output) {
    if (const auto stats = parseAdapterStats(QString::fromUtf8(output)))
        fuzz::invariant(stats->rx >= 0 && stats->tx >= 0, "adapter counters are non-negative");
}

void serviceControl(const QByteArray& output) {
    // Anchored at both ends, so one stray character, space or empty text fails the match.
    static const QRegularExpression word(QRegularExpression::anchoredPattern(QStringLiteral("[A-Z_]+")));
    const QString text = QString::fromUtf8(output);
    // The same text is tried with several exit codes, since the readers weigh the code together
    // with the output.
    for (const int exitCode : {0, 1060, -1}) {
        const ProcessResult result{exitCode, text, text.left(40)};
        fuzz::invariant(word.match(serviceStateWord(result)).hasMatch(), "a service state is one word");
        (void)installAlreadyExists(result);
        fuzz::invariant(!installFailureMessage(exitCode, text).isEmpty(), "an install failure has a message");
    }
}

void tunnelCheck(const QByteArray& answer) {
    if (tunnelCheckAnswerAccepted(answer))
        fuzz::invariant(answer.startsWith("HTTP/1."), "an accepted answer is an HTTP status line");
}

void endpointHost(const QByteArray& text) {
    const QString endpoint = QString::fromUtf8(text);
    const auto host = wireGuardEndpointHost(endpoint);
    if (!host)
        return;
    // The host must be a piece of the given text, not something made up by the parser.
    fuzz::invariant(!host->isEmpty() && endpoint.contains(*host), "the host is part of the endpoint");
    // Reading the host back from the pinned endpoint must give the address just put in, which
    // shows the result is still a valid endpoint.
    const QString pinned = pinWireGuardEndpoint(endpoint, QHostAddress(QStringLiteral("192.0.2.1")));
    fuzz::invariant(wireGuardEndpointHost(pinned) == QStringLiteral("192.0.2.1"),
                    "a pinned endpoint keeps its form");
}

using Reader = void (*)(const QByteArray&);
// The position is the selector: a first byte of 7 gives 7 % 5 = 2, serviceControl. Inserting or
// reordering readers changes what saved inputs exercise, and adding one at the end changes the
// divisor too.
const Reader kReaders[] = {wgDump, adapterStats, serviceControl, tunnelCheck, endpointHost};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // An empty input has no first byte to choose a reader with.
    if (size == 0)
        return 0;
    // The selector byte is cut off, so an input of one byte gives its reader empty text.
    kReaders[data[0] % std::size(kReaders)](
        QByteArray(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1)));
    return 0;
}
