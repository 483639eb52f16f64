/*
 * Races three signals for one connect attempt: the socket's connected signal, its error signal and
 * a timer on the injected clock all complete the same value. The coroutine wakes on that value and
 * reads the clock before any cleanup, so the time taken to close the socket is not part of the
 * result.
 */
#include "platform/vpn/wireguard/tcp_probe.h"

#include "core/async/completion.h"
#include "core/async/delete_later.h"

#include <QTcpSocket>

#include <memory>

namespace zm::vpn {

QtTcpProbe::QtTcpProbe(Clock& clock)
    : m_clock(clock) {}

Task<std::optional<qint64>> QtTcpProbe::connectMs(QString host, int port, Millis limit) {
    std::unique_ptr<QTcpSocket, DeleteLater> socket(new QTcpSocket);
    Completion<bool> done;
    QObject::connect(socket.get(), &QTcpSocket::connected, socket.get(),
                     [done]() mutable { done.setValue(true); });
    QObject::connect(socket.get(), &QTcpSocket::errorOccurred, socket.get(),
                     [done](QAbstractSocket::SocketError) mutable { done.setValue(false); });
    Timer deadline = m_clock.after(limit, [done]() mutable { done.setValue(false); });
    const qint64 started = m_clock.monotonicMs();
    socket->connectToHost(host, static_cast<quint16>(port));
    const bool connected = co_await done.wait();
    const qint64 elapsed = m_clock.monotonicMs() - started;
    deadline.stop();
    socket->abort();
    if (!connected)
        co_return std::nullopt;
    co_return elapsed;
}

} // namespace zm::vpn
