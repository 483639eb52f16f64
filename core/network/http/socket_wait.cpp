#include "core/network/http/socket_wait.h"

#include <QMetaObject>
#include <QSslSocket>

namespace zm {
namespace {

QObject& loopTarget() {
    // Never deleted: a queued call must always find its receiver.
    static QObject* target = new QObject();
    return *target;
}

} // namespace

void postToLoop(std::function<void()> call) {
    QMetaObject::invokeMethod(&loopTarget(), std::move(call), Qt::QueuedConnection);
}

Task<Wake> nextSocketEvent(QAbstractSocket& socket, Clock& clock, std::optional<Millis> timeout,
                           const Cancellation& cancel) {
    if (cancel.cancelled())
        co_return Wake::Cancelled;
    auto done = std::make_shared<Completion<Wake>>();
    std::weak_ptr<Completion<Wake>> weak = done;
    auto wake = [weak](Wake reason) {
        postToLoop([weak, reason] {
            if (auto d = weak.lock())
                d->setValue(reason);
        });
    };
    auto activity = [wake] { wake(Wake::Activity); };
    {
        // Direct connections that only post; they vanish with `links`.
        QObject links;
        QObject::connect(&socket, &QIODevice::readyRead, &links, activity);
        QObject::connect(&socket, &QIODevice::bytesWritten, &links, activity);
        QObject::connect(&socket, &QAbstractSocket::stateChanged, &links, activity);
        QObject::connect(&socket, &QAbstractSocket::errorOccurred, &links, activity);
        if (auto* tls = qobject_cast<QSslSocket*>(&socket)) {
            QObject::connect(tls, &QSslSocket::encrypted, &links, activity);
            QObject::connect(tls, &QSslSocket::encryptedBytesWritten, &links, activity);
            QObject::connect(tls, &QSslSocket::sslErrors, &links, activity);
        }
        Timer timer;
        if (timeout)
            timer = clock.after(*timeout, [wake] { wake(Wake::TimedOut); });
        auto registration = cancel.onCancel([wake] { wake(Wake::Cancelled); });
        const Wake reason = co_await done->wait();
        co_return reason;
    }
}

} // namespace zm
