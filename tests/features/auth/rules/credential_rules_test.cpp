/*
 * Checks the pure rules behind the sign-in forms: address and password validation, the text for a
 * failure, and the title of a device. The functions take plain values and need no fixture, so most
 * tests are tables of input and expected output. Row choice matters, because several inputs break
 * more than one rule and the expected text shows which rule is applied first. Changing the order
 * of checks in a rule can therefore fail a row even when the same inputs are still refused.
 */
#include "core/async/clock.h"
#include "core/errors/errors.h"
#include "core/network/http/transport_error.h"
#include "features/auth/rules/auth_failure_copy.h"
#include "features/auth/rules/credential_rules.h"
#include "features/auth/rules/device_title.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <system_error>

namespace zm::auth {
namespace {

// A message of nullopt means the input is accepted.
struct Case {
    QString input;
    std::optional<QString> message;
};

TEST(AddressProblem, RulesInOrder) {
    const QString valid = QStringLiteral("TR7NHqjeKQxGTCi8q8ZY4pL8otSzgjLj6t");
    const QString lengthOrPrefix = QStringLiteral("TRC20 地址以 T 开头，共 34 位");
    const Case cases[] = {
        {valid, std::nullopt},
        {QStringLiteral("  TA4Y62o6YC2Zsck9rZVGTvqW1AQ7X9zTnj \n"), std::nullopt},
        {QStringLiteral(""), QStringLiteral("请填写你的 USDT（TRC20）地址")},
        {QStringLiteral("   "), QStringLiteral("请填写你的 USDT（TRC20）地址")},
        {QStringLiteral("0x"), QStringLiteral("这是以太坊格式的地址，请填写 T 开头的 TRC20 地址")},
        {QStringLiteral("0x52908400098527886E0F7030069857D2E4169EE7"),
         QStringLiteral("这是以太坊格式的地址，请填写 T 开头的 TRC20 地址")},
        {valid.left(33), lengthOrPrefix},
        {valid + QLatin1Char('1'), lengthOrPrefix},
        {QStringLiteral("tR7NHqjeKQxGTCi8q8ZY4pL8otSzgjLj6t"), lengthOrPrefix},
        {QStringLiteral("TR7NHqjeKQxGTCi8q8ZY4pL8otSzgjLj60"),
         QStringLiteral("地址里有不该出现的字符，请检查")},
        {QStringLiteral("TR7NHqjeKQxGTCi8q8ZY4pL8otSzgjLjOt"),
         QStringLiteral("地址里有不该出现的字符，请检查")},
        {QStringLiteral("TR7NHqjeKQxGTCi8q8ZY4pL8otSzgjLjIt"),
         QStringLiteral("地址里有不该出现的字符，请检查")},
        {QStringLiteral("TR7NHqjeKQxGTCi8q8ZY4pL8otSzgjLjlt"),
         QStringLiteral("地址里有不该出现的字符，请检查")},
        // Full-width letters are not Base58 even though they look alike.
        {QStringLiteral("TR7NHqjeKQxGTCi8q8ZY4pL8otSzgjLjＡt"),
         QStringLiteral("地址里有不该出现的字符，请检查")},
        // Valid Base58Check, but version byte 0x42.
        {QStringLiteral("TZQ9596PFNVSh3tEsypax47Hdff4DKLkmj"), QStringLiteral("地址不正确，请检查")},
        // Too large a value for 25 bytes.
        {QStringLiteral("Tzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz"), QStringLiteral("地址不正确，请检查")},
        {QStringLiteral("TR7NHqjeKQxGTCi8q8ZY4pL8otSzgjLj6u"),
         QStringLiteral("地址校验不通过，可能抄错了一位")},
        {QStringLiteral("TR7NHqjeKQxGTCi8q8ZY4pL8otSzgjLk6t"),
         QStringLiteral("地址校验不通过，可能抄错了一位")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(addressProblem(c.input), c.message) << c.input.toStdString();
    }
}

TEST(AddressProblem, EveryOneCharacterChangeOfAValidAddressIsRefused) {
    const QString valid = QStringLiteral("TR7NHqjeKQxGTCi8q8ZY4pL8otSzgjLj6t");
    // Starts at 1 to keep the leading T, so 33 of the 34 positions are tried and the prefix rule
    // cannot be what refuses the address.
    for (int i = 1; i < valid.size(); ++i) {
        QString changed = valid;
        // Both replacements are Base58 digits, so length and alphabet stay valid and the refusal
        // has to come from decoding or the checksum. A position already holding 2 becomes 3,
        // otherwise nothing would change.
        changed[i] = valid[i] == QLatin1Char('2') ? QLatin1Char('3') : QLatin1Char('2');
        EXPECT_TRUE(addressProblem(changed).has_value()) << changed.toStdString();
    }
}

TEST(PasswordProblem, RulesInOrder) {
    // The bounds are tried on both sides: 7 characters fail and 8 pass, 2 + 126 = 128 pass and 2 +
    // 127 = 129 fail. The overlong password comes with a different repetition and still gets the
    // length text, so the password's own rules run before the comparison. In the umlaut row the
    // digit is ASCII but no letter is, which is enough to refuse it.
    const struct {
        QString password;
        QString repetition;
        std::optional<QString> message;
    } cases[] = {
        {QStringLiteral("abc1234"), QStringLiteral("abc1234"), QStringLiteral("密码至少 8 位")},
        {QStringLiteral("abcd1234"), QStringLiteral("abcd1234"), std::nullopt},
        {QStringLiteral("a1") + QString(126, QLatin1Char('x')),
         QStringLiteral("a1") + QString(126, QLatin1Char('x')), std::nullopt},
        {QStringLiteral("a1") + QString(127, QLatin1Char('x')), QString(), QStringLiteral("密码太长了")},
        {QStringLiteral("abcdefgh"), QStringLiteral("abcdefgh"),
         QStringLiteral("密码需要同时包含字母和数字")},
        {QStringLiteral("12345678"), QStringLiteral("12345678"),
         QStringLiteral("密码需要同时包含字母和数字")},
        // Letters and digits outside ASCII do not count.
        {QStringLiteral("密码密码密码１２"), QStringLiteral("密码密码密码１２"),
         QStringLiteral("密码需要同时包含字母和数字")},
        {QStringLiteral("ÄÖÜßäöü1"), QStringLiteral("ÄÖÜßäöü1"),
         QStringLiteral("密码需要同时包含字母和数字")},
        {QStringLiteral("abcd1234"), QStringLiteral("abcd1235"), QStringLiteral("两次输入的密码不一样")},
        // Nothing is trimmed: blanks count and must repeat exactly.
        {QStringLiteral(" abc123 "), QStringLiteral(" abc123 "), std::nullopt},
        {QStringLiteral(" abc123 "), QStringLiteral("abc123"), QStringLiteral("两次输入的密码不一样")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(passwordProblem(c.password, c.repetition), c.message) << c.password.toStdString();
    }
    // Length counts UTF-16 code units: four emoji are eight units.
    EXPECT_EQ(passwordProblem(QStringLiteral("a1😀😀😀"), QStringLiteral("a1😀😀😀")), std::nullopt);
}

TEST(AuthFailureCopy, ByErrorKind) {
    const QString configuration = QStringLiteral("客户端配置有误，暂时无法连接服务器。详情已写入本机日志。");
    const QString network = QStringLiteral("网络不可用，请稍后再试");
    const QString other = QStringLiteral("出现问题，详情已写入本机日志。");
    // Types derived from std::logic_error, such as invalid_argument, give the configuration text.
    // std::system_error derives from std::runtime_error yet needs the network text, so it must be
    // recognised before a general runtime_error. The int 42 stands for a thrown value that is no
    // std::exception, and a null pointer must be handled apart because rethrowing it is undefined.
    const struct {
        std::exception_ptr error;
        QString text;
    } cases[] = {
        {std::make_exception_ptr(StateError(QStringLiteral("x"))), configuration},
        {std::make_exception_ptr(std::invalid_argument("x")), configuration},
        {std::make_exception_ptr(std::out_of_range("x")), configuration},
        {std::make_exception_ptr(std::logic_error("x")), configuration},
        {std::make_exception_ptr(TransportError(TransportError::Kind::Tls, QStringLiteral("x"))), network},
        {std::make_exception_ptr(TransportError(TransportError::Kind::ReceiveTimeout, QStringLiteral("x"))),
         network},
        {std::make_exception_ptr(std::system_error(std::make_error_code(std::errc::connection_reset))),
         network},
        {std::make_exception_ptr(DeadlineExceeded()), network},
        {std::make_exception_ptr(FormatError(QStringLiteral("x"))), other},
        {std::make_exception_ptr(std::runtime_error("x")), other},
        {std::make_exception_ptr(42), other},
        {nullptr, other},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(authFailureCopy(c.error), c.text);
    }
}

TEST(DeviceTitle, FirstMatchWins) {
    // The trimmed display name wins unless it merely repeats the platform, ignoring case; the
    // model follows under the same condition, then the platform, then a text built from the id. In
    // the third row both name and model repeat "windows", so the platform itself is shown. A null
    // name counts as absent, and a numeric id such as 17 is written out as text.
    const struct {
        const char* device;
        QString title;
    } cases[] = {
        {R"({"id":"d1","display_name":" 客厅电脑 ","platform":"windows","model":"X1"})",
         QStringLiteral("客厅电脑")},
        {R"({"id":"d1","display_name":"WINDOWS","platform":"windows","model":"ThinkPad"})",
         QStringLiteral("ThinkPad")},
        {R"({"id":"d1","display_name":"WINDOWS","platform":"windows","model":"Windows"})",
         QStringLiteral("windows")},
        {R"({"id":"d1","display_name":null,"platform":"windows"})", QStringLiteral("windows")},
        {R"({"id":"d7"})", QStringLiteral("设备 d7")},
        {R"({"id":17})", QStringLiteral("设备 17")},
        {R"({})", QStringLiteral("设备 ")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(deviceTitle(json::Json::parse(c.device)), c.title) << c.device;
    }
}

} // namespace
} // namespace zm::auth
