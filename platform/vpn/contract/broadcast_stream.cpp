#include "platform/vpn/contract/broadcast_stream.h"

#include "core/errors/errors.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMetaObject>

namespace zm::vpn::detail {

void reportListenerError(std::exception_ptr error) {
    qWarning().noquote() << "stream listener failed:" << describeException(error);
}

void postToLoop(std::function<void()> deliver) {
    // The application object outlives every stream, so a delivery never runs
    // inside the event of an object that it destroys.
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(deliver), Qt::QueuedConnection);
}

} // namespace zm::vpn::detail
