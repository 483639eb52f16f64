/*
 * Checks an address and a new password locally, returning the message for the first broken rule.
 * An address passes from cheap text tests to Base58 decoding and then to the checksum, and each
 * stage relies on the earlier ones: decoding needs valid digits, and the hash needs exactly 25
 * bytes. The password rules run from length through content to the repetition.
 */
#include "features/auth/rules/credential_rules.h"

#include "core/security/hashing.h"

#include <QByteArray>

#include <algorithm>
#include <string_view>
#include <vector>

namespace zm::auth {
namespace {

constexpr std::string_view kBase58Alphabet = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
constexpr int kAddressLength = 34;
constexpr int kDecodedLength = 25;
constexpr unsigned char kMainnetVersion = 0x41;

int base58Digit(QChar c) {
    // Refused before the narrowing cast, which would otherwise drop the high byte and turn U+0141
    // into 0x41, the valid digit "A".
    if (c.unicode() > 0x7F) {
        return -1;
    }
    const auto at = kBase58Alphabet.find(static_cast<char>(c.unicode()));
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

// Big-endian bytes of the Base58 value, without leading zero bytes. The
// caller has checked every digit; 34 digits fit well within 32 bytes.
QByteArray base58Value(const QString& text) {
    std::vector<unsigned char> bytes; // big-endian
    for (QChar c : text) {
        unsigned carry = static_cast<unsigned>(base58Digit(c));
        // Multiplies the number so far by 58 and adds the new digit, from the lowest byte up. For
        // "z1" the bytes are {57}, then 57 * 58 + 0 = 3306 = 0x0CEA: 0xEA is stored and the carry
        // 0x0C becomes a new front byte.
        for (auto it = bytes.rbegin(); it != bytes.rend(); ++it) {
            carry += static_cast<unsigned>(*it) * 58U;
            *it = static_cast<unsigned char>(carry & 0xFFU);
            carry >>= 8;
        }
        while (carry != 0) {
            bytes.insert(bytes.begin(), static_cast<unsigned char>(carry & 0xFFU));
            carry >>= 8;
        }
    }
    const auto first = std::find_if(bytes.begin(), bytes.end(), [](unsigned char b) { return b != 0; });
    return QByteArray(reinterpret_cast<const char*>(bytes.data() + (first - bytes.begin())),
                      static_cast<qsizetype>(bytes.end() - first));
}

bool hasAsciiLetter(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        const auto u = c.unicode();
        return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
    });
}

bool hasAsciiDigit(const QString& text) {
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; });
}

} // namespace

std::optional<QString> addressProblem(const QString& address) {
    const QString text = address.trimmed();
    if (text.isEmpty()) {
        return QStringLiteral("请填写你的 USDT（TRC20）地址");
    }
    // Comes before the length test, which would also reject such a text but with a less specific
    // message.
    if (text.startsWith(QLatin1String("0x"))) {
        return QStringLiteral("这是以太坊格式的地址，请填写 T 开头的 TRC20 地址");
    }
    if (text.size() != kAddressLength || !text.startsWith(QLatin1Char('T'))) {
        return QStringLiteral("TRC20 地址以 T 开头，共 34 位");
    }
    if (!std::all_of(text.begin(), text.end(), [](QChar c) { return base58Digit(c) >= 0; })) {
        return QStringLiteral("地址里有不该出现的字符，请检查");
    }
    const QByteArray decoded = base58Value(text);
    // The leading "T" does not settle the first byte: 34-character texts starting with it decode
    // to first bytes from 0x40 to 0x43. The size test comes first so that front() and the slices
    // below have bytes to read.
    if (decoded.size() != kDecodedLength || static_cast<unsigned char>(decoded.front()) != kMainnetVersion) {
        return QStringLiteral("地址不正确，请检查");
    }
    // The 25 bytes are 21 of payload, version included, and 4 of checksum, which must equal the
    // start of the payload's double SHA-256.
    const QByteArray check = sha256(sha256(QByteArrayView(decoded).first(21)));
    if (QByteArrayView(decoded).last(4) != QByteArrayView(check).first(4)) {
        return QStringLiteral("地址校验不通过，可能抄错了一位");
    }
    return std::nullopt;
}

std::optional<QString> passwordProblem(const QString& password, const QString& repetition) {
    if (password.size() < 8) {
        return QStringLiteral("密码至少 8 位");
    }
    if (password.size() > 128) {
        return QStringLiteral("密码太长了");
    }
    // Only ASCII counts here: "密码密码密码12" has 8 code units and passes the length test, but fails
    // for want of a letter.
    if (!hasAsciiLetter(password) || !hasAsciiDigit(password)) {
        return QStringLiteral("密码需要同时包含字母和数字");
    }
    if (repetition != password) {
        return QStringLiteral("两次输入的密码不一样");
    }
    return std::nullopt;
}

} // namespace zm::auth
