#include "AppComposition.h"
#include "RecorderFfmpegPreload.h"
#include "SingleInstanceGuard.h"
#include "StartFailureNotice.h"
#include "TerminationSignalWatcher.h"

#include <contracts/EventTopics.h>
#include <platform/DescriptorReserve.h>
#include <platform/ProcessHeap.h>
#include <corelith/AppEventBus.h>
#include <corelith/CrashHandler.h>
#include <velkit/UiLanguage.h>
#include <velkit/VelkitStyle.h>

#include "CaptureExportPaths.h"
#include "ScreenshotLanguage.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QThread>

namespace {

// The first instance listens once its modules are up, which can take a few seconds on a busy
// machine: a second start waits that long before it says nobody answers.
constexpr int kNotifyAttempts = 50;
constexpr int kNotifyPauseMs = 200;

int runSecondInstance(const SingleInstanceGuard& guard)
{
    qInfo() << "[应用] 已有实例在运行，通知主进程后退出";
    for (int attempt = 0; attempt < kNotifyAttempts; ++attempt) {
        if (guard.notifyPrimaryInstance())
            return 0;
        QThread::msleep(kNotifyPauseMs);
    }
    qWarning() << "[应用] 通知主实例失败（主进程可能尚未就绪或无响应）";
    // The lock is held, but nobody answers: this start did not reach a running program.
    return StartFailureNotice::show(UiLanguage::tr("app.instanceNotAnswering"));
}

void announceSecondInstance(const AppComposition& composition)
{
    AppEventBus* bus = composition.eventBus();
    if (!bus) {
        qWarning() << "[应用] 次实例通知：AppEventBus 不可用";
        return;
    }
    bus->postEvent(Event(QString::fromLatin1(RecorderTopic::AlreadyRunningTopic)));
    qInfo() << "[应用] 已向 AppEventBus 发布 alreadyRunning";
}

} // namespace

int main(int argc, char** argv)
{
    ProcessHeap::keepFreedMemory();
    // Room to say that the files have run out, when they do.
    DescriptorReserve::hold();
    preloadRecorderBundledFfmpegEarly();
    opalyn::core::installCrashHandler(opalyn::core::CrashHandlerOptions{});
    opalyn::core::installEarlyWinIdeMessageHook();

    // Screen grabs and global key grabs need X11; Wayland sessions run us through XWayland.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    // Recordings are FFmpeg files already; Qt's GStreamer backend may lack the plug-ins to
    // decode their previews.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    QApplication app(argc, argv);
    applyDefaultUiApplicationFont(&app);

    ScreenshotLanguage::applyStoredPreference();

    SingleInstanceGuard guard;
    if (!guard.tryBecomePrimary()) {
        if (guard.lockUnavailable())
            return StartFailureNotice::show(UiLanguage::tr("app.instanceLockUnavailable")
                                                .arg(QDir::toNativeSeparators(SingleInstanceGuard::lockFilePath())));
        return runSecondInstance(guard);
    }

    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.5"));
    opalyn::core::notifyCrashHandlerReady(QCoreApplication::applicationName(),
                                          QCoreApplication::applicationVersion());
    QGuiApplication::setQuitOnLastWindowClosed(false);

    AppComposition composition;
    if (!composition.start([] { QCoreApplication::quit(); })) {
        qCritical() << "[应用] AppComposition 启动失败";
        return 1;
    }

    guard.startIpcServer();
    QObject::connect(&guard, &SingleInstanceGuard::secondInstanceDetected, &app,
                     [&composition] { announceSecondInstance(composition); });

    TerminationSignalWatcher termination;
    QObject::connect(&termination, &TerminationSignalWatcher::terminationRequested, &app,
                     [](int) { QCoreApplication::quit(); });

    const int code = QApplication::exec();
    composition.stop();
    return code;
}
