#pragma once

#include "core/network/http/http_message.h"

#include <QByteArray>

namespace zm {

// Bounds of what one answer may make the client hold in memory.
struct ResponseLimits {
    // Status lines and header sections of one answer together (interim
    // answers included); trailers have a budget of the same size.
    qsizetype maxHeaderBytes = 64 * 1024;
    int maxHeaderCount = 128;
    // Largest body kept in memory.
    qsizetype maxBodyBytes = 8 * 1024 * 1024;
};

// A strict, incremental HTTP/1.1 response parser. Framing by Content-Length,
// chunked transfer coding (extensions ignored, trailers read and dropped) or,
// unless refused, the end of the connection; interim 1xx answers are skipped; 204, 304 and
// answers to HEAD have no body. Every violation throws TransportError
// (Protocol) and leaves the parser unusable.
class ResponseParser {
public:
    using Limits = ResponseLimits;

    // `framedOnly` refuses a body delimited by the end of the connection: a
    // reset or a TLS close without its closing alert cannot be told from
    // the end of such a body.
    explicit ResponseParser(Limits limits = {}, bool bodyless = false, bool framedOnly = false);

    // Consumes received bytes. Bytes after a complete answer are kept as leftover.
    void feed(QByteArrayView data);
    // The peer closed the connection: ends a close-delimited body, else throws.
    void finish();

    bool complete() const { return m_phase == Phase::Done; }
    // Whether any byte of the answer has arrived.
    bool started() const { return m_received > 0; }
    // After completion: whether the connection may carry the next request.
    bool reusable() const;
    qsizetype leftoverBytes() const { return complete() ? m_buffer.size() - m_pos : 0; }

    // The parsed answer; only once, after completion.
    HttpResponse takeResponse();

    // Hands the head and the body to `sink` instead of the response; set
    // before the first feed.
    void setBodySink(BodySink sink) { m_sink = std::move(sink); }

private:
    enum class Phase {
        StatusLine,
        Headers,
        FixedBody,
        ChunkSize,
        ChunkData,
        ChunkEnd,
        Trailers,
        UntilClose,
        Done
    };

    bool step();
    std::optional<QByteArrayView> nextLine(qsizetype budget, const char* what);
    void parseStatusLine(QByteArrayView line);
    void parseHeaderLine(QByteArrayView line, HeaderList* into, int& count);
    void startBody();
    void parseChunkSize(QByteArrayView line);
    void appendBody(qsizetype count);
    [[noreturn]] void fail(const char* what);

    Limits m_limits;
    bool m_bodyless;
    bool m_framedOnly;
    Phase m_phase = Phase::StatusLine;
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    qint64 m_received = 0;
    qsizetype m_headerBytes = 0;
    qsizetype m_trailerBytes = 0;
    int m_headerCount = 0;
    int m_trailerCount = 0;
    qint64 m_remaining = 0; // of the current fixed body or chunk
    int m_minorVersion = 0;
    bool m_close = false;
    bool m_failed = false;
    HttpResponse m_response;
    std::optional<BodySink> m_sink;
};

} // namespace zm
