#pragma once

#include "core/network/http/http_message.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <optional>

namespace zm::test {

// A plain HTTP server on loopback that answers each request with raw bytes
// chosen by the test, on the test's own event loop.
class ScriptedHttpServer : public QObject {
public:
    struct Request {
        int connection = 0;    // 1-based, in order of acceptance
        int indexOnConnection; // 1-based
        QByteArray method;
        QByteArray target;
        HeaderList headers;
        QByteArray body;
    };
    struct Reply {
        QByteArray bytes;
        bool close = false; // close the connection after writing
    };
    // nullopt: never answer (the connection stays open).
    using Handler = std::function<std::optional<Reply>(const Request&)>;

    explicit ScriptedHttpServer(Handler handler);
    ~ScriptedHttpServer() override;

    quint16 port() const { return m_server.serverPort(); }
    int connections() const { return m_connections; }
    const std::vector<Request>& requests() const { return m_requests; }
    // Connections accepted from now on are never read, so their buffers fill up.
    bool readPaused = false;

    static Reply json(const QByteArray& body, int status = 200);

    // Closes every connection it accepted, as a server ends idle ones.
    void closeConnections();
    // Writes `bytes` on every connection it accepted: the rest of an answer
    // that a handler began.
    void writeToConnections(const QByteArray& bytes);

private:
    void serve(QTcpSocket* socket, int connection);

    Handler m_handler;
    QTcpServer m_server;
    int m_connections = 0;
    std::vector<Request> m_requests;
};

} // namespace zm::test
