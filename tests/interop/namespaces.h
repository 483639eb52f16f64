#pragma once

// Two network namespaces of a test's own, the real programs run inside them
// and sockets opened inside them. Every wait has a deadline; everything a
// test starts ends with the object that started it.

#include <QByteArray>
#include <QHostAddress>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace zm::interop {

struct RunResult {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    bool timedOut = false;

    bool ok() const { return !timedOut && exitCode == 0; }
    // Command line, exit and output, for a failure message.
    QString describe(const QStringList& command) const;
};

// Runs a program to its end, killed after `limitMs`.
RunResult run(const QStringList& command, int limitMs = 5000, const QByteArray& input = {});

// Why the namespaces cannot be made here (not root, no `ip`, no
// /dev/net/tun, a kernel that refuses), or none.
std::optional<QString> namespacesUnavailable();

// A program that runs until the object goes (or the test's process ends):
// then it is asked to end and, after a second, killed; its output is kept
// for failure messages.
class Daemon {
public:
    explicit Daemon(const QStringList& command,
                    const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
    ~Daemon();
    Daemon(const Daemon&) = delete;
    Daemon& operator=(const Daemon&) = delete;

    bool running() const { return m_process->state() == QProcess::Running; }
    QString output();

private:
    std::unique_ptr<QProcess> m_process;
    QByteArray m_output;
};

// "client" and "peer", joined by a veth pair: 10.201.0.1/24 and
// fd5a:201::1/64 in the client, 10.201.0.2/24 and fd5a:201::2/64 in the
// peer. Nothing else is reachable from either. Both are removed with the
// object, with the hosts files given to them.
class NamespacePair {
public:
    NamespacePair();
    ~NamespacePair();
    NamespacePair(const NamespacePair&) = delete;
    NamespacePair& operator=(const NamespacePair&) = delete;

    // Empty when the pair stands, else what failed.
    const QString& error() const { return m_error; }
    const QString& client() const { return m_client; }
    const QString& peer() const { return m_peer; }

    // The command run inside `ns` ("ip netns exec").
    static QStringList in(const QString& ns, const QStringList& command);
    // The /etc/hosts that programs run by `in` see.
    bool setHosts(const QString& ns, const QByteArray& text);

private:
    QString m_client;
    QString m_peer;
    QString m_error;
    bool m_madeHostsFolder = false;
};

// Runs `work` on a thread of its own inside the network namespace `ns` and
// waits for it; sockets it opens belong to that namespace.
void inNamespace(const QString& ns, const std::function<void()>& work);

// A server on a thread of its own inside a network namespace, until the
// object goes.
class NamespaceServer {
public:
    // Opens the server's sockets, sets `ready` to 1 when it could (else to
    // -1), then serves until `stop` is set, looking at it every 50 ms.
    using Serve = std::function<void(const std::atomic<bool>& stop, std::atomic<int>& ready)>;

    NamespaceServer(const QString& ns, Serve serve);
    ~NamespaceServer();
    NamespaceServer(const NamespaceServer&) = delete;
    NamespaceServer& operator=(const NamespaceServer&) = delete;
    bool listening() const { return m_ready.load() == 1; }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_ready{0};
    std::thread m_thread;
};

// Answers every UDP datagram to `port` of `addresses` (which `ns` holds)
// with the same bytes, from the address it was sent to.
std::unique_ptr<NamespaceServer> udpEcho(const QString& ns, const QList<QHostAddress>& addresses,
                                         quint16 port);

// Sends a datagram from `ns` to `target` and waits up to `limitMs` for the
// same bytes back, sending again every 200 ms.
bool udpRoundTrip(const QString& ns, const QHostAddress& target, quint16 port, int limitMs);

// A plain HTTP server on 127.0.0.1 of `ns`: every request gets "200 OK"
// with `body`.
std::unique_ptr<NamespaceServer> httpServer(const QString& ns, quint16 port, const QByteArray& body);

// From `ns`: whether a TCP connect to `address`:`port` succeeds within
// `limitMs` (tried every 20 ms); the connection is closed at once.
bool tcpListening(const QString& ns, const QHostAddress& address, quint16 port, int limitMs);

// From `ns`: waits up to `limitMs` for a SOCKS5 server (no authentication)
// on 127.0.0.1:`socksPort`, asks it for `host`:`port`, sends one GET and
// returns the whole answer; empty on any failure.
QByteArray httpGetThroughSocks(const QString& ns, quint16 socksPort, const QString& host, quint16 port,
                               int limitMs);

} // namespace zm::interop
