/*
 * Pins down the small text helpers that turn service data into values and values into request
 * text: date-times, short local times, decimal text, path segments and UUIDs. The tests share no
 * state, so they can run in any order. Where a test walks a table or a list, the input itself is
 * printed on failure, because the line number would be the same for each row.
 */
#include "core/security/uuid.h"
#include "features/common/data/decimal_text.h"
#include "features/common/data/identifiers.h"
#include "features/common/data/service_time.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <stdexcept>

using namespace zm::data;

TEST(ServiceDateTime, ZonedTextsAreInstantsAndBareTextsLocalTime) {
    const struct {
        const char* text;
        const char* utc; // nullptr: rejected
    } zoned[] = {
        {"2024-05-01T08:00:00Z", "2024-05-01T08:00:00.000Z"},
        {"2024-05-01T08:00:00.25Z", "2024-05-01T08:00:00.250Z"},
        {"2024-05-01T08:00:00.123456789Z", "2024-05-01T08:00:00.123Z"},
        {"2024-05-01T10:30:00+02:30", "2024-05-01T08:00:00.000Z"},
        {"2024-05-01T03:00:00-0500", "2024-05-01T08:00:00.000Z"},
        {"2024-05-01T09:00+01", "2024-05-01T08:00:00.000Z"},
        {"2024-05-01 08:00:00z", nullptr},
        {"2024-02-30T00:00:00Z", nullptr},
        {"2024-05-01T24:00:00Z", nullptr},
        {"2024-05-01T08:60:00Z", nullptr},
        {"2024-05-01T08:00:00+24:00", nullptr},
        {"2024-05-01Z", nullptr},
        {"2024-5-1T08:00:00Z", nullptr},
        {"2024-05-01T08:00:00Z\n", nullptr},
        {" 2024-05-01T08:00:00Z", nullptr},
        {"２０２４-05-01T08:00:00Z", nullptr}, // full-width digits
        {"", nullptr},
        {"yesterday", nullptr},
    };
    for (const auto& c : zoned) {
        const auto parsed = parseServiceDateTime(QString::fromUtf8(c.text));
        // A rejected row has a null utc and must stop here, before that pointer is used as text.
        if (!c.utc) {
            EXPECT_FALSE(parsed) << c.text;
            continue;
        }
        ASSERT_TRUE(parsed) << c.text;
        // Compared in UTC, so the result does not depend on the zone of the machine: 10:30 at
        // +02:30 is 08:00. Fractions end at milliseconds, and further digits are cut, .123456789
        // giving .123.
        EXPECT_EQ(parsed->toUTC().toString(Qt::ISODateWithMs), QString::fromLatin1(c.utc)) << c.text;
    }

    // Without a zone the text is wall-clock time on this machine, and the seconds may be left out.
    const auto local = parseServiceDateTime("2024-03-05 07:09");
    ASSERT_TRUE(local);
    EXPECT_EQ(local->timeSpec(), Qt::LocalTime);
    EXPECT_EQ(local->date(), QDate(2024, 3, 5));
    EXPECT_EQ(local->time(), QTime(7, 9));
    EXPECT_FALSE(parseServiceDateTime("2024-03-05")); // a day is no date-time
}

TEST(ShortLocalTime, InTheZoneWithoutLeadingZerosOnTheDate) {
    const QTimeZone shanghai("Asia/Shanghai");
    EXPECT_EQ(formatShortLocal(QDateTime(QDate(2025, 3, 7), QTime(1, 5), Qt::UTC), shanghai),
              QStringLiteral("3月7日 09:05"));
    // Shanghai is eight hours ahead of UTC, so 23:59 becomes 07:59 on the next day and the date
    // rolls over into January.
    EXPECT_EQ(formatShortLocal(QDateTime(QDate(2025, 12, 31), QTime(23, 59), Qt::UTC), shanghai),
              QStringLiteral("1月1日 07:59"));
    EXPECT_EQ(formatShortLocal(QDateTime(QDate(2026, 3, 4), QTime(23, 5), QTimeZone::utc()), shanghai),
              QStringLiteral("3月5日 07:05"));
}

TEST(DecimalText, OnlyPlainDigitsWithAnOptionalFraction) {
    const struct {
        const char* text;
        bool plain;
    } cases[] = {
        {"0", true},    {"12.500", true}, {"-1.5", false}, {"1.", false}, {".5", false},
        {"1e3", false}, {"+1", false},    {"1,5", false},  {"", false},   {"-", false},
        {" 1", false},  {"1\n", false},   {"١٢", false}, // Arabic-Indic digits
    };
    for (const auto& c : cases)
        EXPECT_EQ(isDecimalText(QString::fromUtf8(c.text)), c.plain) << c.text;
    // No length of its own: a long balance is still a number.
    EXPECT_TRUE(isDecimalText(QString(40, '9') + "." + QString(40, '9')));
}

TEST(PathSegment, EscapesEverythingThatCouldLeaveTheSegment) {
    EXPECT_EQ(pathSegment("ZM2024050100012", "order number"), "ZM2024050100012");
    EXPECT_EQ(pathSegment("a/../b", "id"), "a%2F..%2Fb");
    EXPECT_EQ(pathSegment("x?y#z%", "id"), "x%3Fy%23z%25");
    // Non-ASCII text is escaped byte by byte from its UTF-8 form, and a blank becomes %20, not a
    // plus sign.
    EXPECT_EQ(pathSegment("设备 1", "id"), "%E8%AE%BE%E5%A4%87%201");
    // Escaping cannot help here: dots stay as they are, and an empty or dot segment would change
    // the path, so these throw.
    for (const char* bad : {"", ".", ".."})
        EXPECT_THROW(pathSegment(bad, "order number"), std::invalid_argument) << bad;
}

TEST(Identifiers, RandomUuidsAreCanonicalVersion4) {
    const QString a = zm::newUuidV4();
    EXPECT_TRUE(isCanonicalUuid(a));
    // Index 14 is the first digit of the third group (8 + 1 + 4 + 1), where a UUID holds its
    // version.
    EXPECT_EQ(a.at(14), QLatin1Char('4'));
    EXPECT_NE(a, zm::newUuidV4());
    // Upper case and version 1 pass as well: the check is about the shape, not the version.
    EXPECT_TRUE(isCanonicalUuid("6BA7B811-9DAD-11D1-80B4-00C04FD430C8"));
    for (const char* bad : {"6ba7b8119dad11d180b400c04fd430c8", "{6ba7b811-9dad-11d1-80b4-00c04fd430c8}",
                            "6ba7b811-9dad-11d1-80b4-00c04fd430c", "6ba7b811-9dad-11d1-80b4-00c04fd430cg",
                            "6ba7b811-9dad-11d1-80b4-00c04fd430c8\n"})
        EXPECT_FALSE(isCanonicalUuid(bad)) << bad;
}
