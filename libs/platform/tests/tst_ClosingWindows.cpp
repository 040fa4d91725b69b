#include "ClosingWindows.h"
#include "ScreenGrabber.h"
#include "ScreenGrabberFactory.h"

#include <support/X11TestMain.h>

#include <QTest>
#include <QWidget>

namespace {

constexpr QRgb kWindowColour = 0xffff00ff;

int pixelsOfColour(const QImage& image, QRgb colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += (image.pixel(x, y) & 0xffffff) == (colour & 0xffffff) ? 1 : 0;
    return count;
}

} // namespace

// A window of the program that has just been hidden (the tray menu whose entry starts a capture,
// a notice taken down for it) is off the screen once the wait returns: a grab over another
// connection, as the capture makes it, no longer shows any of it, frame included.
class tst_ClosingWindows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        ClosingWindows::watch();
    }

    void hiddenWindowIsGoneForTheGrab_data()
    {
        QTest::addColumn<int>("flags");
        QTest::newRow("menu (not managed)") << int(Qt::Popup);
        QTest::newRow("notice (a frameless tool window)") << int(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        QTest::newRow("window with a title bar") << int(Qt::Window);
    }
    void hiddenWindowIsGoneForTheGrab()
    {
        QFETCH(int, flags);
        QWidget window(nullptr, Qt::WindowFlags(flags));
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, QColor::fromRgb(kWindowColour));
        window.setPalette(palette);
        window.setAutoFillBackground(true);
        window.setGeometry(300, 200, 320, 240);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const std::shared_ptr<ScreenGrabber> grabber = ScreenGrabberFactory::instance();
        QRect around;
        QVERIFY(QTest::qWaitFor([&] {
            around = window.frameGeometry().adjusted(-20, -20, 20, 20);
            return pixelsOfColour(grabber->grab(around), kWindowColour) == 320 * 240;
        }));
        QTest::qWait(200);

        window.hide();
        const ClosingWindows::Wait wait = ClosingWindows::waitUntilGone(2000);
        QCOMPARE(wait.windows, 1);
        QVERIFY(wait.complete);
        QCOMPARE(pixelsOfColour(grabber->grab(around), kWindowColour), 0);
    }

    // The capture hotkey with nothing of ours closing: no wait at all.
    void nothingClosingReturnsAtOnce()
    {
        QCOMPARE(ClosingWindows::waitUntilGone(2000).windows, 0);

        // Hidden and shown again: it is meant to be on the screen.
        QWidget window(nullptr, Qt::Tool | Qt::FramelessWindowHint);
        window.setGeometry(100, 100, 200, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.hide();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(ClosingWindows::waitUntilGone(2000).windows, 0);
    }
};

int main(int argc, char** argv)
{
    return X11TestMain::run<tst_ClosingWindows>(argc, argv, 1024, 768);
}

#include "tst_ClosingWindows.moc"
