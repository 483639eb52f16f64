/*
 * Checks that a parser with a body sink reports the head first, passes the body on in pieces and
 * leaves the returned response without one. Input goes in byte by byte, so it is split at each
 * possible place, while Seen records the order of the callbacks. The limit of the body size must
 * not apply to streamed bytes, but a body cut short must still throw.
 */
#include "core/network/http/response_parser.h"
#include "core/network/http/transport_error.h"

#include <gtest/gtest.h>

using namespace zm;

namespace {

// What a sink saw, in order: "head <status>" and then the body pieces joined.
struct Seen {
    QStringList events;
    QByteArray body;
    int pieces = 0;

    // The callbacks capture this, so the Seen must stay in place and outlive the parser that holds
    // the sink.
    BodySink sink() {
        return BodySink{[this](const HttpResponse& head) {
                            events << QStringLiteral("head %1").arg(head.status);
                            EXPECT_TRUE(head.body.isEmpty());
                        },
                        [this](QByteArrayView piece) {
                            // A run of pieces gives one entry: ten pieces in a row still read as a
                            // single "body".
                            if (events.isEmpty() || events.back() != QLatin1String("body"))
                                events << QStringLiteral("body");
                            body += piece;
                            ++pieces;
                        }};
    }
};

// Feeds `input` one byte at a time into a parser that streams to `seen`.
HttpResponse streamBytewise(const QByteArray& input, Seen& seen, ResponseLimits limits = {}) {
    ResponseParser parser(limits);
    parser.setBodySink(seen.sink());
    for (qsizetype i = 0; i < input.size(); ++i)
        parser.feed(QByteArrayView(input).sliced(i, 1));
    // Only an unfinished response needs the end of input. It completes a body without a length and
    // makes one that was cut short throw.
    if (!parser.complete())
        parser.finish();
    return parser.takeResponse();
}

TEST(BodySinkTest, HeadComesFirstAndEveryFramingStreamsPastTheBodyLimit) {
    ResponseLimits small;
    // The shortest body below has 5 bytes, so a limit applied to the stream would fail each case.
    small.maxBodyBytes = 4;
    struct Framing {
        const char* name;
        QByteArray input;
        QByteArray body;
    };
    const std::vector<Framing> cases = {
        {"length", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n0123456789", "0123456789"},
        {"chunked",
         "HTTP/1.1 206 Partial\r\nTransfer-Encoding: chunked\r\n\r\n6\r\nabcdef\r\n3\r\nghi\r\n0\r\n\r\n",
         "abcdefghi"},
        {"until close", "HTTP/1.0 200 OK\r\n\r\nstreamed to the end", "streamed to the end"},
        {"after interim", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello",
         "hello"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Seen seen;
        const HttpResponse response = streamBytewise(c.input, seen, small);
        // In the interim case this also shows that the 100 is not reported: the list is "head
        // 200", "body".
        EXPECT_EQ(seen.events, QStringList({QStringLiteral("head %1").arg(response.status), "body"}));
        EXPECT_EQ(seen.body, c.body);
        // More than one piece means the body was passed on as it came, not collected first.
        EXPECT_GT(seen.pieces, 1);
        EXPECT_TRUE(response.body.isEmpty());
    }
    // Framing errors are still errors.
    Seen seen;
    // Five of nine announced bytes arrive, so finish() throws.
    EXPECT_THROW(streamBytewise("HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nshort", seen), TransportError);
}

TEST(BodySinkTest, AnAnswerWithoutBodyStillGivesItsHead) {
    Seen seen;
    const HttpResponse response = streamBytewise("HTTP/1.1 204 No Content\r\nX-A: 1\r\n\r\n", seen);
    // The body callback is not called at all, not even with an empty piece.
    EXPECT_EQ(seen.events, QStringList({"head 204"}));
    EXPECT_EQ(response.header("x-a"), QByteArray("1"));
}

} // namespace
