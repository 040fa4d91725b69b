// screendetect-probe --at X,Y [--fine]
// Runs one detection at a native desktop point against the running X server and prints the
// result as the compact JSON payload the event bus carries. --fine also freezes the screens
// and runs the fine pipeline on the worker threads.

#include "ScreenDetectJson.h"
#include "ScreenDetectService.h"

#include <contracts/EventTopics.h>
#include <corelith/AppEventBus.h>
#include <corelith/Event.h>
#include <corelith/EventHandler.h>

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTextStream>
#include <QTimer>

#include <cstdio>

namespace {

// Prints a payload and ends the event loop. The text is captured by value, so it outlives the
// event. The queued call runs on the application's thread whichever thread delivers the event, and
// it waits for app.exec if the loop has not started, where a direct quit would be lost.
class PayloadPrinter : public EventHandler
{
public:
    void handleEvent(const Event& event) override
    {
        const QString payload = event.getProperty(QString::fromLatin1(ScreenDetectProps::Payload)).toString();
        QMetaObject::invokeMethod(qApp, [payload] {
            QTextStream(stdout) << payload << Qt::endl;
            qApp->quit();
        }, Qt::QueuedConnection);
    }
};

} // namespace

int main(int argc, char** argv)
{
    // Has to precede the QGuiApplication constructor, which reads the variable. A platform already
    // set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Detects the window under a desktop point."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("at"), QStringLiteral("Native desktop point."), QStringLiteral("X,Y")});
    parser.addOption({QStringLiteral("fine"), QStringLiteral("Run the fine pipeline as well.")});
    parser.process(app);

    const QStringList parts = parser.value(QStringLiteral("at")).split(QLatin1Char(','));
    bool okX = false;
    bool okY = false;
    // value() gives an empty string for an index past the end, so a missing coordinate fails in
    // toInt; a third one, as in 1,2,3, is caught by the size check.
    const QPoint at(parts.value(0).trimmed().toInt(&okX), parts.value(1).trimmed().toInt(&okY));
    if (parts.size() != 2 || !okX || !okY) {
        std::fprintf(stderr, "usage: screendetect-probe --at X,Y [--fine]\n");
        return 2;
    }

    QRect desktop;
    QList<ScreenDetectScreenInfo> screens;
    for (QScreen* screen : QGuiApplication::screens()) {
        desktop = desktop.united(screen->geometry());
        screens.append({screen->geometry(), screen->devicePixelRatio()});
    }
    // The scene point of the native point, through the screen that holds it.
    QPointF scenePos = at;
    for (const ScreenDetectScreenInfo& s : screens) {
        const double r = std::max(s.devicePixelRatio, 1.0);
        // Native origins are the scene origins times the ratio. For a screen at scene x 1280 with
        // ratio 1.5, native x starts at 1920, and native 1950 becomes 30 / 1.5 + 1280 = 1300. A
        // point on no screen keeps its native coordinates.
        const QRectF physical(s.geometry.x() * r, s.geometry.y() * r, s.geometry.width() * r, s.geometry.height() * r);
        if (physical.contains(at)) {
            scenePos = (QPointF(at) - physical.topLeft()) / r + s.geometry.topLeft();
            break;
        }
    }

    ScreenDetectService service;
    AppEventBus bus;
    service.setEventBus(&bus);
    const quint64 sessionId = 1;

    ScreenDetectRequest request;
    request.sessionId = sessionId;
    request.generation = 1;
    request.globalPos = at;
    request.scenePos = scenePos;
    request.sceneBounds = desktop;

    if (!parser.isSet(QStringLiteral("fine"))) {
        // detectHoverFast returns its result directly, so this path needs neither an image nor the
        // event loop.
        service.beginCaptureSession(sessionId, desktop, screens, QImage(), {});
        request.mode = 0;
        QTextStream(stdout) << ScreenDetectJson::resultToPayload(service.detectHoverFast(request)) << Qt::endl;
        service.endCaptureSession(sessionId);
        return 0;
    }

    QImage snapshot(desktop.size(), QImage::Format_RGB32);
    // Screens of unequal size leave parts of the united rectangle unpainted; these stay black
    // instead of undefined.
    snapshot.fill(Qt::black);
    {
        QPainter painter(&snapshot);
        // Image coordinates start at 0 while the desktop may start below it: with a desktop from x
        // -1280, a screen at x 0 is painted at 1280.
        for (QScreen* screen : QGuiApplication::screens())
            painter.drawPixmap(screen->geometry().topLeft() - desktop.topLeft(), screen->grabWindow(0));
    }
    PayloadPrinter printer;
    // Subscribed before the request goes out, so that the result cannot arrive unheard.
    bus.subscribe(&printer, {QString::fromLatin1(ScreenDetectTopic::DetectionFinishedTopic)});
    service.beginCaptureSession(sessionId, desktop, screens, snapshot, {});
    request.mode = 1;
    service.requestHoverDetection(request);
    // The exit code is 1 here and 0 when the printer quits the loop.
    QTimer::singleShot(5000, &app, [] {
        std::fprintf(stderr, "no fine result within 5 s\n");
        qApp->exit(1);
    });
    const int code = app.exec();
    // The bus was given a pointer to this local object, which is destroyed before the bus is.
    bus.unsubscribeAll(&printer);
    return code;
}
