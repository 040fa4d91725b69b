/*
 * Destroys a QObject on the thread of the application object, directly or by a blocking hand-over
 * from another thread.
 */
#include "corelith/PluginGui.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPointer>
#include <QThread>

namespace opalyn::core::PluginGui {

void deleteQObjectOnApplicationThread(QObject* object)
{
    if (!object) {
        qWarning() << "GuiApplicationThreadDelete: object 为空，跳过销毁";
        return;
    }
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        qWarning() << "GuiApplicationThreadDelete: 无 QCoreApplication 实例";
        if (object->thread() == QThread::currentThread())
            delete object;
        return;
    }
    if (QThread::currentThread() == app->thread()) {
        delete object;
        return;
    }
    QPointer<QObject> guard(object);
    // The caller waits here until the application thread's event loop runs the lambda; if the
    // object died meanwhile, guard is null and the delete does nothing.
    QMetaObject::invokeMethod(
        app, [guard] { delete guard.data(); }, Qt::BlockingQueuedConnection);
}

} // namespace opalyn::core::PluginGui
