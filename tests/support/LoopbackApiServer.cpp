/*
 * Answers HTTP requests from handlers kept by path. A connection gathers its bytes in a buffer of
 * its own; once a whole request is there it is recorded, announced by signal and passed to
 * answer(), which picks the reply, and send() then writes it at once, in pieces or not at all.
 * Everything runs from socket and timer events, so the thread that owns the server needs a running
 * event loop. listen() has to succeed before port() and the addresses built from it mean anything.
 */
#include "support/LoopbackApiServer.h"

#include <QJsonDocument>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

LoopbackApiServer::LoopbackApiServer(QObject* parent) : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &LoopbackApiServer::onNewConnection);
}

bool LoopbackApiServer::listen(const QHostAddress& address)
{
    // Port 0 lets the system pick a free port, so servers of parallel test runs do not collide;
    // port() tells which one it was.
    return m_server.listen(address, 0);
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
    // The path goes in last, so a percent sign in it, as in "/a%20b", is not taken for a place
    // marker by a later arg().
    return QUrl(QStringLiteral("http://%1:%2%3").arg(m_server.serverAddress().toString()).arg(port()).arg(path));
}

void LoopbackApiServer::route(const QString& path, Handler handler)
{
    m_routes.insert(path, std::move(handler));
}

void LoopbackApiServer::routeEnvelope(const QString& path, int code, const QJsonObject& data,
                                      const QString& message)
{
    const QByteArray body = envelope(code, data, message);
    // The body is built once and copied into the handler. The HTTP status stays 200 whatever the
    // envelope's code is.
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
                // Incomplete body: nothing has been taken from the buffer, so the next readyRead
                // parses the request again from its start. With the blank line found at 24 and a
                // Content-Length of 10, 24 + 4 + 10 = 38 bytes are needed.
                if (buffer->size() < headerEnd + 4 + length)
                    return;
                request.body = buffer->mid(headerEnd + 4, length);
                buffer->remove(0, headerEnd + 4 + length);
                // Recorded before the signal, so a slot finds the request in requests(), and
                // signalled before the route is looked up, so a directly connected slot can still
                // set the reply.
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
    else {
        reply.status = 404;
        reply.body = envelope(404, {}, QStringLiteral("not found"));
    }

    // The socket deletes itself after a disconnect, which may happen during the delay; the guard
    // is then null and the reply is dropped.
    QPointer<QTcpSocket> guard(socket);
    auto later = [guard, reply] {
        if (guard)
            send(guard, reply);
    };
    if (reply.delayMs > 0)
        QTimer::singleShot(reply.delayMs, this, later);
    else
        later();
}

void LoopbackApiServer::send(QTcpSocket* socket, const Reply& reply)
{
    if (reply.neverAnswer)
        return;
    if (reply.closeWithoutAnswer) {
        socket->disconnectFromHost();
        return;
    }
    const qint64 length = reply.generatedLength >= 0 ? reply.generatedLength : reply.body.size();
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " X\r\n";
    head += "Content-Type: " + reply.contentType + "\r\n";
    if (!reply.withoutLength)
        head += "Content-Length: "
                + (reply.declaredLength.isEmpty() ? QByteArray::number(length) : reply.declaredLength) + "\r\n";
    for (const auto& [name, value] : reply.headers)
        head += name + ": " + value + "\r\n";
    head += reply.withoutLength ? "Connection: close\r\n\r\n" : "Connection: keep-alive\r\n\r\n";
    // Without a length only the close marks the end of the body, and a client promised more bytes
    // than it gets would wait on an open connection. disconnectFromHost() still sends what is
    // already written.
    const bool closeAfter = reply.withoutLength || !reply.declaredLength.isEmpty();

    if (reply.generatedLength < 0 && reply.chunkIntervalMs <= 0) {
        socket->write(head + reply.body);
        if (closeAfter)
            socket->disconnectFromHost();
        return;
    }

    // Sent piece by piece; the sender lives on the socket, so a client that goes away ends it.
    socket->write(head);
    struct Progress
    {
        qint64 sent = 0;
    };
    // Shared, because sendPiece is copied into the timer's connection or into fill, and the copies
    // must go on from the same position.
    auto progress = std::make_shared<Progress>();
    auto* sender = new QObject(socket);
    const qint64 piece = reply.chunkSize > 0 ? reply.chunkSize : 64 * 1024;
    auto sendPiece = [socket, reply, length, piece, progress, closeAfter, sender] {
        if (progress->sent >= length)
            return;
        const qint64 size = qMin(piece, length - progress->sent);
        const QByteArray bytes = reply.generatedLength >= 0 ? QByteArray(int(size), 'x')
                                                            : reply.body.mid(int(progress->sent), int(size));
        socket->write(bytes);
        progress->sent += size;
        if (progress->sent >= length) {
            sender->deleteLater();
            if (closeAfter)
                socket->disconnectFromHost();
        }
    };
    if (reply.chunkIntervalMs > 0) {
        auto* timer = new QTimer(sender);
        QObject::connect(timer, &QTimer::timeout, sender, sendPiece);
        timer->start(reply.chunkIntervalMs);
        // The first piece goes now, not after one interval: 10 bytes in fours every 100 ms leave
        // at about 0, 100 and 200 ms.
        sendPiece();
        return;
    }
    // As fast as the client reads, with little held in the socket's buffer.
    auto fill = [socket, sendPiece, progress, length] {
        while (progress->sent < length && socket->bytesToWrite() < 256 * 1024)
            sendPiece();
    };
    QObject::connect(socket, &QTcpSocket::bytesWritten, sender, fill);
    fill();
}
