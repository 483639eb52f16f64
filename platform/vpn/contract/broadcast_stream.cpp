#include "platform/vpn/contract/broadcast_stream.h"

#include "core/errors/errors.h"

#include <QDebug>
#include <QMetaObject>

namespace zm::vpn::detail {

void reportListenerError(std::exception_ptr error) {
    qWarning().noquote() << "stream listener failed:" << describeException(error);
}

void postToLoop(QObject* context, std::function<void()> deliver) {
    QMetaObject::invokeMethod(context, std::move(deliver), Qt::QueuedConnection);
}

} // namespace zm::vpn::detail
