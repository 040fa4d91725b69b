#include "support/LoopbackApiServer.h"

#include <QJsonDocument>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

LoopbackApiServer::LoopbackApiServer(QObject* parent) : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &LoopbackApiServer::onNewConnection);
}

bool LoopbackApiServer::listen()
{
    return m_server.listen(QHostAddress::LocalHost, 0);
}

quint16 LoopbackApiServer::port() const
{
    return m_server.serverPort();
}

QString LoopbackApiServer::apiBase() const
{
    return QStringLiteral("http://127.0.0.1:%1/api/v1/front").arg(port());
}

QUrl LoopbackApiServer::url(const QString& path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path));
}

void LoopbackApiServer::route(const QString& path, Handler handler)
{
    m_routes.insert(path, std::move(handler));
}

void LoopbackApiServer::routeEnvelope(const QString& path, int code, const QJsonObject& data,
                                      const QString& message)
{
    const QByteArray body = envelope(code, data, message);
    route(path, [body](const Request&) {
        Reply reply;
        reply.body = body;
        return reply;
    });
}

QByteArray LoopbackApiServer::envelope(int code, const QJsonObject& data, const QString& message)
{
    QJsonObject root{{"code", code}, {"message", message}};
    if (!data.isEmpty())
        root.insert("data", data);
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

void LoopbackApiServer::onNewConnection()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            // Serve every complete request in the buffer (keep-alive connections).
            for (;;) {
                const int headerEnd = buffer->indexOf("\r\n\r\n");
                if (headerEnd < 0)
                    return;
                const QList<QByteArray> lines = buffer->left(headerEnd).split('\n');
                Request request;
                const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
                request.method = first.value(0);
                request.target = first.value(1);
                for (int i = 1; i < lines.size(); ++i) {
                    const int colon = lines[i].indexOf(':');
                    if (colon > 0)
                        request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                               lines[i].mid(colon + 1).trimmed());
                }
                const int length = request.headers.value("content-length", "0").toInt();
                if (buffer->size() < headerEnd + 4 + length)
                    return;
                request.body = buffer->mid(headerEnd + 4, length);
                buffer->remove(0, headerEnd + 4 + length);
                m_requests.append(request);
                emit requestReceived(request);
                answer(socket, request);
            }
        });
    }
}

void LoopbackApiServer::answer(QTcpSocket* socket, const Request& request)
{
    const QString path = QString::fromUtf8(request.target.left(request.target.indexOf('?') < 0
                                                                   ? request.target.size()
                                                                   : request.target.indexOf('?')));
    Reply reply;
    if (const auto it = m_routes.constFind(path); it != m_routes.constEnd())
        reply = it.value()(request);
    else
        {
        reply.status = 404;
        reply.body = envelope(404, {}, QStringLiteral("not found"));
    }

    QPointer<QTcpSocket> guard(socket);
    auto send = [guard, reply] {
        if (!guard)
            return;
        if (reply.closeWithoutAnswer) {
            guard->disconnectFromHost();
            return;
        }
        QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " X\r\n";
        head += "Content-Type: " + reply.contentType + "\r\n";
        head += "Content-Length: "
                + (reply.declaredLength.isEmpty() ? QByteArray::number(reply.body.size()) : reply.declaredLength)
                + "\r\n";
        head += "Connection: keep-alive\r\n\r\n";
        guard->write(head + reply.body);
        if (!reply.declaredLength.isEmpty())
            guard->disconnectFromHost();
    };
    if (reply.delayMs > 0)
        QTimer::singleShot(reply.delayMs, this, send);
    else
        send();
}
