#include "core/network/http/socket_peek.h"

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <cerrno>
#include <sys/socket.h>
#endif

namespace zm {

bool peerEndedOrSent(const QAbstractSocket& socket) {
    const qintptr descriptor = socket.socketDescriptor();
    if (descriptor == -1)
        return false;
    char byte = 0;
#ifdef Q_OS_WIN
    // Qt keeps its sockets non-blocking, so a quiet one answers at once.
    const int peeked = ::recv(static_cast<SOCKET>(descriptor), &byte, 1, MSG_PEEK);
    if (peeked == SOCKET_ERROR)
        return WSAGetLastError() != WSAEWOULDBLOCK;
#else
    const auto peeked = ::recv(static_cast<int>(descriptor), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (peeked < 0)
        return errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
#endif
    // 0: the peer's end of the stream; more: bytes nobody asked for.
    return true;
}

} // namespace zm
