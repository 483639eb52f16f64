/*
 * Builds two joined network namespaces with the ip command, runs programs in them and opens
 * sockets inside them. Entering a namespace moves only the calling thread, so client work and
 * servers each get a thread of their own and the test's thread stays where it was. Servers report
 * through an atomic ready flag and end through a stop flag, while the clients try again until
 * their limit is over. Names come from a NamespacePair, which has to stand before anything is run
 * in them.
 */
#include "tests/interop/namespaces.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

namespace zm::interop {

namespace {

// A name is this prefix, the process id and -c or -p, as in zm-interop-4321-c. removeLeftovers()
// reads the id back out of it, so the form must change in both places.
const QString kPrefix = QStringLiteral("zm-interop-");

// A socket closed with the object.
class Fd {
public:
    explicit Fd(int fd = -1)
        : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    // Leaves -1 behind, so a descriptor moved into a vector is closed once and not twice.
    Fd(Fd&& other) noexcept
        : m_fd(std::exchange(other.m_fd, -1)) {}
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }

private:
    int m_fd;
};

// The socket address of `address`:`port`; its length is 0 for an address of
// neither family.
struct SocketAddress {
    // Large enough for either family, and zeroed so that fields not set below, such as the IPv6
    // scope, are 0.
    sockaddr_storage storage{};
    socklen_t length = 0;
    int family = AF_UNSPEC;
};

SocketAddress socketAddress(const QHostAddress& address, quint16 port) {
    SocketAddress result;
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        auto* in = reinterpret_cast<sockaddr_in*>(&result.storage);
        in->sin_family = AF_INET;
        in->sin_port = htons(port);
        // toIPv4Address() gives the host's byte order, which has to be turned round; the IPv6
        // bytes below are in network order already and are copied as they are.
        in->sin_addr.s_addr = htonl(address.toIPv4Address());
        result.length = sizeof(sockaddr_in);
        result.family = AF_INET;
    } else if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&result.storage);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::memcpy(&in6->sin6_addr, bytes.c, 16);
        result.length = sizeof(sockaddr_in6);
        result.family = AF_INET6;
    }
    return result;
}

// A hang-up counts as readable, because the recv that follows then returns at once and shows the
// end. A timeout or a failed poll gives false.
bool waitReadable(int fd, int limitMs) {
    pollfd entry{fd, POLLIN, 0};
    return ::poll(&entry, 1, limitMs) == 1 && (entry.revents & (POLLIN | POLLHUP)) != 0;
}

// Stops at 0, since poll takes a negative limit as no limit at all.
qint64 remaining(const QElapsedTimer& timer, int limitMs) {
    return std::max<qint64>(0, limitMs - timer.elapsed());
}

// Moves the calling thread for good, so call it only on a thread that ends with its work. The
// handle may be closed afterwards; the thread stays in the namespace without it.
bool enterNamespace(const QString& ns) {
    const Fd handle(::open(QFile::encodeName("/run/netns/" + ns).constData(), O_RDONLY | O_CLOEXEC));
    return handle.valid() && ::setns(handle.get(), CLONE_NEWNET) == 0;
}

// 0 means undecided, 1 serving and -1 failed. A server still undecided after 5 s counts as failed.
bool waitForReady(const std::atomic<int>& ready) {
    QElapsedTimer timer;
    timer.start();
    while (ready.load() == 0 && timer.elapsed() < 5000)
        QThread::msleep(5);
    return ready.load() == 1;
}

// Namespaces of earlier runs that ended without removing theirs.
void removeLeftovers() {
    // Takes 4321 from a line such as "zm-interop-4321-c (id: 0)".
    static const QRegularExpression name("^" + kPrefix + "(\\d+)-[cp]\\b");
    const RunResult list = run({"ip", "netns", "list"});
    for (const QString& line : QString::fromUtf8(list.out).split('\n')) {
        const auto match = name.match(line);
        if (!match.hasMatch())
            continue;
        const pid_t pid = match.captured(1).toInt();
        // Signal 0 only asks whether the process exists. ESRCH alone proves that it is gone; after
        // success or another error, such as a missing permission, its namespaces are left alone.
        if (::kill(pid, 0) == 0 || errno != ESRCH)
            continue;
        // The list may show an id after the name, so only the first word is used.
        const QString ns = line.section(' ', 0, 0);
        run({"ip", "netns", "del", ns});
        QDir("/etc/netns/" + ns).removeRecursively();
    }
}

} // namespace

QString RunResult::describe(const QStringList& command) const {
    return command.join(' ') + (timedOut ? QStringLiteral(": no end within the limit") : QString()) +
           QStringLiteral(": exit ") + QString::number(exitCode) + QStringLiteral("\nstdout: ") +
           QString::fromUtf8(out) + QStringLiteral("\nstderr: ") + QString::fromUtf8(err);
}

// Only a normal end sets exitCode; a program that did not start, crashed or was killed leaves it
// at -1, so ok() is false. The limit holds for the start and for the run separately.
RunResult run(const QStringList& command, int limitMs, const QByteArray& input) {
    RunResult result;
    QProcess process;
    process.start(command.front(), command.mid(1));
    if (!process.waitForStarted(limitMs)) {
        result.err = process.errorString().toUtf8();
        return result;
    }
    if (!input.isEmpty())
        process.write(input);
    // A program that reads its input to the end would otherwise wait until the limit.
    process.closeWriteChannel();
    if (!process.waitForFinished(limitMs)) {
        result.timedOut = true;
        process.kill();
        // Waits for the kill to take effect, so that what the program wrote before it can be read
        // below.
        process.waitForFinished(1000);
    }
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    if (!result.timedOut && process.exitStatus() == QProcess::NormalExit)
        result.exitCode = process.exitCode();
    return result;
}

std::optional<QString> namespacesUnavailable() {
    if (::geteuid() != 0)
        return QStringLiteral("network namespaces need root");
    if (!QFileInfo::exists("/dev/net/tun"))
        return QStringLiteral("/dev/net/tun is missing");
    // A namespace of this thread's own shows whether the kernel allows any.
    int refusal = 0;
    // The empty name runs the work on a new thread without entering a namespace first, and the one
    // made here goes with that thread. errno belongs to the thread too, so it is copied before the
    // thread ends.
    inNamespace(QString(), [&] { refusal = ::unshare(CLONE_NEWNET) == 0 ? 0 : errno; });
    if (refusal != 0)
        return QStringLiteral("the kernel refuses a network namespace: ") +
               QString::fromUtf8(std::strerror(refusal));
    if (!run({"ip", "netns", "list"}).ok())
        return QStringLiteral("`ip netns` does not run");
    return std::nullopt;
}

Daemon::Daemon(const QStringList& command, const QProcessEnvironment& environment)
    : m_process(std::make_unique<QProcess>()) {
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    m_process->setProcessEnvironment(environment);
    // Also ended when the test dies before its destructors run.
    m_process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    m_process->start(command.front(), command.mid(1));
    // A failed start is not reported here; running() is false then.
    m_process->waitForStarted(5000);
}

Daemon::~Daemon() {
    if (m_process->state() == QProcess::NotRunning)
        return;
    m_process->terminate();
    if (!m_process->waitForFinished(1000)) {
        m_process->kill();
        m_process->waitForFinished(1000);
    }
}

// readAll() hands out only what came since the last call, so the bytes are gathered and each call
// returns the whole output so far. Decoding the whole also keeps a character together that arrived
// in two pieces.
QString Daemon::output() {
    m_output += m_process->readAll();
    return QString::fromUtf8(m_output);
}

// Stops at the first step that fails and keeps its command and output in m_error. The object
// exists all the same, so its destructor removes what had been made by then.
NamespacePair::NamespacePair() {
    removeLeftovers();
    const QString tag = kPrefix + QString::number(::getpid());
    const QStringList client{"ip", "-n", tag + "-c"};
    const QStringList peer{"ip", "-n", tag + "-p"};
    // The order matters: both namespaces come before the veth pair, whose far end is created
    // directly in the peer, and the links come before their addresses. With nodad the IPv6
    // addresses can be used at once, without waiting for duplicate detection.
    const std::vector<QStringList> steps{
        {"ip", "netns", "add", tag + "-c"},
        {"ip", "netns", "add", tag + "-p"},
        client + QStringList{"link", "set", "lo", "up"},
        peer + QStringList{"link", "set", "lo", "up"},
        client +
            QStringList{"link", "add", "veth0", "type", "veth", "peer", "name", "veth1", "netns", tag + "-p"},
        client + QStringList{"addr", "add", "10.201.0.1/24", "dev", "veth0"},
        client + QStringList{"addr", "add", "fd5a:201::1/64", "dev", "veth0", "nodad"},
        peer + QStringList{"addr", "add", "10.201.0.2/24", "dev", "veth1"},
        peer + QStringList{"addr", "add", "fd5a:201::2/64", "dev", "veth1", "nodad"},
        client + QStringList{"link", "set", "veth0", "up"},
        peer + QStringList{"link", "set", "veth1", "up"},
    };
    for (const QStringList& step : steps) {
        const RunResult result = run(step);
        if (!result.ok()) {
            m_error = result.describe(step);
            return;
        }
        // Of these steps only the two "ip netns add" have four words with netns second. The first
        // fills m_client, the next m_peer, and each only after it succeeded.
        if (step.size() == 4 && step[1] == QLatin1String("netns"))
            (m_client.isEmpty() ? m_client : m_peer) = step[3];
    }
}

NamespacePair::~NamespacePair() {
    for (const QString& ns : {m_client, m_peer}) {
        if (ns.isEmpty())
            continue;
        // This removes the name; the kernel keeps the namespace itself while a process or thread
        // is still in it.
        run({"ip", "netns", "del", ns});
        QDir("/etc/netns/" + ns).removeRecursively();
    }
    if (m_madeHostsFolder)
        QDir().rmdir("/etc/netns"); // only when nothing else is in it
}

QStringList NamespacePair::in(const QString& ns, const QStringList& command) {
    return QStringList{"ip", "netns", "exec", ns} + command;
}

// "ip netns exec" lays the files of /etc/netns/<name> over those in /etc. Work run by
// inNamespace() enters the network namespace alone and does not see this text.
bool NamespacePair::setHosts(const QString& ns, const QByteArray& text) {
    const QString folder = "/etc/netns/" + ns;
    // Looked up before mkpath() creates the folder. Once true it stays true, as a second call
    // finds the folder this object made.
    m_madeHostsFolder = m_madeHostsFolder || !QFileInfo::exists("/etc/netns");
    QFile file(folder + "/hosts");
    return QDir().mkpath(folder) && file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(text) == text.size();
}

// If the namespace cannot be entered the work is not run, so callers that name one begin with the
// failing result, false or empty, and let the work overwrite it. The join makes it sound for the
// work to capture the caller's locals by reference.
void inNamespace(const QString& ns, const std::function<void()>& work) {
    std::thread thread([&] {
        if (ns.isEmpty() || enterNamespace(ns))
            work();
    });
    thread.join();
}

// Returns once the server has bound its sockets or failed, so a client may connect straight away
// when listening() is true.
NamespaceServer::NamespaceServer(const QString& ns, Serve serve) {
    m_thread = std::thread([this, ns, serve = std::move(serve)] {
        if (enterNamespace(ns))
            serve(m_stop, m_ready);
        else
            m_ready = -1;
    });
    waitForReady(m_ready);
}

// The thread uses both flags of this object, so it has to end before they go.
NamespaceServer::~NamespaceServer() {
    m_stop = true;
    m_thread.join();
}

std::unique_ptr<NamespaceServer> udpEcho(const QString& ns, const QList<QHostAddress>& addresses,
                                         quint16 port) {
    return std::make_unique<NamespaceServer>(ns, [addresses, port](const std::atomic<bool>& stop,
                                                                   std::atomic<int>& ready) {
        // One socket for each address instead of one for all, so an answer leaves from the very
        // address that was asked.
        std::vector<Fd> sockets;
        bool bound = true;
        for (const QHostAddress& address : addresses) {
            const SocketAddress local = socketAddress(address, port);
            Fd socket(::socket(local.family, SOCK_DGRAM | SOCK_CLOEXEC, 0));
            // One failure is final: bound cannot become true again, and the server reports -1 even
            // if other addresses were bound.
            bound =
                bound && socket.valid() &&
                ::bind(socket.get(), reinterpret_cast<const sockaddr*>(&local.storage), local.length) == 0;
            sockets.push_back(std::move(socket));
        }
        ready = bound ? 1 : -1;
        std::vector<pollfd> entries;
        for (const Fd& socket : sockets)
            entries.push_back({socket.get(), POLLIN, 0});
        while (bound && !stop.load()) {
            if (::poll(entries.data(), entries.size(), 50) <= 0)
                continue;
            for (const pollfd& entry : entries) {
                if ((entry.revents & POLLIN) == 0)
                    continue;
                // Bytes of a datagram beyond 512 are cut off; the payload of udpRoundTrip() is far
                // shorter.
                char buffer[512];
                sockaddr_storage from{};
                // recvfrom() replaces this with the sender's real address length, so it is set
                // afresh for each datagram.
                socklen_t length = sizeof(from);
                const ssize_t size = ::recvfrom(entry.fd, buffer, sizeof(buffer), 0,
                                                reinterpret_cast<sockaddr*>(&from), &length);
                if (size > 0)
                    ::sendto(entry.fd, buffer, static_cast<size_t>(size), 0,
                             reinterpret_cast<sockaddr*>(&from), length);
            }
        }
    });
}

bool udpRoundTrip(const QString& ns, const QHostAddress& target, quint16 port, int limitMs) {
    bool answered = false;
    inNamespace(ns, [&] {
        const SocketAddress remote = socketAddress(target, port);
        const Fd socket(::socket(remote.family, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        // Connecting a UDP socket sends nothing; it fixes the target, so datagrams from other
        // addresses are not received.
        if (!socket.valid() ||
            ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&remote.storage), remote.length) != 0)
            return;
        const QByteArray payload = "zomel-echo-" + QByteArray::number(::getpid());
        QElapsedTimer timer;
        timer.start();
        // Each turn sends once and waits 200 ms or what is left. With a limit of 500 it sends at
        // about 0, 200 and 400 ms, and the last wait is 100 ms. The payload is the same each time,
        // so a late echo of an earlier send counts too.
        while (!answered && remaining(timer, limitMs) > 0) {
            ::send(socket.get(), payload.constData(), payload.size(), 0);
            if (!waitReadable(socket.get(),
                              static_cast<int>(std::min<qint64>(200, remaining(timer, limitMs)))))
                continue;
            char buffer[512];
            const ssize_t size = ::recv(socket.get(), buffer, sizeof(buffer), 0);
            answered =
                size == payload.size() && std::memcmp(buffer, payload.constData(), payload.size()) == 0;
        }
    });
    return answered;
}

std::unique_ptr<NamespaceServer> httpServer(const QString& ns, quint16 port, const QByteArray& body) {
    // The exact Content-Length lets httpGetThroughSocks() see the end of the body without waiting
    // for the connection to close.
    const QByteArray answer =
        "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(body.size()) +
        "\r\nConnection: close\r\n\r\n" + body;
    return std::make_unique<NamespaceServer>(ns, [port, answer](const std::atomic<bool>& stop,
                                                                std::atomic<int>& ready) {
        const SocketAddress local = socketAddress(QHostAddress::LocalHost, port);
        const Fd server(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        const int yes = 1;
        const bool bound =
            server.valid() && ::setsockopt(server.get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes)) == 0 &&
            ::bind(server.get(), reinterpret_cast<const sockaddr*>(&local.storage), local.length) == 0 &&
            ::listen(server.get(), 8) == 0;
        ready = bound ? 1 : -1;
        while (bound && !stop.load()) {
            if (!waitReadable(server.get(), 50))
                continue;
            // Connections are served one after another; others wait in the queue of listen(). If
            // the accept fails, the request stays empty and nothing is sent.
            const Fd connection(::accept4(server.get(), nullptr, nullptr, SOCK_CLOEXEC));
            QByteArray request;
            // The header may come in several pieces, so reading goes on to the blank line. A
            // client that closes early or stays silent for 2 s gets no answer.
            while (connection.valid() && !request.contains("\r\n\r\n") &&
                   waitReadable(connection.get(), 2000)) {
                char buffer[1024];
                const ssize_t size = ::recv(connection.get(), buffer, sizeof(buffer), 0);
                if (size <= 0)
                    break;
                request.append(buffer, size);
            }
            // With MSG_NOSIGNAL a client that has already gone makes the send fail; a SIGPIPE
            // would end the whole test process.
            if (request.contains("\r\n\r\n"))
                ::send(connection.get(), answer.constData(), answer.size(), MSG_NOSIGNAL);
        }
    });
}

bool tcpListening(const QString& ns, const QHostAddress& address, quint16 port, int limitMs) {
    bool listening = false;
    inNamespace(ns, [&] {
        const SocketAddress remote = socketAddress(address, port);
        QElapsedTimer timer;
        timer.start();
        while (!listening && remaining(timer, limitMs) > 0) {
            // A socket whose connect failed is not used again, so each attempt opens its own and
            // closes it at the end of the turn.
            const Fd socket(::socket(remote.family, SOCK_STREAM | SOCK_CLOEXEC, 0));
            listening = ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&remote.storage),
                                  remote.length) == 0;
            if (!listening)
                QThread::msleep(20);
        }
    });
    return listening;
}

// Each turn makes the whole exchange on a new socket: greeting, connect request, GET, answer. A
// step that fails starts the next turn, so a proxy that is not up yet, or cannot reach the host
// yet, is asked again. All waits share one deadline.
QByteArray httpGetThroughSocks(const QString& ns, quint16 socksPort, const QString& host, quint16 port,
                               int limitMs) {
    QByteArray answer;
    inNamespace(ns, [&] {
        QElapsedTimer timer;
        timer.start();
        const SocketAddress proxy = socketAddress(QHostAddress::LocalHost, socksPort);
        // Reads `size` bytes, or less when the peer ends or time runs out.
        const auto readSome = [&](int fd, qsizetype size) {
            QByteArray data;
            // Asks for no more than is still missing, so bytes that follow stay in the socket for
            // the next read.
            while (data.size() < size && waitReadable(fd, static_cast<int>(remaining(timer, limitMs)))) {
                char buffer[16];
                const ssize_t got =
                    ::recv(fd, buffer, std::min<size_t>(sizeof(buffer), size - data.size()), 0);
                if (got <= 0)
                    break;
                data.append(buffer, got);
            }
            return data;
        };
        // An HTTP answer up to the end of its body: the cores keep a
        // connection open for a while after the server has closed it.
        const auto readAnswer = [&](int fd) {
            QByteArray data;
            static const QRegularExpression length("\r\nContent-Length: (\\d+)\r\n",
                                                   QRegularExpression::CaseInsensitiveOption);
            while (waitReadable(fd, static_cast<int>(remaining(timer, limitMs)))) {
                char buffer[4096];
                const ssize_t got = ::recv(fd, buffer, sizeof(buffer), 0);
                if (got <= 0)
                    break;
                data.append(buffer, got);
                const qsizetype headerEnd = data.indexOf("\r\n\r\n");
                // Before the blank line has come, headerEnd is -1 and a single byte is searched,
                // which cannot match. Later the 2 keeps the line break the pattern needs after the
                // last header. With headerEnd 80 and a length of 5 the answer is complete at 80 +
                // 4 + 5 = 89 bytes. Without a length, reading goes on until the peer closes or
                // time runs out.
                const auto match = length.match(QString::fromLatin1(data.left(headerEnd + 2)));
                if (headerEnd >= 0 && match.hasMatch() &&
                    data.size() >= headerEnd + 4 + match.captured(1).toInt())
                    break;
            }
            return data;
        };
        const auto send = [](int fd, const QByteArray& data) {
            return ::send(fd, data.constData(), data.size(), MSG_NOSIGNAL) == data.size();
        };
        const QByteArray hostBytes = host.toLatin1();
        // SOCKS version 5, command connect, a reserved zero and address type 3, a host name, so
        // the proxy resolves the name itself. The size is given because the bytes contain a zero,
        // which would end a plain string.
        QByteArray connectRequest("\x05\x01\x00\x03", 4);
        // The name's length goes into one byte, so a host may have at most 255 bytes.
        connectRequest += char(hostBytes.size()) + hostBytes;
        // The port goes high byte first: 8080 is 0x1F90 and is sent as 1F, then 90.
        connectRequest += char(port >> 8);
        connectRequest += char(port & 0xff);
        const QByteArray get = "GET / HTTP/1.1\r\nHost: " + hostBytes + ":" + QByteArray::number(port) +
                               "\r\nUser-Agent: zomel-interop\r\nConnection: close\r\n\r\n";
        while (answer.isEmpty() && remaining(timer, limitMs) > 0) {
            const Fd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
            if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&proxy.storage), proxy.length) !=
                0) {
                QThread::msleep(50);
                continue;
            }
            // Offers one method, 0 for no authentication, and goes on only if the server picks it.
            if (!send(socket.get(), QByteArray("\x05\x01\x00", 3)) ||
                readSome(socket.get(), 2) != QByteArray("\x05\x00", 2) || !send(socket.get(), connectRequest))
                continue;
            // A reply with an IPv4 address has 4 + 4 + 2 = 10 bytes, and its second byte is 0 on
            // success. It has to be read off first, or it would stand before the HTTP answer.
            const QByteArray reply = readSome(socket.get(), 10);
            if (reply.size() < 2 || reply[1] != 0 || !send(socket.get(), get))
                continue;
            answer = readAnswer(socket.get());
        }
    });
    return answer;
}

} // namespace zm::interop
