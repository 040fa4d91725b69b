#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QUrl>

#include <functional>

// A small HTTP/1.1 server on 127.0.0.1 for tests of the web API client and its callers.
// It answers with the API's reply envelope or with any raw reply a test sets up, and
// records every request it saw.
class LoopbackApiServer : public QObject
{
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QByteArray target; // path and query as sent
        QHash<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };
    struct Reply {
        int status = 200;
        QByteArray contentType = "application/json";
        QByteArray body;
        int delayMs = 0; // answer late, for time-out tests
        bool closeWithoutAnswer = false;
        // Keep the connection open and never answer (a server that hangs).
        bool neverAnswer = false;
        QByteArray declaredLength; // override Content-Length (truncated downloads)
        QList<QPair<QByteArray, QByteArray>> headers; // further headers, e.g. Location
        // A body of this many bytes, made while it is sent and never held whole (large replies).
        qint64 generatedLength = -1;
        // Paced sending: pieces of chunkSize bytes, one every chunkIntervalMs (trickles, pauses).
        int chunkSize = 0;
        int chunkIntervalMs = 0;
        // No Content-Length: the body ends when the server closes the connection.
        bool withoutLength = false;
    };
    using Handler = std::function<Reply(const Request&)>;

    explicit LoopbackApiServer(QObject* parent = nullptr);

    bool listen(const QHostAddress& address = QHostAddress::LocalHost);
    quint16 port() const;
    // The base that "OPALYN_API_BASE" takes: "http://127.0.0.1:<port>/api/v1/front".
    QString apiBase() const;
    // An address on this server; the host is the address it listens on.
    QUrl url(const QString& path) const;

    // Route by path (without query); unrouted paths get 404 with an envelope code of 404.
    void route(const QString& path, Handler handler);
    void routeEnvelope(const QString& path, int code, const QJsonObject& data = {},
                       const QString& message = {});

    static QByteArray envelope(int code, const QJsonObject& data = {}, const QString& message = {});

    QList<Request> requests() const { return m_requests; }

signals:
    void requestReceived(const LoopbackApiServer::Request& request);

private:
    void onNewConnection();
    void answer(class QTcpSocket* socket, const Request& request);
    static void send(QTcpSocket* socket, const Reply& reply);

    QTcpServer m_server;
    QHash<QString, Handler> m_routes;
    QList<Request> m_requests;
};
