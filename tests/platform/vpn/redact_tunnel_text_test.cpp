/*
 * Pins down redactTunnelText with fixed inputs: what it replaces by [redacted], with or without a
 * label in front, and how it shortens long text to its last lines and characters.
 */
#include "platform/vpn/contract/redact_tunnel_text.h"

#include <QStringList>

#include <gtest/gtest.h>

using zm::vpn::redactTunnelText;

namespace {

const QString kKey = QStringLiteral("yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk=");

QString lines(int count, const QString& end) {
    QStringList out;
    for (int i = 1; i <= count; ++i)
        out << QStringLiteral("line %1").arg(i);
    return out.join(end);
}

} // namespace

TEST(RedactTunnelText, HidesKeysAndPrivateKeyValues) {
    const struct {
        QString in;
        QString out;
    } cases[] = {
        {QStringLiteral("PrivateKey = ") + kKey, QStringLiteral("PrivateKey = [redacted]")},
        {QStringLiteral("peer ") + kKey + QStringLiteral(" ok"), QStringLiteral("peer [redacted] ok")},
        {QStringLiteral("private key: hunter2 rest"), QStringLiteral("private key: [redacted] rest")},
        {QStringLiteral("PRIVATEKEY=abc"), QStringLiteral("PRIVATEKEY=[redacted]")},
        // The underscore is not white space: not a label.
        {QStringLiteral("private_key: hunter2"), QStringLiteral("private_key: hunter2")},
        {QString(), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(redactTunnelText(c.in), c.out) << c.in.toStdString();
}

TEST(RedactTunnelText, KeepsTheLastFortyLinesAndLastCharacters) {
    const QString forty = lines(40, QStringLiteral("\r\n"));
    EXPECT_EQ(redactTunnelText(forty), forty); // carriage returns kept

    // With 41 lines the first one goes and the rest is joined by a plain line feed, whereas 40
    // lines came back unchanged.
    const QString fortyOne = lines(41, QStringLiteral("\r\n"));
    QStringList expected = fortyOne.split(QStringLiteral("\r\n"));
    expected.removeFirst();
    EXPECT_EQ(redactTunnelText(fortyOne), expected.join(QLatin1Char('\n')));

    // 5000 characters on a single line, cut to the last 3500; the a's fill exactly the part that
    // must go.
    QString longLine(1500, QLatin1Char('a'));
    longLine += QString(3500, QLatin1Char('b'));
    EXPECT_EQ(redactTunnelText(longLine), QString(3500, QLatin1Char('b')));
}
