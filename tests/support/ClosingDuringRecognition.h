#pragma once

#include <QCoreApplication>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>

#include <atomic>

// Closing a recognition window while its engine runs: the window goes at once, the call
// finishes on its own afterwards, and its result reaches nothing. The engine is held until the
// window is gone, so a close that waited for it would see it finished.
class ClosingDuringRecognition
{
public:
    ClosingDuringRecognition() = delete;

    // Panel is a result window with setRecognizer, startWithCapture and isRecognizing; its
    // engine returns lateResult once let go.
    template <typename Panel, typename Result>
    static void check(const QPixmap& capture, const Result& lateResult)
    {
        std::atomic<bool> finished{false};
        QSemaphore release;
        QPointer<Panel> window = new Panel;
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setRecognizer([&finished, &release, lateResult](const QImage&) {
            release.tryAcquire(1, 60000);
            finished = true;
            return lateResult;
        });
        window->startWithCapture(capture);
        window->show();
        QVERIFY(window->isRecognizing());
        window->close();
        QTRY_VERIFY(window.isNull());
        QVERIFY(!finished.load());
        release.release();
        QTRY_VERIFY(finished.load());
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }
};
