/*
 * Turns received bytes into one response with a phase machine. feed appends to m_buffer and runs
 * step until a step needs more bytes or the answer is complete; m_pos marks how much of the buffer
 * is consumed. Lines come from nextLine, and body bytes go through appendBody to the response or
 * the sink. When the headers end, startBody picks the framing and with it the next phase.
 * Violations go through fail, which marks the parser before it throws, so later calls to feed,
 * finish or takeResponse throw too.
 */
#include "core/network/http/response_parser.h"

#include "core/network/http/transport_error.h"

#include <algorithm>
#include <limits>

namespace zm {
namespace {

constexpr qsizetype kMaxChunkLine = 4096;

// HTAB, SP, visible ASCII and obs-text: what a field value or reason may hold.
bool isFieldChar(unsigned char c) {
    return c == '\t' || c == ' ' || (c >= 0x21 && c != 0x7F);
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

QByteArrayView trimmed(QByteArrayView text) {
    while (!text.isEmpty() && isBlank(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    return text;
}

// Calls `each` with every trimmed element of a comma-separated field value.
template <typename F> void forEachElement(QByteArrayView value, F each) {
    // Empty elements are passed on too: "a,,b" gives "a", "" and "b", and an empty value gives one
    // empty element. The callbacks decide whether that is an error.
    while (true) {
        const auto comma = value.indexOf(',');
        each(trimmed(comma < 0 ? value : value.first(comma)));
        if (comma < 0)
            return;
        value = value.sliced(comma + 1);
    }
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

ResponseParser::ResponseParser(Limits limits, bool bodyless, bool framedOnly)
    : m_limits(limits)
    , m_bodyless(bodyless)
    , m_framedOnly(framedOnly) {}

void ResponseParser::fail(const char* what) {
    m_failed = true;
    throw TransportError(TransportError::Kind::Protocol, QString::fromLatin1(what));
}

void ResponseParser::feed(QByteArrayView data) {
    if (m_failed)
        fail("answer already rejected");
    m_received += data.size();
    m_buffer.append(data);
    while (m_phase != Phase::Done && step()) {
    }
    // Consumed bytes are dropped only after the loop, since the steps work on views into m_buffer
    // that a removal would invalidate. After Done the buffer stays, and leftoverBytes counts what
    // lies past m_pos.
    if (m_pos > 0 && m_phase != Phase::Done) {
        m_buffer.remove(0, m_pos);
        m_pos = 0;
    }
}

void ResponseParser::finish() {
    if (m_failed)
        fail("answer already rejected");
    // The close is a regular end only for a body in UntilClose. After Done it changes nothing, and
    // in the other phases the answer is cut short.
    if (m_phase == Phase::UntilClose) {
        m_phase = Phase::Done;
        return;
    }
    if (m_phase == Phase::Done)
        return;
    fail(m_received == 0 ? "connection closed before the answer"
                         : "connection closed in the middle of the answer");
}

// An HTTP/1.0 answer never qualifies, whatever its Connection header says. Leftover bytes rule
// reuse out because they would be read as the start of the next answer.
bool ResponseParser::reusable() const {
    return complete() && !m_failed && m_minorVersion >= 1 && !m_close && leftoverBytes() == 0;
}

HttpResponse ResponseParser::takeResponse() {
    if (!complete() || m_failed)
        fail("answer not complete");
    return std::exchange(m_response, {});
}

// The budget covers the line with its CRLF. Unfinished lines are measured as well, so a peer that
// never sends LF cannot make the buffer grow without end. The returned view points into m_buffer
// and is valid only until the buffer changes.
std::optional<QByteArrayView> ResponseParser::nextLine(qsizetype budget, const char* what) {
    const QByteArrayView rest = QByteArrayView(m_buffer).sliced(m_pos);
    const auto lf = rest.indexOf('\n');
    if (lf < 0) {
        if (rest.size() > budget)
            fail(what);
        return std::nullopt;
    }
    if (lf + 1 > budget)
        fail(what);
    // A bare LF is refused. Testing `lf == 0` first keeps the index from going below zero.
    if (lf == 0 || rest[lf - 1] != '\r')
        fail("line not ended by CRLF");
    const QByteArrayView line = rest.first(lf - 1);
    if (line.contains('\r'))
        fail("stray carriage return");
    m_pos += lf + 1;
    return line;
}

bool ResponseParser::step() {
    switch (m_phase) {
    case Phase::StatusLine:
    case Phase::Headers: {
        const auto line = nextLine(m_limits.maxHeaderBytes - m_headerBytes, "header section too large");
        if (!line)
            return false;
        // nextLine strips the CRLF; adding two keeps the count equal to the bytes consumed.
        m_headerBytes += line->size() + 2;
        if (m_phase == Phase::StatusLine) {
            parseStatusLine(*line);
            m_phase = Phase::Headers;
        } else if (line->isEmpty()) {
            startBody();
        } else {
            parseHeaderLine(*line, &m_response.headers, m_headerCount);
        }
        return true;
    }
    case Phase::FixedBody:
    case Phase::ChunkData: {
        const qsizetype available = m_buffer.size() - m_pos;
        if (available == 0)
            return false;
        // Takes no more than the body or chunk still needs: with 10 bytes available and 4
        // remaining, 4 are taken and 6 stay for the next phase. The minimum is taken in qint64
        // because m_remaining may not fit a narrower qsizetype.
        const auto take = static_cast<qsizetype>(std::min<qint64>(available, m_remaining));
        appendBody(take);
        m_remaining -= take;
        if (m_remaining == 0)
            m_phase = m_phase == Phase::FixedBody ? Phase::Done : Phase::ChunkEnd;
        return true;
    }
    case Phase::ChunkSize: {
        const auto line = nextLine(kMaxChunkLine, "chunk size line too long");
        if (!line)
            return false;
        parseChunkSize(*line);
        return true;
    }
    case Phase::ChunkEnd: {
        if (m_buffer.size() - m_pos < 2) {
            // One wrong byte is enough to refuse the chunk; a lone CR waits for its LF.
            if (m_buffer.size() > m_pos && m_buffer[m_pos] != '\r')
                fail("chunk not ended by CRLF");
            return false;
        }
        if (m_buffer[m_pos] != '\r' || m_buffer[m_pos + 1] != '\n')
            fail("chunk not ended by CRLF");
        m_pos += 2;
        m_phase = Phase::ChunkSize;
        return true;
    }
    case Phase::Trailers: {
        const auto line = nextLine(m_limits.maxHeaderBytes - m_trailerBytes, "trailer section too large");
        if (!line)
            return false;
        m_trailerBytes += line->size() + 2;
        if (line->isEmpty()) {
            m_phase = Phase::Done;
        } else {
            // Without a list to fill, the line is still checked and counted, then dropped.
            parseHeaderLine(*line, nullptr, m_trailerCount);
        }
        return true;
    }
    case Phase::UntilClose: {
        const qsizetype available = m_buffer.size() - m_pos;
        if (available == 0)
            return false;
        appendBody(available);
        return true;
    }
    case Phase::Done:
        return false;
    }
    return false;
}

// The shortest valid line has twelve characters, "HTTP/1.1 200": the minor version at index 7, a
// blank at 8 and the status at 9 to 11. A reason starts at 13 after another blank and may be
// empty.
void ResponseParser::parseStatusLine(QByteArrayView line) {
    // HTTP/1.x SP 3DIGIT [SP reason]
    if (line.size() < 12 || !line.startsWith("HTTP/1.") || line[8] != ' ')
        fail("malformed status line");
    const char minor = line[7];
    if (minor < '0' || minor > '9')
        fail("malformed status line");
    m_minorVersion = minor - '0';
    int status = 0;
    for (int i = 9; i < 12; ++i) {
        if (line[i] < '0' || line[i] > '9')
            fail("malformed status code");
        status = status * 10 + (line[i] - '0');
    }
    if (status < 100 || status > 599)
        fail("status code out of range");
    if (line.size() > 12) {
        if (line[12] != ' ')
            fail("malformed status line");
        for (const char c : line.sliced(13)) {
            if (!isFieldChar(static_cast<unsigned char>(c)))
                fail("invalid character in reason phrase");
        }
    }
    m_response.status = status;
}

// `line` must not be empty, as front() is read at once; step() handles the empty line itself. The
// colon test covers both a missing colon and an empty name, and a blank before the colon fails as
// a non-token character.
void ResponseParser::parseHeaderLine(QByteArrayView line, HeaderList* into, int& count) {
    if (isBlank(line.front()))
        fail("folded header line");
    const auto colon = line.indexOf(':');
    if (colon <= 0)
        fail("malformed header line");
    const QByteArrayView name = line.first(colon);
    for (const char c : name) {
        if (!isHttpTokenChar(c))
            fail("invalid header name");
    }
    const QByteArrayView value = trimmed(line.sliced(colon + 1));
    for (const char c : value) {
        if (!isFieldChar(static_cast<unsigned char>(c)))
            fail("invalid character in header value");
    }
    // Counted before comparing: with a limit of 128, the 129th line fails.
    if (++count > m_limits.maxHeaderCount)
        fail("too many header lines");
    if (into) {
        // One allocation for the handful of headers most answers carry.
        if (into->capacity() == 0)
            into->reserve(16);
        into->emplace_back(name.toByteArray(), value.toByteArray());
    }
}

// Runs at the empty line that ends a header section. All headers are read before a framing is
// chosen, so conflicting lengths are refused even in an answer that has no body.
void ResponseParser::startBody() {
    const int status = m_response.status;
    if (status >= 100 && status < 200) {
        if (status == 101)
            fail("unexpected protocol switch");
        // Interim answer: its headers are dropped; the header budget carries on.
        m_response.headers.clear();
        m_headerCount = 0;
        // Returning here also skips the sink, so its head callback sees only the final answer.
        m_phase = Phase::StatusLine;
        return;
    }

    bool chunked = false;
    bool transferCoding = false;
    std::optional<qint64> length;
    for (const auto& [name, value] : m_response.headers) {
        if (name.compare("transfer-encoding", Qt::CaseInsensitive) == 0) {
            forEachElement(value, [&](QByteArrayView coding) {
                // Only chunked is understood, and only once; the client asks for no other coding.
                if (transferCoding || coding.compare("chunked", Qt::CaseInsensitive) != 0)
                    fail("unsupported transfer coding");
                transferCoding = chunked = true;
            });
        } else if (name.compare("content-length", Qt::CaseInsensitive) == 0) {
            forEachElement(value, [&](QByteArrayView digits) {
                // Eighteen digits reach at most 10^18 - 1, which fits a qint64, so the sum below
                // cannot overflow. Repeated equal lengths pass: "5, 5" counts as 5, while "5, 6"
                // fails.
                if (digits.isEmpty() || digits.size() > 18)
                    fail("invalid content length");
                qint64 parsed = 0;
                for (const char c : digits) {
                    if (c < '0' || c > '9')
                        fail("invalid content length");
                    parsed = parsed * 10 + (c - '0');
                }
                if (length && *length != parsed)
                    fail("conflicting content lengths");
                length = parsed;
            });
        } else if (name.compare("connection", Qt::CaseInsensitive) == 0) {
            forEachElement(value, [&](QByteArrayView option) {
                if (option.compare("close", Qt::CaseInsensitive) == 0)
                    m_close = true;
            });
        }
    }
    // Two framings could place the end of the body at different bytes, so neither is preferred.
    if (chunked && length)
        fail("both content length and chunked coding");

    // Tested before the framing headers: an answer to HEAD may state the length of a body that
    // never follows, and the parser would wait for it.
    if (m_bodyless || status == 204 || status == 304) {
        m_phase = Phase::Done;
    } else if (chunked) {
        m_phase = Phase::ChunkSize;
    } else if (length) {
        // The limit is tested before reserve(), so an announced length cannot claim more memory
        // than maxBodyBytes.
        if (!m_sink && *length > m_limits.maxBodyBytes)
            fail("body too large");
        if (!m_sink)
            m_response.body.reserve(static_cast<qsizetype>(*length));
        m_remaining = *length;
        // A zero length must finish here, because FixedBody makes no progress until at least one
        // more byte arrives.
        m_phase = m_remaining == 0 ? Phase::Done : Phase::FixedBody;
    } else if (m_framedOnly) {
        fail("answer body without length or chunked coding");
    } else {
        m_phase = Phase::UntilClose;
        m_close = true;
    }
    // Called once the framing is settled, so an answer refused for its headers never reaches the
    // sink. An answer without a body still reports its head.
    if (m_sink && m_sink->head)
        m_sink->head(m_response);
}

// Reads hex digits up to the first other character: "1A;x=1" stops at the semicolon with 1 * 16 +
// 10 = 26.
void ResponseParser::parseChunkSize(QByteArrayView line) {
    qsizetype i = 0;
    qint64 size = 0;
    // A streamed body has no limit; the bound only keeps the size from overflowing.
    const qint64 room =
        m_sink ? std::numeric_limits<qint64>::max() / 16 : m_limits.maxBodyBytes - m_response.body.size();
    while (i < line.size() && hexValue(line[i]) >= 0) {
        size = size * 16 + hexValue(line[i]);
        // Tested after each digit. With a sink, `room` is 2^59 - 1, so the next digit gives at
        // most (2^59 - 1) * 16 + 15 = 2^63 - 1, which still fits.
        if (size > room)
            fail("body too large");
        ++i;
    }
    if (i == 0)
        fail("malformed chunk size");
    // The rest may only be extensions, which carry nothing the client needs.
    const QByteArrayView rest = trimmed(line.sliced(i));
    if (!rest.isEmpty() && rest.front() != ';')
        fail("malformed chunk size");
    for (const char c : rest) {
        if (!isFieldChar(static_cast<unsigned char>(c)))
            fail("invalid character in chunk extension");
    }
    // Size zero marks the last chunk. The answer is complete only after the empty line that ends
    // the trailers, even if there are none.
    if (size == 0) {
        m_phase = Phase::Trailers;
    } else {
        m_remaining = size;
        m_phase = Phase::ChunkData;
    }
}

// Needs `count` bytes available past m_pos. A sink's piece is a view into m_buffer and holds only
// during the call, so a sink that keeps the data must copy it.
void ResponseParser::appendBody(qsizetype count) {
    if (m_sink) {
        const QByteArrayView piece = QByteArrayView(m_buffer).sliced(m_pos, count);
        m_pos += count;
        if (m_sink->body)
            m_sink->body(piece);
        return;
    }
    // This is the only bound on a body that ends with the connection; fixed and chunked sizes were
    // already tested when they were announced.
    if (m_response.body.size() + count > m_limits.maxBodyBytes)
        fail("body too large");
    m_response.body.append(QByteArrayView(m_buffer).sliced(m_pos, count));
    m_pos += count;
}

} // namespace zm
