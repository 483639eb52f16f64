/*
 * Accepts loopback connections and answers requests with whatever bytes the handler returns. Each
 * connection has its own buffer, which collects input until the headers and the declared body are
 * there; the request is then recorded, handed to the handler and answered. Accepted sockets become
 * direct children of the server object, and that is how later calls find them.
 */
#include "tests/core/network/support/scripted_http_server.h"

#include <memory>

namespace zm::test {

ScriptedHttpServer::ScriptedHttpServer(Handler handler)
    : m_handler(std::move(handler)) {
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            // The socket starts out as a child of m_server, where findChildren on this object
            // would not see it.
            socket->setParent(this);
            ++m_connections;
            // With a bounded buffer and no reader Qt stops taking data from the system, so the
            // sender is held up.
            if (readPaused)
                socket->setReadBufferSize(4096);
            else
                serve(socket, m_connections);
        }
    });
}

ScriptedHttpServer::~ScriptedHttpServer() = default;

ScriptedHttpServer::Reply ScriptedHttpServer::json(const QByteArray& body, int status) {
    return {"HTTP/1.1 " + QByteArray::number(status) +
            " X\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
            "\r\n\r\n" + body};
}

void ScriptedHttpServer::closeConnections() {
    for (QTcpSocket* socket : findChildren<QTcpSocket*>(Qt::FindDirectChildrenOnly))
        socket->disconnectFromHost();
}

void ScriptedHttpServer::writeToConnections(const QByteArray& bytes) {
    for (QTcpSocket* socket : findChildren<QTcpSocket*>(Qt::FindDirectChildrenOnly))
        socket->write(bytes);
}

void ScriptedHttpServer::serve(QTcpSocket* socket, int connection) {
    // Shared with the lambda, as both must outlive this call and last as long as the connection.
    auto buffer = std::make_shared<QByteArray>();
    auto served = std::make_shared<int>(0);
    connect(socket, &QIODevice::readyRead, this, [this, socket, connection, buffer, served] {
        buffer->append(socket->readAll());
        // One read may bring several requests or part of one, so the loop runs until the rest is
        // incomplete.
        while (true) {
            const auto end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            Request request;
            request.connection = connection;
            const QList<QByteArray> lines = buffer->left(end).split('\n');
            const QList<QByteArray> start = lines.first().trimmed().split(' ');
            request.method = start.value(0);
            request.target = start.value(1);
            qsizetype length = 0;
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const QByteArray line = lines[i].trimmed();
                const auto colon = line.indexOf(':');
                request.headers.emplace_back(line.left(colon), line.mid(colon + 1).trimmed());
                if (line.left(colon).compare("content-length", Qt::CaseInsensitive) == 0)
                    length = line.mid(colon + 1).trimmed().toLongLong();
            }
            // The 4 is the blank-line mark. Nothing has been removed yet, so the headers are
            // simply parsed again when more data comes.
            if (buffer->size() < end + 4 + length)
                return;
            request.body = buffer->mid(end + 4, length);
            buffer->remove(0, end + 4 + length);
            request.indexOnConnection = ++*served;
            // Recorded before the handler runs, so unanswered requests are listed too.
            m_requests.push_back(request);
            const auto reply = m_handler(request);
            if (!reply)
                continue;
            socket->write(reply->bytes);
            if (reply->close) {
                // Qt sends the pending bytes before it closes.
                socket->disconnectFromHost();
                return;
            }
        }
    });
}

} // namespace zm::test
