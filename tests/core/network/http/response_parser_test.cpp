/*
 * Feeds raw HTTP answers to ResponseParser and compares what comes out with what is expected. The
 * parse helper takes one parser from its first byte to takeResponse and flattens the result into
 * an Outcome, where a thrown TransportError shows as ok staying false. The table-driven test
 * repeats this for several piece sizes, since a network read may cut an answer at any byte. Tests
 * that must see which call throws drive a parser directly.
 */
#include "core/network/http/response_parser.h"
#include "core/network/http/transport_error.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace zm;

namespace {

// Set to true only after takeResponse has returned, ok stays false when any earlier step throws.
// The other fields carry meaning only when ok is true.
struct Outcome {
    bool ok = false;
    int status = 0;
    QByteArray body;
    HeaderList headers;
    bool reusable = false;
};

// Feeds the input in pieces of `step` bytes (0: all at once), then reports
// the end of the connection when the answer is not complete by then.
Outcome parse(const QByteArray& input, qsizetype step = 0, ResponseLimits limits = {},
              bool bodyless = false) {
    ResponseParser parser(limits, bodyless);
    Outcome out;
    try {
        if (step == 0) {
            parser.feed(input);
        } else {
            // The last piece is cut to what is left: 16 bytes in steps of 7 arrive as 7, 7 and 2.
            // With empty input the loop never runs, so finish alone has to reject the answer.
            for (qsizetype i = 0; i < input.size(); i += step)
                parser.feed(QByteArrayView(input).sliced(i, std::min(step, input.size() - i)));
        }
        // The end of the connection completes a body that has no declared length, but is an error
        // in the middle of a counted or chunked one.
        if (!parser.complete())
            parser.finish();
        out.reusable = parser.reusable();
        const auto response = parser.takeResponse();
        out.ok = true;
        out.status = response.status;
        out.body = response.body;
        out.headers = response.headers;
    } catch (const TransportError& error) {
        // Bad input must be reported as a Protocol error; another kind fails the test even where a
        // rejection was expected. Exceptions of other types are not caught here.
        EXPECT_EQ(error.kind(), TransportError::Kind::Protocol);
    }
    return out;
}

// Rows for rejected input stop at ok, because the remaining fields are compared only for accepted
// answers.
struct Case {
    const char* name;
    QByteArray input;
    bool ok;
    int status = 0;
    QByteArray body = {};
    bool reusable = false;
};

class ResponseParserCases : public ::testing::TestWithParam<Case> {};

TEST_P(ResponseParserCases, SameOutcomeWhateverThePieces) {
    const Case& c = GetParam();
    // Step 1 splits every CRLF pair, chunk size and header name; 2 and 7 move the cuts to other
    // places. Pieces are still fed after the answer is complete, so the row with trailing bytes
    // also needs feed to accept surplus input and merely give up reuse.
    for (qsizetype step : {0, 1, 2, 7}) {
        SCOPED_TRACE(step);
        const Outcome out = parse(c.input, step);
        ASSERT_EQ(out.ok, c.ok);
        if (!c.ok)
            continue;
        EXPECT_EQ(out.status, c.status);
        EXPECT_EQ(out.body, c.body);
        EXPECT_EQ(out.reusable, c.reusable);
    }
}

// Accepted rows come first, rejected ones after the blank line. In the first chunked row the sizes
// 4 and 5 give "wiki" and "pedia", while the extensions and trailers leave no trace in the body; a
// size of A means ten bytes. Repeated lengths pass when they agree (3, 3 and 3) and fail when they
// differ (3 and 4). A 304 is complete at its blank line although it declares 10 bytes.
const Case kCases[] = {
    {"content_length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", true, 200, "hello", true},
    {"no_reason", "HTTP/1.1 204\r\n\r\n", true, 204, "", true},
    {"empty_reason", "HTTP/1.1 200 \r\nContent-Length: 0\r\n\r\n", true, 200, "", true},
    {"chunked_with_extensions_and_trailers",
     "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
     "4;name=value\r\nwiki\r\n5 ; x\r\npedia\r\n0\r\nExpires: never\r\nX-Sum: 1\r\n\r\n",
     true, 200, "wikipedia", true},
    {"chunked_upper_hex", "HTTP/1.1 200 OK\r\ntransfer-encoding: CHUNKED\r\n\r\nA\r\n0123456789\r\n0\r\n\r\n",
     true, 200, "0123456789", true},
    {"close_delimited", "HTTP/1.1 200 OK\r\n\r\nuntil the end", true, 200, "until the end", false},
    {"connection_close", "HTTP/1.1 200 OK\r\nConnection: keep-alive, close\r\nContent-Length: 2\r\n\r\nok",
     true, 200, "ok", false},
    {"http10_not_reused", "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok", true, 200, "ok", false},
    {"interim_answers_skipped",
     "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\nHTTP/1.1 201 "
     "Created\r\nContent-Length: "
     "1\r\n\r\nx",
     true, 201, "x", true},
    {"no_body_for_204_and_304", "HTTP/1.1 304 Not Modified\r\nContent-Length: 10\r\nETag: \"a\"\r\n\r\n",
     true, 304, "", true},
    {"identical_repeated_lengths", "HTTP/1.1 200 OK\r\nContent-Length: 3, 3\r\nContent-Length: 3\r\n\r\nabc",
     true, 200, "abc", true},
    {"obs_text_in_value", "HTTP/1.1 200 OK\r\nX-Name: caf\xc3\xa9\r\nContent-Length: 0\r\n\r\n", true, 200,
     "", true},
    {"trailing_bytes_block_reuse", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nokEXTRA", true, 200, "ok",
     false},

    {"bare_lf", "HTTP/1.1 200 OK\nContent-Length: 0\n\n", false},
    {"bare_cr_in_value", "HTTP/1.1 200 OK\r\nX: a\rb\r\nContent-Length: 0\r\n\r\n", false},
    {"http2_version", "HTTP/2 200 OK\r\n\r\n", false},
    {"three_digit_status_only", "HTTP/1.1 20 OK\r\n\r\n", false},
    {"status_out_of_range", "HTTP/1.1 600 Odd\r\nContent-Length: 0\r\n\r\n", false},
    {"folded_header", "HTTP/1.1 200 OK\r\nX: a\r\n b\r\nContent-Length: 0\r\n\r\n", false},
    {"space_before_colon", "HTTP/1.1 200 OK\r\nContent-Length : 0\r\n\r\n", false},
    {"nul_in_value", QByteArray("HTTP/1.1 200 OK\r\nX: a\0b\r\nContent-Length: 0\r\n\r\n", 45), false},
    {"conflicting_lengths", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\nabcd", false},
    {"signed_length", "HTTP/1.1 200 OK\r\nContent-Length: +3\r\n\r\nabc", false},
    {"length_and_chunked",
     "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n",
     false},
    {"gzip_coding", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n", false},
    {"chunk_without_crlf", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabcX\r\n0\r\n\r\n",
     false},
    {"chunk_size_not_hex", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", false},
    {"truncated_body", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nshort", false},
    {"truncated_chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab", false},
    {"closed_before_answer", "", false},
    {"protocol_switch", "HTTP/1.1 101 Switching Protocols\r\nUpgrade: x\r\n\r\n", false},
};

// The row's name becomes the suffix of the test name, so it must be unique and made of letters,
// digits and underscores; gtest refuses spaces and dashes.
INSTANTIATE_TEST_SUITE_P(Http, ResponseParserCases, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(ResponseParser, KeepsHeadersInOrderAndFindsThemCaseInsensitively) {
    const auto out =
        parse("HTTP/1.1 200 OK\r\nETag:  \"v1\" \r\nSet-X: a\r\nset-x: b\r\nContent-Length: 0\r\n\r\n");
    ASSERT_TRUE(out.ok);
    // Both spellings of Set-X count as entries of their own, which makes four with ETag and
    // Content-Length. The assertion also guards the index on the next line.
    ASSERT_EQ(out.headers.size(), 4u);
    // The name keeps its spelling, and the blanks around the value are gone while its quotes stay.
    EXPECT_EQ(out.headers[0], (std::pair<QByteArray, QByteArray>("ETag", "\"v1\"")));
    EXPECT_EQ(findHeader(out.headers, "etag"), QByteArray("\"v1\""));
    // With a repeated name the first entry wins: "a", not "b".
    EXPECT_EQ(findHeader(out.headers, "SET-X"), QByteArray("a"));
    EXPECT_FALSE(findHeader(out.headers, "missing"));
}

TEST(ResponseParser, AnswerToHeadHasNoBodyDespiteItsLength) {
    // Nothing in the bytes tells an answer to HEAD from a truncated one, so the caller has to pass
    // bodyless. Without it the parser would wait for 100 bytes and finish would throw.
    const auto out = parse("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n", 0, {}, /*bodyless=*/true);
    ASSERT_TRUE(out.ok);
    EXPECT_TRUE(out.body.isEmpty());
    EXPECT_TRUE(out.reusable);
}

TEST(ResponseParser, FramedOnlyRefusesABodyThatEndsWithTheConnection) {
    // finish is never called here, so a refusal has to come from feed itself and cannot depend on
    // the connection closing.
    const auto framed = [](QByteArrayView bytes) {
        ResponseParser parser({}, false, /*framedOnly=*/true);
        parser.feed(bytes);
        return parser.complete();
    };
    EXPECT_THROW(framed("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n{}"), TransportError);
    // Refused even though no body byte follows: without a length, only the close could show that
    // the body is empty.
    EXPECT_THROW(framed("HTTP/1.1 502 Bad Gateway\r\n\r\n"), TransportError);
    // Answers that carry their length or need none are unaffected.
    EXPECT_TRUE(framed("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}"));
    EXPECT_TRUE(framed("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n"));
    EXPECT_TRUE(framed("HTTP/1.1 204 No Content\r\n\r\n"));
    EXPECT_TRUE(framed("HTTP/1.1 304 Not Modified\r\n\r\n"));
}

TEST(ResponseParser, EnforcesItsLimits) {
    ResponseLimits limits;
    // The other answers here stay within 64 header bytes, so each fails for its own reason. The
    // one with three headers takes 50 bytes and breaks only the count of 2; the X-Long one takes
    // 89 and breaks only the byte budget.
    limits.maxHeaderBytes = 64;
    limits.maxHeaderCount = 2;
    limits.maxBodyBytes = 8;

    EXPECT_TRUE(parse("HTTP/1.1 200 OK\r\nContent-Length: 8\r\n\r\n12345678", 0, limits).ok);
    // Declared length above the limit fails before any body byte is read.
    EXPECT_FALSE(parse("HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\n", 0, limits).ok);
    // Each chunk fits the limit of 8, but their sum, 5 + 4 = 9, does not: the limit applies to the
    // decoded body as a whole.
    EXPECT_FALSE(
        parse("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\n12345\r\n4\r\n1234\r\n0\r\n\r\n", 1,
              limits)
            .ok);
    // No length is declared, so the excess can only be found by counting the bytes as they arrive.
    EXPECT_FALSE(parse("HTTP/1.1 200 OK\r\n\r\n123456789", 3, limits).ok);
    EXPECT_FALSE(parse("HTTP/1.1 200 OK\r\nA: 1\r\nB: 2\r\nContent-Length: 0\r\n\r\n", 0, limits).ok);
    EXPECT_FALSE(parse("HTTP/1.1 200 OK\r\nX-Long: " + QByteArray(60, 'x') + "\r\n\r\n", 0, limits).ok);
    // A header line that never ends is refused once it passes the budget,
    // without waiting for its end.
    ResponseParser endless(limits);
    endless.feed("HTTP/1.1 200 OK\r\nX: ");
    EXPECT_THROW(endless.feed(QByteArray(100, 'x')), TransportError);
}

TEST(ResponseParser, InterimAnswersShareTheHeaderBudget) {
    ResponseLimits limits;
    limits.maxHeaderBytes = 200;
    QByteArray endless;
    // One interim answer takes 25 bytes, far below the limit of 200, but twenty take 500. A budget
    // that started afresh with each answer would let a server send them without end.
    for (int i = 0; i < 20; ++i)
        endless += "HTTP/1.1 100 Continue\r\n\r\n";
    EXPECT_FALSE(parse(endless + "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", 0, limits).ok);
}

TEST(ResponseParser, RefusesFurtherInputOnceRejected) {
    ResponseParser parser;
    // The version is refused as soon as the status line ends, without waiting for the headers.
    EXPECT_THROW(parser.feed("HTTP/9.9 200 OK\r\n"), TransportError);
    // This answer is valid by itself; it is refused because the position in the stream is unknown
    // after an error.
    EXPECT_THROW(parser.feed("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"), TransportError);
    EXPECT_THROW(parser.finish(), TransportError);
}

} // namespace
