#pragma once

#include <QDebug>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>

#include <functional>
#include <utility>

// Binds a reply to a handler that does not outlive its owner: the connection ends with the
// owner, and a reply that still arrives after it has gone is only deleted. The handler gets the
// owner and `finish`, which schedules the reply's deletion; every path of it calls `finish`
// once (or deletes the reply itself).
template <typename Owner, typename Handler>
void connectReplyWhenFinished(Owner* owner, QNetworkReply* reply, Handler&& handler)
{
    if (!reply)
        return;
    QPointer<Owner> guard(owner);
    QObject::connect(reply, &QNetworkReply::finished, owner,
                     [guard, reply, handler = std::forward<Handler>(handler)]() mutable {
                         const std::function<void()> finish = [reply] { reply->deleteLater(); };
                         if (!guard) {
                             qWarning() << "[Recorder] NetworkReplyGuard: owner already destroyed, discarding reply";
                             finish();
                             return;
                         }
                         handler(guard.data(), finish);
                     });
}
