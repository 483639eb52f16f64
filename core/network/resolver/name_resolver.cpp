/*
 * Turns QHostInfo's callback into a coroutine result: the callback completes `done`, and the
 * waiting lookup then returns the addresses or throws LookupError.
 */
#include "core/network/resolver/name_resolver.h"

#include "core/async/completion.h"

#include <QHostInfo>

namespace zm {

Task<QList<QHostAddress>> SystemNameResolver::lookup(QString host) {
    Completion<QHostInfo> done;
    QHostInfo::lookupHost(host, [done](const QHostInfo& info) mutable { done.setValue(info); });
    const QHostInfo info = co_await done.wait();
    if (info.error() != QHostInfo::NoError && info.error() != QHostInfo::HostNotFound)
        throw LookupError("name lookup failed");
    if (info.error() == QHostInfo::HostNotFound)
        throw LookupError("host not found");
    // An answer with neither error nor addresses comes back as an empty list.
    co_return info.addresses();
}

} // namespace zm
