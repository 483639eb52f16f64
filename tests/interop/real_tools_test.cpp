// What the engines write, run by the real tools: the WireGuard files through
// wireguard-go and wg to a peer in a second network namespace, and the
// Xray engine's outbounds through a V2Ray core against a V2Ray server of
// the same protocol there. The engines themselves run on the stand-in
// Windows tools, as in the other engine tests; only their output crosses
// over. Nothing leaves the two namespaces.

#include "core/network/resolver/name_resolver.h"
#include "platform/standin/standin_platform_paths.h"
#include "platform/vpn/contract/vpn_failure.h"
#include "platform/vpn/engine_factory/xray_engine_factory.h"
#include "platform/vpn/profiles/egress_profile.h"
#include "platform/vpn/profiles/wireguard_profile.h"
#include "platform/vpn/wireguard/tunnel_dump.h"
#include "tests/interop/namespaces.h"
#include "tests/platform/vpn/os/test_certificate.h"
#include "tests/support/await.h"
#include "tests/support/fake_stores.h"
#include "tests/support/process/eventually.h"
#include "tests/support/stretched_clock.h"
#include "tools/standin-tools/standin_tool_root.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <unistd.h>

#include <iostream>

using namespace zm;
using namespace zm::vpn;
using namespace zm::interop;
using zm::json::Json;
using zm::test::await;
using zm::test::eventually;

namespace {

// Both the engine's public key and every parsed profile are tied to this one identity; the key
// looked up for it is the key the WireGuard peer is told to accept.
const QString kIdentity = QStringLiteral("A1:D1");
// Serves twice: as a WireGuard endpoint by name, and as the name the TLS certificate is made for.
const QString kPeerHost = QStringLiteral("peer.zomel.test");
// The peer's outside addresses. Nothing in this test assigns them, so they must agree with what
// NamespacePair sets up.
const QString kPeerIPv4 = QStringLiteral("10.201.0.2");
const QString kPeerIPv6 = QStringLiteral("fd5a:201::2");
// The peer's end of the tunnel, and the DNS servers behind it.
const QString kTunnelPeer = QStringLiteral("10.7.0.1");
// These exist only on the peer's loopback, so a client gets an answer from one of them only
// through the tunnel.
const QStringList kDnsServers{"10.53.0.1", "10.53.0.2", "fd53::1", "fd53::2"};
constexpr quint16 kEchoPort = 7;
constexpr quint16 kDnsPort = 53;
// The plain HTTP server behind the egress servers: only they can reach it.
constexpr quint16 kHttpPort = 8080;
// Limit for one command or one wait. The HTTP request gets twice this, and the wait for xray.exe's
// input has its own longer limit.
constexpr int kStepMs = 5000;

// Host names of the test resolve to the peer's IPv6 address only, so that a
// host-name endpoint stays in the file as it is and wg resolves it itself.
class PeerResolver final : public NameResolver {
public:
    Task<QList<QHostAddress>> lookup(QString host) override {
        // Any other name fails loudly instead of giving an empty list, so a profile with a wrong
        // host cannot pass unnoticed.
        if (host != kPeerHost)
            throw LookupError("host not found");
        co_return QList<QHostAddress>{QHostAddress(kPeerIPv6)};
    }
};

std::string iso(const QDateTime& time) {
    // Converting to UTC first makes Qt end the text with Z; a local time would be written without
    // an offset and could be read hours off.
    return time.toUTC().toString(Qt::ISODate).toStdString();
}

Json textList(const QStringList& texts) {
    // Starting from an explicit array makes an empty list come out as [] and not as null.
    Json list = Json::array();
    for (const QString& text : texts)
        list.push_back(text.toStdString());
    return list;
}

// Runs a command within the step limit and keeps its output in `out`; a
// failure names the command.
::testing::AssertionResult runs(const QStringList& command, QByteArray* out = nullptr,
                                const QByteArray& input = {}) {
    const RunResult result = run(command, kStepMs, input);
    // Filled in before the exit status is looked at, so `out` also changes on failure. Trimming
    // drops the newline that wg prints after a key; a caller that needs a final newline must add
    // it back.
    if (out)
        *out = result.out.trimmed();
    if (result.ok())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << result.describe(command).toStdString();
}

QStringList in(const QString& ns, const QStringList& command) {
    return NamespacePair::in(ns, command);
}

// The first program of the test that is not installed, or none.
std::optional<QString> missingTool() {
    // The second search looks only in the sbin directories, which an ordinary user's PATH often
    // leaves out.
    for (const char* tool : {"wg", "wg-quick", "wireguard-go", "v2ray", "ip"})
        if (QStandardPaths::findExecutable(tool).isEmpty() &&
            QStandardPaths::findExecutable(tool, {"/usr/sbin", "/sbin"}).isEmpty())
            return QString::fromLatin1(tool);
    return std::nullopt;
}

struct KeyPair {
    QString privateKey;
    QString publicKey;
};

::testing::AssertionResult makeKeyPair(KeyPair& pair) {
    // The private key is made first and goes to `wg pubkey` on standard input, so it never appears
    // on a command line.
    QByteArray privateKey;
    QByteArray publicKey;
    ::testing::AssertionResult made = runs({"wg", "genkey"}, &privateKey);
    if (made)
        made = runs({"wg", "pubkey"}, &publicKey, privateKey);
    // Assigned even when a command failed, so the pair may hold empty keys: callers must check the
    // result before they use it.
    pair = {QString::fromLatin1(privateKey), QString::fromLatin1(publicKey)};
    return made;
}

// The value of the first line of a written file that begins with `key = `.
QString line(const QByteArray& file, const QString& key) {
    // Lines are split at CRLF, so a file with bare LF would count as one single line. For `MTU =
    // 1420` and key `MTU`, the text after 3 + 3 characters is `1420`. A missing key gives an empty
    // string.
    for (const QString& text : QString::fromUtf8(file).split(QStringLiteral("\r\n")))
        if (text.startsWith(key + QStringLiteral(" = ")))
            return text.mid(key.size() + 3);
    return {};
}

// wireguard-go has created the interface and listens for wg.
bool interfaceReady(const QString& name) {
    // The socket lies in the file system and not in a network namespace, so it can be watched from
    // here for either end. For the same reason the two ends need different interface names.
    return eventually([&] { return QFile::exists("/var/run/wireguard/" + name + ".sock"); }, kStepMs);
}

std::optional<TunnelDump> realDump(const QString& ns, const QString& interface) {
    // Empty both when wg fails and when its output cannot be parsed, so a polling caller simply
    // tries again.
    const RunResult result = run(in(ns, {"wg", "show", interface, "dump"}), kStepMs);
    return result.ok() ? parseDump(QString::fromUtf8(result.out)) : std::nullopt;
}

double secondsSince(const QElapsedTimer& timer) {
    return static_cast<double>(timer.elapsed()) / 1000.0;
}

class RealToolsTest : public ::testing::Test {
protected:
    // Runs once for each suite, so the derived WireGuard fixture builds a pair of its own. Tools
    // are checked before namespaces, and the pair is made only when neither check gave a reason to
    // skip.
    static void SetUpTestSuite() {
        std::optional<QString> reason = missingTool();
        if (reason)
            *reason += QStringLiteral(" is not installed (scripts/setup)");
        else
            reason = namespacesUnavailable();
        s_skipReason = reason.value_or(QString());
        if (s_skipReason.isEmpty())
            s_namespaces = std::make_unique<NamespacePair>();
    }
    // Drops the pair while the process is still fully alive, not during static destruction, and
    // leaves the pointer empty for the next suite.
    static void TearDownTestSuite() { s_namespaces.reset(); }

    // A missing tool skips the test or fails it on CI, but a pair that could not be built is a
    // failure everywhere. After any of these the test body does not run.
    void SetUp() override {
        if (!s_skipReason.isEmpty()) {
            // A CI machine must run it: there a missing piece is a failure.
            if (qEnvironmentVariableIsSet("CI"))
                FAIL() << "cannot run on this CI machine: " << s_skipReason.toStdString();
            GTEST_SKIP() << "no real tunnel tools here: " << s_skipReason.toStdString();
        }
        ASSERT_TRUE(s_namespaces->error().isEmpty()) << s_namespaces->error().toStdString();
        ASSERT_TRUE(root.valid());
        ASSERT_TRUE(work.isValid());
        engine = makeEngineStack(store, std::shared_ptr<Clock>(&zm::test::loadTolerantClock(), [](Clock*) {}),
                                 std::make_shared<PeerResolver>(),
                                 std::make_shared<standin::StandinPlatformPaths>(root.path()));
        // Subscribed before prepare, so that a status sent during preparation is recorded too.
        statusWatch = engine->status().subscribe([this](VpnStatus s) { statuses.push_back(s); });
        ASSERT_TRUE(await(engine->prepare()));
    }

    void TearDown() override {
        // TearDown also runs after a skip or a failed SetUp, when there may be no engine yet.
        if (engine)
            engine->dispose();
    }

    // Usable only in a test that was not skipped: otherwise there is no pair behind the pointer.
    static const QString& client() { return s_namespaces->client(); }
    static const QString& peer() { return s_namespaces->peer(); }

    // The name is relative to the temporary directory, and an existing file of that name is
    // replaced. The QFile closes on return, which flushes it, so a tool started with the returned
    // path reads the whole content.
    QString writeFile(const QString& name, const QByteArray& bytes) const {
        const QString path = work.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                    file.write(bytes) == bytes.size());
        // Some of these files hold private keys, so access is cut down to the owner.
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        return path;
    }

    // What the stand-in `tool` recorded with `event`, in order.
    std::vector<QByteArray> recorded(const QString& tool, const char* event, const char* field) const {
        // Read anew on each call and never reset, so callers take the size beforehand and wait for
        // it to grow. An entry without `field` still counts, as an empty value.
        std::vector<QByteArray> values;
        for (const Json& entry : root.state().entries(tool))
            if (entry.value("event", "") == event)
                values.push_back(QByteArray::fromStdString(entry.value(field, "")));
        return values;
    }

    static inline QString s_skipReason;
    static inline std::unique_ptr<NamespacePair> s_namespaces;

    // Members are destroyed in reverse order: the watch goes first, before the vector its callback
    // appends to, and the engine goes before the store and the tool root.
    standin::StandinToolRoot root;
    QTemporaryDir work;
    zm::test::FakeSecureStore store;
    std::shared_ptr<VpnEngine> engine;
    std::vector<VpnStatus> statuses;
    Subscription statusWatch;
};

// ---------------------------------------------------------------- WireGuard

// One kind of connect-API answer: its endpoint and DNS list, and whether it
// is a leased line with an issued key.
struct WireGuardCase {
    const char* name;
    QString endpoint;
    // The list as the answer gives it. It may mix IPv4 and IPv6, unlike the line expected in the
    // file.
    QStringList dns;
    // Chooses the answer's shape: a flat one that carries the interface's private key, or a nested
    // one for a key the engine made itself.
    bool leased;
    // The DNS line the file must carry.
    QString writtenDns;
};

class RealWireGuardTest : public RealToolsTest {
protected:
    // The profile the client parses from the answer, and the public key of
    // the interface: the one the client uploaded, or the issued one's.
    std::pair<ConnectProfilePtr, QString> profileFor(const WireGuardCase& kind, const QString& serverKey) {
        // Counted from the moment the profile is built, so each kind has its own four minutes and
        // earlier kinds use up none of them.
        const std::string expires = iso(QDateTime::currentDateTimeUtc().addSecs(240));
        if (kind.leased) {
            KeyPair issued;
            // EXPECT and not ASSERT, because a function that returns a value cannot use ASSERT. If
            // this fails the keys are empty and later steps fail as well.
            EXPECT_TRUE(makeKeyPair(issued));
            // A leased line's answer describes a single tunnel at the top level. The engine has to
            // use the key given here in place of its own.
            const Json answer{{"line_id", "w9"},
                              {"server_id", "9"},
                              {"expires_at", expires},
                              {"endpoint", kind.endpoint.toStdString()},
                              {"server_public_key", serverKey.toStdString()},
                              {"address", "10.7.0.2/32"},
                              {"dns", textList(kind.dns)},
                              {"mtu", 1420},
                              {"interface_private_key", issued.privateKey.toStdString()}};
            return {std::make_shared<WireGuardProfile>(
                        WireGuardProfile::parseIssued(answer, 0, kIdentity, "w9", systemClock())),
                    issued.publicKey};
        }
        // Here the private half stays with the engine and is not in the answer. The test learns
        // only the public half, to give to the peer, and later compares it with the key in the
        // written file.
        const QString uploaded = await(engine->publicKey(kIdentity));
        const Json outbound{{"protocol", "WIREGUARD"},
                            {"endpoint", kind.endpoint.toStdString()},
                            {"server_public_key", serverKey.toStdString()},
                            {"address", "10.7.0.2/32"},
                            {"dns", textList(kind.dns)},
                            {"mtu", 1420}};
        // One node with one outbound; node "7" is also what the parser is asked to pick out.
        const Json answer{
            {"expires_at", expires},
            {"profiles", Json::array({{{"node_id", "7"}, {"outbounds", Json::array({outbound})}}})},
            {"unavailable", Json::array()}};
        return {std::make_shared<WireGuardProfile>(
                    WireGuardProfile::parseResponse(answer, uploaded, 0, kIdentity, "7", systemClock())),
                uploaded};
    }

    // The engine writes the file for `kind`; the real tools bring it up
    // against the peer and carry an echo through it.
    void bringUp(const WireGuardCase& kind, int index) {
        // Process number plus a letter per kind: process 4711 and index 1 give `zmc4711b` and
        // `zmp4711b`. Parallel runs and successive kinds do not clash, and the names stay within
        // Linux's limit of 15 characters.
        const QString tag = QString::number(::getpid()) + QChar('a' + index);
        const QString clientIf = "zmc" + tag;
        const QString peerIf = "zmp" + tag;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Keeps wireguard-go from going to the background, so that the Daemon object holds the
        // process that really runs the tunnel.
        environment.insert("WG_PROCESS_FOREGROUND", "1");

        // The two ends need each other's public key: the server's goes into the profile, and the
        // interface key that comes back goes into the peer's setup below.
        KeyPair server;
        ASSERT_TRUE(makeKeyPair(server));
        const auto [profile, interfaceKey] = profileFor(kind, server.publicKey);

        // Has to stay in scope to the end of this method: the interface lives only as long as its
        // wireguard-go process.
        Daemon peerTunnel(in(peer(), {"wireguard-go", "-f", peerIf}), environment);
        ASSERT_TRUE(interfaceReady(peerIf)) << peerTunnel.output().toStdString();
        // `wg set` takes a private key as the path of a file, not as text.
        const QString peerKey = writeFile(peerIf + ".key", server.privateKey.toLatin1());
        ASSERT_TRUE(runs(in(peer(), {"wg", "set", peerIf, "listen-port", "51820", "private-key", peerKey,
                                     "peer", interfaceKey, "allowed-ips", "10.7.0.2/32"})));
        ASSERT_TRUE(runs({"ip", "-n", peer(), "addr", "add", kTunnelPeer + "/24", "dev", peerIf}));
        ASSERT_TRUE(runs({"ip", "-n", peer(), "link", "set", peerIf, "up"}));

        statuses.clear();
        // Whole seconds, the unit in which wg reports a handshake.
        const qint64 startedAt = QDateTime::currentSecsSinceEpoch();
        // Files of earlier kinds are still recorded, so only an increase shows that this connect
        // installed one.
        const auto before = recorded("wireguard.exe", "installed", "config").size();
        await(engine->connect(profile));
        ASSERT_TRUE(eventually([&] {
            return recorded("wireguard.exe", "installed", "config").size() > before;
        })) << "the stand-in service was not installed";
        // The newest entry is the file of this connect. From here on every setting of the client
        // comes from this text and not from the profile.
        const QByteArray file = recorded("wireguard.exe", "installed", "config").back();
        EXPECT_EQ(line(file, "DNS"), kind.writtenDns);
        // The key the service was given is the one the file holds.
        QByteArray writtenKey;
        EXPECT_TRUE(runs({"wg", "pubkey"}, &writtenKey, line(file, "PrivateKey").toLatin1()));
        EXPECT_EQ(QString::fromLatin1(writtenKey), interfaceKey);

        // What wg-quick would do, minus the DNS it would hand to resolvconf.
        QByteArray stripped;
        // `wg setconf` refuses the keys that only wg-quick knows, such as Address, DNS and MTU.
        // Strip removes them, and the ip commands below apply the address and the MTU. wg-quick
        // insists on a file name ending in .conf.
        ASSERT_TRUE(runs({"wg-quick", "strip", writeFile(clientIf + ".conf", file)}, &stripped));
        Daemon clientTunnel(in(client(), {"wireguard-go", "-f", clientIf}), environment);
        ASSERT_TRUE(interfaceReady(clientIf)) << clientTunnel.output().toStdString();
        // The newline is put back because runs() trimmed the output.
        ASSERT_TRUE(runs(
            in(client(), {"wg", "setconf", clientIf, writeFile(clientIf + ".stripped", stripped + "\n")})))
            << file.toStdString();
        ASSERT_TRUE(runs({"ip", "-n", client(), "addr", "add", line(file, "Address"), "dev", clientIf}));
        ASSERT_TRUE(runs({"ip", "-n", client(), "link", "set", clientIf, "mtu", line(file, "MTU"), "up"}));
        // Added after the link is up, since the kernel refuses a route through a device that is
        // down. The peer's outside address must keep a more specific route, or the encrypted
        // packets would be sent into the tunnel themselves.
        ASSERT_TRUE(runs({"ip", "-n", client(), "route", "add", "default", "dev", clientIf}));
        // The IPv6 route follows the file: it is added only when the engine let IPv6 into the
        // tunnel.
        if (line(file, "AllowedIPs").contains("::/0")) {
            ASSERT_TRUE(runs({"ip", "-n", client(), "-6", "route", "add", "default", "dev", clientIf}));
        }

        QElapsedTimer handshake;
        handshake.start();
        // wg reports 0 until the first handshake is complete. A dump that cannot be read yet
        // counts as not ready and is asked for again.
        ASSERT_TRUE(eventually(
            [&] {
                const auto dump = realDump(client(), clientIf);
                return dump && dump->handshake > 0;
            },
            kStepMs))
            << "no handshake\n"
            << clientTunnel.output().toStdString() << peerTunnel.output().toStdString();
        std::cout << "[ timing ] " << kind.name << ": handshake after " << secondsSince(handshake) << " s\n";
        // A handshake proves only that the keys match; the echo shows that data passes in both
        // directions.
        EXPECT_TRUE(udpRoundTrip(client(), QHostAddress(kTunnelPeer), kEchoPort, kStepMs)) << "no echo";
        // Goes through the servers as written in the file, so an address the tunnel cannot carry
        // would show up here as a missing answer.
        for (const QString& dns : line(file, "DNS").split(QStringLiteral(", ")))
            EXPECT_TRUE(udpRoundTrip(client(), QHostAddress(dns), kDnsPort, kStepMs))
                << "DNS " << dns.toStdString();

        // The engine's own reading of the real dump.
        const auto dump = realDump(client(), clientIf);
        ASSERT_TRUE(dump) << "the engine cannot read wg's dump";
        // One second of slack on either side, because both times are cut to whole seconds.
        EXPECT_GE(dump->handshake, startedAt - 1);
        EXPECT_LE(dump->handshake, QDateTime::currentSecsSinceEpoch() + 1);
        // The traffic above has passed both ways by now, so neither counter may be zero.
        EXPECT_GT(dump->rx, 0);
        EXPECT_GT(dump->tx, 0);
        // Leaves the engine disconnected for the next kind, which uses the same one.
        await(engine->disconnect());
    }
};

} // namespace

// Sets up the name, the DNS addresses and the echo servers once, then takes each kind of profile
// through bringUp on the same engine, and ends with a profile that must be refused.
TEST_F(RealWireGuardTest, EveryProfileKindBringsATunnelUpWithWorkingDns) {
    QElapsedTimer total;
    total.start();
    // The kinds vary the endpoint's form, the order and family of the DNS servers, and where the
    // key comes from. Wherever an IPv6 server is listed, the expected line leaves it out and keeps
    // the order of the rest.
    const std::vector<WireGuardCase> kinds{
        {"IPv4 endpoint, IPv4 DNS",
         kPeerIPv4 + ":51820",
         {"10.53.0.1", "10.53.0.2"},
         false,
         "10.53.0.1, 10.53.0.2"},
        {"IPv6 endpoint, mixed DNS",
         "[" + kPeerIPv6 + "]:51820",
         {"fd53::1", "10.53.0.2", "fd53::2", "10.53.0.1"},
         false,
         "10.53.0.2, 10.53.0.1"},
        {"host-name endpoint", kPeerHost + ":51820", {"10.53.0.1"}, false, "10.53.0.1"},
        {"leased line, issued key", kPeerIPv4 + ":51820", {"fd53::1", "10.53.0.2"}, true, "10.53.0.2"},
    };
    // wg resolves the host name inside the client namespace, from its hosts
    // file, to the same address the engine's lookup got.
    ASSERT_TRUE(s_namespaces->setHosts(client(), "127.0.0.1 localhost\n" + kPeerIPv6.toLatin1() + " " +
                                                     kPeerHost.toLatin1() + "\n"));
    for (const QString& dns : kDnsServers)
        ASSERT_TRUE(runs(
            {"ip", "-n", peer(), "addr", "add", dns + (dns.contains(':') ? "/128" : "/32"), "dev", "lo"}));
    const auto echo = udpEcho(peer(), {QHostAddress::AnyIPv4}, kEchoPort);
    QList<QHostAddress> dnsAddresses;
    for (const QString& dns : kDnsServers)
        dnsAddresses.append(QHostAddress(dns));
    // Bound to the exact addresses, so they must already be on the loopback device.
    const auto dnsEcho = udpEcho(peer(), dnsAddresses, kDnsPort);
    ASSERT_TRUE(echo->listening() && dnsEcho->listening());

    for (std::size_t i = 0; i < kinds.size(); ++i) {
        // Names the kind in every failure. An ASSERT that fails in bringUp leaves only that
        // method, so the remaining kinds are still tried.
        SCOPED_TRACE(kinds[i].name);
        bringUp(kinds[i], static_cast<int>(i));
    }

    // Through the real tools, queries to IPv6 servers left this tunnel (an
    // IPv4 address only) with the outside address and the peer dropped
    // them: a profile with no IPv4 server is refused before any install.
    KeyPair server;
    ASSERT_TRUE(makeKeyPair(server));
    // Taken after all earlier installs, so the comparison at the end covers this profile alone.
    const auto installs = recorded("wireguard.exe", "installed", "config").size();
    const auto [ipv6Only, key] = profileFor(
        {"IPv6-only DNS", kPeerIPv4 + ":51820", {"fd53::1", "fd53::2"}, false, {}}, server.publicKey);
    try {
        // The exception is expected from awaiting connect. Only a VpnFailure is caught; any other
        // kind ends the test as a failure.
        await(engine->connect(ipv6Only));
        ADD_FAILURE() << "a tunnel without a DNS server it can carry was started";
    } catch (const VpnFailure& failure) {
        EXPECT_EQ(failure, failures::profileInvalid());
    }
    // The refusal alone is not enough: the count shows that nothing had been installed before it
    // came.
    EXPECT_EQ(recorded("wireguard.exe", "installed", "config").size(), installs);
    std::cout << "[ timing ] WireGuard, " << kinds.size() << " profiles: " << secondsSince(total) << " s\n";
}

// ------------------------------------------------------------------- Xray

namespace {

// Client outbound and server inbound are both built from these values, so the two ends agree by
// construction.
constexpr char kUser[] = "zomel";
constexpr char kSecret[] = "interop-secret-1";
constexpr char kUuid[] = "5783a3e7-e373-51cd-8642-c83782b807c5";

// One egress protocol: the connect-API code, the client's "proxy"
// outbound as the service writes it, and the matching server inbound.
struct EgressCase {
    const char* name;
    const char* code;
    Json settings;       // the outbound's, with the server to be filled in
    Json serverSettings; // the inbound's
    const char* protocol;
    const char* network; // "tcp" or "ws"
    bool tls;
};

// Builds the transport part for either end, so both get the same network and path. The certificate
// paths matter only for the server; the client passes empty ones.
Json stream(const EgressCase& kind, bool server, const QString& certificate, const QString& key) {
    // Plain TCP without TLS is the core's default. Null tells the caller to leave streamSettings
    // out altogether.
    if (!kind.tls && QLatin1String(kind.network) == QLatin1String("tcp"))
        return nullptr;
    Json settings{{"network", kind.network}};
    if (kind.tls) {
        settings["security"] = "tls";
        // The server presents the certificate, and the client names the host to check it against.
        // The outbound dials an IP address, which would not match a certificate made for the host
        // name.
        settings["tlsSettings"] =
            server ? Json{{"certificates", Json::array({{{"certificateFile", certificate.toStdString()},
                                                         {"keyFile", key.toStdString()}}})}}
                   : Json{{"serverName", kPeerHost.toStdString()}};
    }
    if (QLatin1String(kind.network) == QLatin1String("ws"))
        settings["wsSettings"] = {{"path", "/zomel"}};
    return settings;
}

std::vector<EgressCase> egressCases() {
    const Json account{{"user", kUser}, {"pass", kSecret}};
    const Json server{{"address", kPeerIPv4.toStdString()}};
    // Puts the address in front of the protocol's own fields. The port is still missing, since it
    // depends on the case's index and is filled in by the test.
    const auto withServer = [&](Json fields) {
        Json entry = server;
        entry.update(fields);
        return entry;
    };
    // `security` is the client's choice of cipher and has no counterpart in the server's settings;
    // id and alterId must match there.
    const Json vnextUser = {{"id", kUuid}, {"alterId", 0}, {"security", "aes-128-gcm"}};
    // Trojan and VLESS with encryption "none" do not encrypt by themselves, so they run under TLS
    // here. VMess is listed twice, to cover plain TCP and also WebSocket inside TLS. Arrays are
    // spelled out with Json::array because a braced list of pairs would turn into an object.
    return {
        {"socks",
         "SOCKS5",
         {{"servers", Json::array({withServer({{"users", Json::array({account})}})})}},
         {{"auth", "password"}, {"accounts", Json::array({account})}, {"udp", false}},
         "socks",
         "tcp",
         false},
        {"http",
         "HTTP",
         {{"servers", Json::array({withServer({{"users", Json::array({account})}})})}},
         {{"accounts", Json::array({account})}},
         "http",
         "tcp",
         false},
        {"shadowsocks aes-256-gcm",
         "SHADOWSOCKS",
         {{"servers", Json::array({withServer({{"method", "aes-256-gcm"}, {"password", kSecret}})})}},
         {{"method", "aes-256-gcm"}, {"password", kSecret}, {"network", "tcp"}},
         "shadowsocks",
         "tcp",
         false},
        {"trojan",
         "TROJAN",
         {{"servers", Json::array({withServer({{"password", kSecret}})})}},
         {{"clients", Json::array({{{"password", kSecret}}})}},
         "trojan",
         "tcp",
         true},
        {"vless",
         "VLESS",
         {{"vnext",
           Json::array({withServer({{"users", Json::array({{{"id", kUuid}, {"encryption", "none"}}})}})})}},
         {{"clients", Json::array({{{"id", kUuid}}})}, {"decryption", "none"}},
         "vless",
         "tcp",
         true},
        {"vmess tcp",
         "VMESS",
         {{"vnext", Json::array({withServer({{"users", Json::array({vnextUser})}})})}},
         {{"clients", Json::array({{{"id", kUuid}, {"alterId", 0}}})}},
         "vmess",
         "tcp",
         false},
        {"vmess ws+tls",
         "VMESS",
         {{"vnext", Json::array({withServer({{"users", Json::array({vnextUser})}})})}},
         {{"clients", Json::array({{{"id", kUuid}, {"alterId", 0}}})}},
         "vmess",
         "ws",
         true},
    };
}

// What the V2Ray core of the test cannot run, so no test here covers it.
constexpr char kNotCovered[] =
    "Hysteria2; Shadowsocks with the 2022 ciphers (2022-blake3-*); VLESS with REALITY; "
    "VLESS with an XTLS flow (xtls-rprx-vision)";

} // namespace

// For each protocol the engine is given a service answer, the configuration it writes is caught
// and given a SOCKS entrance, and two real cores then carry an HTTP request from the client's
// namespace to a web server in the peer's.
TEST_F(RealToolsTest, EgressOutboundsCarryARequestThroughARealCore) {
    QElapsedTimer total;
    total.start();
    const zm::test::TestCertificate certificate = zm::test::makeTestCertificate(kPeerHost);
    const QString certificatePath = writeFile("peer.crt", certificate.certificate.toPem());
    const QString keyPath = writeFile("peer.key", certificate.key.toPem());
    // Contains the process number, so the page can be told from an error page or from another
    // run's server.
    const QByteArray token = "zomel-interop-" + QByteArray::number(::getpid());
    const auto web = httpServer(peer(), kHttpPort, token);
    ASSERT_TRUE(web->listening());
    // The client's core trusts the test's certificate in place of the
    // system's roots; its configuration stays as the engine wrote it.
    QProcessEnvironment clientEnvironment = QProcessEnvironment::systemEnvironment();
    clientEnvironment.insert("SSL_CERT_FILE", certificatePath);
    // Go's TLS library also reads a directory of roots. Pointing it at the work directory keeps
    // the system's own roots out.
    clientEnvironment.insert("SSL_CERT_DIR", work.path());

    QStringList passed;
    const std::vector<EgressCase> kinds = egressCases();
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        const EgressCase& kind = kinds[i];
        SCOPED_TRACE(kind.name);
        QElapsedTimer step;
        step.start();
        // Each case has its own ports, so a socket left from the case before cannot be in the way:
        // index 2 gives 20002, 10802 and the id `e3`.
        const quint16 serverPort = static_cast<quint16>(20000 + i);
        const quint16 socksPort = static_cast<quint16>(10800 + i);
        const QString egressId = "e" + QString::number(i + 1);

        Json settings = kind.settings;
        // SOCKS, HTTP, Shadowsocks and Trojan list their endpoints under `servers`, VLESS and
        // VMess under `vnext`. Only the local copy is changed.
        for (Json& entry : settings.contains("servers") ? settings["servers"] : settings["vnext"])
            entry["port"] = serverPort;
        Json outbound{{"tag", "proxy"}, {"protocol", kind.protocol}, {"settings", settings}};
        if (const Json streamSettings = stream(kind, false, {}, {}); !streamSettings.is_null())
            outbound["streamSettings"] = streamSettings;
        // The TUN inbound is what the engine is meant to receive; it is swapped for a local one
        // only after the engine has written its version.
        const Json config{
            {"log", {{"loglevel", "warning"}}},
            {"inbounds",
             Json::array({{{"tag", "tun-in"}, {"protocol", "tun"}, {"settings", {{"mtu", 1500}}}}})},
            {"outbounds", Json::array({outbound,
                                       {{"tag", "direct"}, {"protocol", "freedom"}},
                                       {{"tag", "block"}, {"protocol", "blackhole"}}})}};
        const Json answer{{"egress_id", egressId.toStdString()},
                          {"protocol", kind.code},
                          {"supports_udp", false},
                          {"core", "xray"},
                          {"core_version", "25.1.1"},
                          {"expires_at", iso(QDateTime::currentDateTimeUtc().addSecs(3600))},
                          {"config", config},
                          {"notice", ""}};
        const auto profile = std::make_shared<EgressProfile>(
            EgressProfile::parseResponse(answer, 0, egressId, kIdentity, systemClock()));

        // What the engine hands xray.exe on its standard input.
        const auto before = recorded("xray.exe", "stdin", "data").size();
        await(engine->connect(profile));
        ASSERT_TRUE(eventually([&] { return recorded("xray.exe", "stdin", "data").size() > before; }, 20000))
            << "xray.exe got no configuration";
        Json written = Json::parse(recorded("xray.exe", "stdin", "data").back().toStdString());
        // The text is all that is needed from the engine, so it can stop before the real cores
        // start.
        await(engine->disconnect());
        // A local SOCKS inbound in place of the TUN adapter this machine has
        // no driver for.
        Json& inbound = written["inbounds"][0];
        // Makes sure that the entry about to be replaced really is the TUN one.
        ASSERT_EQ(inbound["protocol"], "tun");
        Json socks{{"protocol", "socks"},
                   {"listen", "127.0.0.1"},
                   {"port", socksPort},
                   {"settings", {{"auth", "noauth"}, {"udp", false}}}};
        // Keeps the tag, so that any routing rule that names this inbound still applies to its
        // replacement.
        if (inbound.contains("tag"))
            socks["tag"] = inbound["tag"];
        inbound = socks;
        const QString clientPath =
            writeFile(egressId + "-client.json", QByteArray::fromStdString(written.dump()));

        Json serverInbound{{"listen", kPeerIPv4.toStdString()},
                           {"port", serverPort},
                           {"protocol", kind.protocol},
                           {"settings", kind.serverSettings}};
        if (const Json streamSettings = stream(kind, true, certificatePath, keyPath);
            !streamSettings.is_null())
            serverInbound["streamSettings"] = streamSettings;
        // Freedom connects straight to the requested target from where this core runs, which is
        // the peer's namespace.
        const Json serverConfig{{"log", {{"loglevel", "warning"}}},
                                {"inbounds", Json::array({serverInbound})},
                                {"outbounds", Json::array({{{"protocol", "freedom"}}})}};
        const QString serverPath =
            writeFile(egressId + "-server.json", QByteArray::fromStdString(serverConfig.dump()));

        // Only checks the file and exits, so a configuration the core cannot read is reported as
        // that and not as a missing answer.
        ASSERT_TRUE(runs(in(client(), {"v2ray", "-test", "-config", clientPath}))) << written.dump();
        Daemon serverCore(in(peer(), {"v2ray", "-config", serverPath}));
        Daemon clientCore(in(client(), {"v2ray", "-config", clientPath}), clientEnvironment);
        const QByteArray reply =
            httpGetThroughSocks(client(), socksPort, "127.0.0.1", kHttpPort, 2 * kStepMs);
        // Both parts are needed: a proxy's own error page has no token, and a reply cut short does
        // not end with it.
        const bool through = reply.startsWith("HTTP/1.1 200 OK") && reply.endsWith(token);
        // EXPECT lets the remaining protocols run. Only those that got through are added to the
        // list printed at the end.
        EXPECT_TRUE(through) << "answer: " << reply.toStdString()
                             << "\nclient core: " << clientCore.output().toStdString()
                             << "\nserver core: " << serverCore.output().toStdString();
        if (through)
            passed.append(QString::fromLatin1(kind.name));
        std::cout << "[ timing ] " << kind.name << ": " << secondsSince(step) << " s\n";
    }
    std::cout << "[ covered ] through a real V2Ray core: " << passed.join(", ").toStdString() << "\n"
              << "[ not covered ] the V2Ray core here has no " << kNotCovered << "\n"
              << "[ timing ] egress, " << kinds.size() << " protocols: " << secondsSince(total) << " s\n";
}
