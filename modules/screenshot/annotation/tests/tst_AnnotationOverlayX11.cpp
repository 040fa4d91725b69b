#include "CaptureSceneFixture.h"
#include "GraphicsScene.h"
#include "GraphicsView.h"
#include "RectItem.h"
#include "SelectAreaRectItem.h"
#include "TextItem.h"

#include "support/XvfbSession.h"

#include <platform/ScreenGrabberFactory.h>

#include <QApplication>
#include <QProcess>
#include <QScreen>
#include <QTextEdit>
#include <QTest>

// The capture overlay on a real X server: the selection, a rectangle and a text are drawn with
// real pointer and key events (xdotool), Ctrl+C copies, and another client reads the clipboard.
// The tool is chosen through the scene's draw-mode request, which is what the tool bar sends.
class tst_AnnotationOverlayX11 : public QObject
{
    Q_OBJECT

    QByteArray run(const QString& program, const QStringList& arguments)
    {
        QProcess process;
        process.start(program, arguments);
        // The clipboard owner is this process: keep its event loop running while xclip asks.
        QDeadlineTimer deadline(10000);
        while (process.state() != QProcess::NotRunning && !deadline.hasExpired())
            QTest::qWait(20);
        if (process.state() != QProcess::NotRunning)
            qWarning() << program << "did not finish";
        return process.readAllStandardOutput();
    }
    void xdotool(const QStringList& arguments)
    {
        run(QStringLiteral("xdotool"), arguments);
        QTest::qWait(150); // let the X events arrive
    }

    QTemporaryDir m_appRoot;

private slots:
    void initTestCase() { qputenv("OPALYN_CI_TEST_APP_ROOT", m_appRoot.path().toUtf8()); }
    void drawRectangleAndTextThenCopy()
    {
        FakeDetectService detect;
        GraphicsScene scene(nullptr, &detect);
        GraphicsView view(&scene, nullptr);
        const QRect desktop = scene.captureDesktop();
        QCOMPARE(desktop, QRect(0, 0, 1280, 800));
        view.setViewRect(desktop);
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTRY_VERIFY(view.isActiveWindow());

        xdotool({"mousemove", "100", "100", "mousedown", "1", "mousemove", "400", "300", "mousemove", "700", "500",
                 "mouseup", "1"});
        QVERIFY(scene.selectAreaRectItem);
        QCOMPARE(scene.selectAreaRectItem->selectedGlobalRect(), QRect(100, 100, 600, 400));

        scene.requestDrawMode(StateMachine::AllowDraw, StateMachine::RectTool);
        xdotool({"mousemove", "200", "200", "mousedown", "1", "mousemove", "300", "280", "mousemove", "400", "350",
                 "mouseup", "1"});
        QCOMPARE(scene.m_itemList.size(), 1);
        QCOMPARE(scene.m_itemList.first()->type(), int(RectItem::Type));

        // The other kinds, for the eye (the screenshot below) and for the count.
        scene.requestDrawMode(StateMachine::AllowDraw, StateMachine::EllipseTool);
        xdotool({"mousemove", "450", "300", "mousedown", "1", "mousemove", "520", "340", "mousemove", "600", "380",
                 "mouseup", "1"});
        scene.requestDrawMode(StateMachine::AllowDraw, StateMachine::ArrowTool);
        xdotool({"mousemove", "150", "420", "mousedown", "1", "mousemove", "220", "440", "mousemove", "300", "470",
                 "mouseup", "1"});
        scene.requestDrawMode(StateMachine::AllowDraw, StateMachine::PenTool);
        xdotool({"mousemove", "400", "420", "mousedown", "1", "mousemove", "450", "470", "mousemove", "500", "430",
                 "mousemove", "560", "470", "mouseup", "1"});
        scene.requestDrawMode(StateMachine::AllowDraw, StateMachine::SerialTool);
        xdotool({"mousemove", "620", "150", "click", "1"});
        QCOMPARE(scene.m_itemList.size(), 5);

        scene.requestDrawMode(StateMachine::AllowDraw, StateMachine::TextTool);
        xdotool({"mousemove", "450", "200", "click", "1"});
        QCOMPARE(scene.m_itemList.size(), 6);
        auto* text = static_cast<TextItem*>(scene.m_itemList.last());
        QTRY_VERIFY(text->isEditing());
        xdotool({"type", "--delay", "30", "Hello"});
        QTRY_COMPARE(text->editor()->toPlainText(), QStringLiteral("Hello"));

        // What the user sees while the text is edited.
        const QString shot = QDir::temp().filePath(QStringLiteral("lmscreen-annotation-overlay.png"));
        QGuiApplication::primaryScreen()->grabWindow(0).save(shot);
        qInfo() << "overlay screenshot:" << shot;

        // A click outside the selection ends the edit and draws nothing.
        xdotool({"mousemove", "50", "50", "click", "1"});
        QTRY_VERIFY(!text->isEditing());
        QCOMPARE(text->toPlainText(), QStringLiteral("Hello"));
        QCOMPARE(scene.m_itemList.size(), 6);

        xdotool({"key", "ctrl+c"});
        const QImage copied = QImage::fromData(
            run(QStringLiteral("xclip"), {"-selection", "clipboard", "-t", "image/png", "-o"}), "PNG");
        copied.save(QDir::temp().filePath(QStringLiteral("lmscreen-annotation-copied.png")));
        QCOMPARE(copied.size(), QSize(600, 400));
        const QRgb red = qRgb(0xef, 0x44, 0x44);
        // The rectangle's left edge, selection-relative.
        QCOMPARE(copied.pixel(100, 150) & 0xffffff, red & 0xffffff);
        // The text: reddish pixels in its box, none of the editor's white or caret.
        int textPixels = 0;
        for (int y = 100; y < 140; ++y) {
            for (int x = 350; x < 420; ++x) {
                const QRgb p = copied.pixel(x, y);
                textPixels += qRed(p) > 150 && qGreen(p) < 120;
                QVERIFY2(!(qRed(p) > 240 && qGreen(p) > 240 && qBlue(p) > 240), "editor white in the copy");
            }
        }
        QVERIFY2(textPixels > 20, qPrintable(QString::number(textPixels)));
        // No selection frame, no handle: the top-left corner is the desktop.
        QCOMPARE(copied.pixel(0, 0) & 0xffffff, scene.desktopImage.pixel(100, 100) & 0xffffff);
    }
};

int main(int argc, char** argv)
{
    XvfbSession xvfb(1280, 800);
    if (!xvfb.start(true)) {
        qCritical() << "Xvfb:" << xvfb.errorString();
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    tst_AnnotationOverlayX11 test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_AnnotationOverlayX11.moc"
