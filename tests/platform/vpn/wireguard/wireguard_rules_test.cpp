// The engine's pure rules: dump parsing, service state words, installer
// messages, the configuration text, the access readback command and the
// key pairs.

#include "platform/vpn/wireguard/config_folder.h"
#include "platform/vpn/wireguard/tunnel_dump.h"
#include "platform/vpn/wireguard/tunnel_service.h"
#include "platform/vpn/wireguard/wireguard_config.h"
#include "platform/vpn/wireguard/wireguard_keys.h"
#include "tests/support/await.h"
#include "tests/support/fake_stores.h"

#include <gtest/gtest.h>

#include <tuple>

using namespace zm;
using namespace zm::vpn;

namespace {

const QString kKey = "oK56DE9Ue9zK76rAc8pBl6opph+1v36lm7cXXsQKrQM=";

// The DNS list and the endpoint are the parts a test can vary. The rest is fixed, and the file
// test below expects this server key on the PublicKey line and this address on the Address line.
WireGuardProfile profileWith(QStringList dns, QString endpoint = "198.51.100.7:51820") {
    return WireGuardProfile("n1", "A1:D1", endpoint,
                            "xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg=", "10.7.0.2/32", std::nullopt,
                            std::move(dns), QDateTime::fromSecsSinceEpoch(1'900'000'000, Qt::UTC));
}

} // namespace

// The dump is tab-separated: an interface line with four fields, then a line with eight fields for
// a peer. Fields five to seven of the first peer line become the result, so the first case gives
// 1700000000, 5000 and 700. Zeros are a valid reading and differ from nullopt, which means that no
// usable peer line was found.
TEST(TunnelDumpTest, ReadsTheFirstPeerOrNothing) {
    const QString interface = "priv\tpub\t51820\toff\n";
    // The second case has blank lines and CRLF endings around the data, and a second peer whose 9s
    // must not show up in the result. The later cases keep one defect each: a missing eighth
    // field, a minus sign, a plus sign that many number parsers would let through, and a letter.
    const std::vector<std::pair<QString, std::optional<TunnelDump>>> cases{
        {interface + "pk\t(none)\t1.2.3.4:51820\t0.0.0.0/0\t1700000000\t5000\t700\t25\n",
         TunnelDump{1700000000, 5000, 700}},
        {"\r\n  \n" + interface + "\n" + "pk\t(none)\t(none)\t0.0.0.0/0\t0\t0\t0\toff\r\n" +
             "pk2\t(none)\t(none)\t::/0\t9\t9\t9\toff\n",
         TunnelDump{0, 0, 0}},
        {interface, std::nullopt},                                              // no peer
        {interface + "pk\t(none)\t(none)\t0.0.0.0/0\t0\t0\t0\n", std::nullopt}, // 7 fields
        {interface + "pk\t(none)\t(none)\t0.0.0.0/0\t-1\t0\t0\toff\n", std::nullopt},
        {interface + "pk\t(none)\t(none)\t0.0.0.0/0\t1\t+5\t0\toff\n", std::nullopt},
        {interface + "pk\t(none)\t(none)\t0.0.0.0/0\t1\t5\tx\toff\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(parseDump(text), expected) << text.toStdString();
}

TEST(TunnelServiceTest, StateWordFromEitherStreamElseAbsentOrUnknown) {
    // The TYPE line also has a number followed by a word, and it comes first. The parser therefore
    // has to find the STATE label before it takes the word after the number, or it would return
    // WIN32_OWN_PROCESS.
    const QString running = "SERVICE_NAME: WireGuardTunnel$zomel\r\n        TYPE               : 10  "
                            "WIN32_OWN_PROCESS\r\n        STATE              : 4  RUNNING\r\n";
    // ABSENT and UNKNOWN must stay apart: the first means Windows has no such service, the second
    // that the output could not be read, as with a label in another language.
    const std::vector<std::pair<ProcessResult, QString>> cases{
        {{0, running, {}}, "RUNNING"},
        {{0, {}, "STATE : 2 START_PENDING"}, "START_PENDING"},
        {{1060, "[SC] OpenService FAILED 1060:", {}}, "ABSENT"},
        {{0, "        状态               : 4  RUNNING", {}}, "UNKNOWN"}, // localised label
    };
    for (const auto& [result, word] : cases)
        EXPECT_EQ(serviceStateWord(result), word) << result.standardOutput.toStdString();

    // Letter case does not matter and either stream will do, but the words have to stand together
    // in one stream. "already" in one and "installed" in the other is no match.
    EXPECT_TRUE(installAlreadyExists({1, "Tunnel ALREADY INSTALLED", {}}));
    EXPECT_TRUE(installAlreadyExists({1, {}, "service already exists"}));
    EXPECT_FALSE(installAlreadyExists({1, "already", "installed"}));
}

// The expected text is built as start, exit code, then the ending for the kind of failure. Exit
// code 1 appears with both the administrator and the adapter ending, so the output text has to
// decide between them.
TEST(TunnelServiceTest, InstallerMessagesByKind) {
    const QString start = QString::fromUtf8("无法启动 WireGuard 隧道服务（退出码 ");
    const QString admin = QString::fromUtf8("）：没有管理员权限。请右键ZomelVPN，选择「以管理员身份运行」");
    const QString adapter =
        QString::fromUtf8("）：系统拒绝创建网卡。请把 WireGuard 加入杀毒软件和防火墙白名单后重试");
    const QString generic =
        QString::fromUtf8("）。请确认以管理员身份运行，并把 WireGuard 加入杀毒软件和防火墙白名单。");
    const QString longDetail = QString(150, 'x');
    // The generic ending is the one that carries the installer's own words. Runs of whitespace
    // shrink to one space, the private key is replaced by [redacted], and the detail is cut at 120
    // characters, so 150 letters come out as 120. Output that is just a line break adds nothing,
    // not even the separating space.
    const std::vector<std::tuple<int, QString, QString>> cases{
        {5, "Error: Access is denied.\n", start + "5" + admin},
        {1, QString::fromUtf8("\n拒绝访问。"), start + "1" + admin},
        {1, "Unable to create Wintun interface\n", start + "1" + adapter},
        {1, "\nADAPTER failed", start + "1" + adapter},
        {1, QString::fromUtf8("创建网卡失败\n"), start + "1" + adapter},
        {-1, "\n", start + "-1" + generic},
        {2, "  bad\t\tconfig\r\n PrivateKey = " + kKey + "\n",
         start + "2" + generic + " bad config PrivateKey = [redacted]"},
        {3, longDetail + "\n", start + "3" + generic + " " + QString(120, 'x')},
    };
    for (const auto& [code, output, message] : cases)
        EXPECT_EQ(installFailureMessage(code, output), message) << output.toStdString();
}

TEST(WireGuardConfigTest, DnsKeepsFourIPv4Servers) {
    const std::vector<std::pair<QStringList, QStringList>> cases{
        {{"2001:db8::1", "1.1.1.1", "2001:db8::2", "8.8.8.8"}, {"1.1.1.1", "8.8.8.8"}},
        // The tunnel cannot carry them.
        {{"2001:db8::1", "2001:db8::2"}, {}},
        {{"1.1.1.1", "1.0.0.1", "8.8.8.8", "8.8.4.4", "9.9.9.9"},
         {"1.1.1.1", "1.0.0.1", "8.8.8.8", "8.8.4.4"}},
        {{}, {}},
    };
    for (const auto& [dns, expected] : cases)
        EXPECT_EQ(windowsDns(dns), expected) << dns.join(",").toStdString();
}

TEST(WireGuardConfigTest, FileIsTheElevenLinesInCrLf) {
    const WireGuardProfile profile = profileWith({"2001:db8::1", "1.1.1.1"}, "vpn.example.net:51820");
    const QByteArray expected = "[Interface]\r\n"
                                "PrivateKey = " +
                                kKey.toLatin1() +
                                "\r\n"
                                "Address = 10.7.0.2/32\r\n"
                                "DNS = 1.1.1.1\r\n"
                                "MTU = 1280\r\n"
                                "\r\n"
                                "[Peer]\r\n"
                                "PublicKey = xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg=\r\n"
                                "AllowedIPs = 0.0.0.0/0, ::/0\r\n"
                                "Endpoint = 203.0.113.9:51820\r\n"
                                "PersistentKeepalive = 25\r\n";
    EXPECT_EQ(wireGuardConfigBytes(buildWireGuardConfig("203.0.113.9:51820", true, kKey, profile)), expected);

    // A host name given to the builder is never written: the profile's own
    // endpoint stands in.
    const QString named = buildWireGuardConfig("other.example.net:51820", false, kKey, profile);
    // The line breaks on both sides make this match a whole line. They also show that the
    // builder's text uses plain LF, and that CRLF comes in with wireGuardConfigBytes.
    EXPECT_TRUE(named.contains("\nEndpoint = vpn.example.net:51820\n"));
    EXPECT_TRUE(named.contains("\nAllowedIPs = 0.0.0.0/0\n"));
    // A bracketed IPv6 address counts as an address, so it is written as given instead of falling
    // back to the profile's endpoint.
    EXPECT_TRUE(buildWireGuardConfig("[2001:db8::7]:51820", false, kKey, profile)
                    .contains("\nEndpoint = [2001:db8::7]:51820\n"));

    // Mixed input must end up as CRLF throughout. Replacing each LF blindly would turn an existing
    // CRLF into CR CR LF.
    EXPECT_EQ(wireGuardConfigBytes("a\r\nb\nc\r\n"), QByteArray("a\r\nb\r\nc\r\n"));
}

TEST(ConfigFolderTest, AccessReadbackQuotesEveryQuoteCharacter) {
    // PowerShell accepts the curly quotes U+2019 and U+201B as single quotes too, so leaving one
    // undoubled would end the quoted path early. Inside single quotes $(calc) stays plain text and
    // needs no escaping.
    const QString path = QString::fromUtf8("C:\\Data\\it's\u2019 \u201Bx$(calc)");
    EXPECT_EQ(accessReadbackCommand(path),
              QString::fromUtf8(
                  "$ErrorActionPreference = \"Stop\"; $sid = [System.Security.Principal.SecurityIdentifier]; "
                  "$a = Get-Acl -LiteralPath 'C:\\Data\\it''s\u2019\u2019 \u201B\u201Bx$(calc)'; "
                  "Write-Output $a.GetOwner($sid).Value; foreach ($r in $a.GetAccessRules($true, $true, "
                  "$sid)) { Write-Output $r.IdentityReference.Value }"));
    // These are the well-known SIDs of LocalSystem and the Administrators group; 545 is the
    // ordinary Users group. The last check needs a comparison of the whole SID, since S-1-5-18-1
    // begins with an accepted one.
    EXPECT_TRUE(trustedPrincipal("S-1-5-18"));
    EXPECT_TRUE(trustedPrincipal("S-1-5-32-544"));
    EXPECT_FALSE(trustedPrincipal("S-1-5-32-545"));
    EXPECT_FALSE(trustedPrincipal("S-1-5-18-1"));
}

TEST(WireGuardKeysTest, X25519MatchesTheTestVector) {
    // RFC 7748, section 6.1 (Alice).
    const QByteArray privateKey =
        QByteArray::fromHex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a");
    EXPECT_EQ(x25519FromPrivateKey(privateKey).publicKey.toHex(),
              "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
    // A generated pair has to be consistent, because the store keeps just the private half and the
    // public one is computed again from it. The second call shows that the private key is not a
    // constant.
    const X25519KeyPair fresh = generateX25519KeyPair();
    EXPECT_EQ(x25519FromPrivateKey(fresh.privateKey).publicKey, fresh.publicKey);
    EXPECT_NE(generateX25519KeyPair().privateKey, fresh.privateKey);
}

TEST(WireGuardKeysTest, OneStoredPairPerIdentity) {
    test::FakeSecureStore store;
    WireGuardKeys keys(store);
    const QString first = test::await(keys.publicKey("A1:D1"));
    // 32 bytes in base64 take 44 characters, padding included.
    EXPECT_EQ(first.size(), 44);
    EXPECT_EQ(test::await(keys.publicKey("A1:D1")), first);
    // The entry is the private key in base64, filed under the identity. Deriving the public key
    // from it must give what the caller was told, or the peer would know a key that the tunnel
    // does not use.
    ASSERT_TRUE(store.entries.contains("wg-private:A1:D1"));
    const QByteArray stored = QByteArray::fromBase64(store.entries["wg-private:A1:D1"].toLatin1());
    EXPECT_EQ(QString::fromLatin1(x25519FromPrivateKey(stored).publicKey.toBase64()), first);
    EXPECT_NE(test::await(keys.publicKey("A1:D2")), first);

    // A 31-byte entry is replaced by a new pair.
    store.entries["wg-private:A1:D1"] = QString::fromLatin1(QByteArray(31, '\x07').toBase64());
    // The entry was valid base64 of the wrong length, and that leads to a new pair. Text that is
    // not valid base64 is treated differently, as the next test shows.
    const QString replaced = test::await(keys.publicKey("A1:D1"));
    EXPECT_NE(replaced, first);
    EXPECT_EQ(QByteArray::fromBase64(store.entries["wg-private:A1:D1"].toLatin1()).size(), 32);
}

TEST(WireGuardKeysTest, RefusalsAndDamagedEntries) {
    test::FakeSecureStore store;
    WireGuardKeys keys(store);
    // The refused forms are an empty identity, one without a colon, one with two colons and one
    // with a space.
    for (const QString identity : {"", "A1", "A1:D1:x", "A 1:D1"}) {
        try {
            test::await(keys.publicKey(identity));
            ADD_FAILURE() << identity.toStdString();
        } catch (const FormatError& error) {
            EXPECT_EQ(error.message(), QString::fromUtf8("VPN 身份无效"));
        }
    }
    // The identity is checked before the store is touched, so a bad one never becomes part of an
    // entry name.
    EXPECT_EQ(store.reads, 0);

    // Not strict base64: the call fails and the entry stays for a look.
    for (const QString damaged : {"not base64!", "oK56DE9Ue9zK76rAc8pBl6opph+1v36lm7cXXsQKrQM", "AB==CD"}) {
        // The three texts have foreign characters, missing padding, and data after the padding. A
        // lenient decoder could still make bytes of them, and the entry would then look like a key
        // or like one to replace.
        store.entries["wg-private:A1:D1"] = damaged;
        EXPECT_THROW(test::await(keys.keyPair("A1:D1")), FormatError) << damaged.toStdString();
        EXPECT_EQ(store.entries["wg-private:A1:D1"], damaged);
    }
    // The damaged entry is still there, yet the error is now StorageError. A failing read is
    // reported as such and is not taken for a missing entry, which would lead to a new pair.
    store.failReads = true;
    EXPECT_THROW(test::await(keys.publicKey("A1:D1")), StorageError);
}
