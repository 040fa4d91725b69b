// The input-hint engine on a real X server (Xvfb with openbox): keys and buttons pressed with
// xdotool reach the captions and ripples, and the XFixes cursor becomes the hint's cursor.
// The engine's clock stands still unless the test moves it, so nothing expires while the
// test waits for a poll.

#include "RecorderInputDevice.h"
#include "RecorderInputDevice_x11.h"
#include "RecorderInputHintEngine.h"
#include "RecorderCursorRasterizer.h"

#include <support/XvfbSession.h>

#include <QProcess>
#include <QTest>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <cstdlib>

namespace {

// Waits for xdotool to exit. Only exit code 0 counts as success, so a missing program (-2) or a
// crash (-1) gives false as well.
bool xdotool(const QStringList& arguments)
{
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

} // namespace

class tst_RecorderInputHintX11 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void keyCombination_data();
    void keyCombination();
    void ctrlHeldWhileCIsPressedAndReleased();
    void mouseButtonsLeaveRipples_data();
    void mouseButtonsLeaveRipples();
    void systemCursorAtItsHotspot();

private:
    // Declared before the engine, so it is destroyed after it: the server outlives its client.
    std::unique_ptr<XvfbSession> m_x;
    std::unique_ptr<RecorderInputHintEngine> m_engine;
    // The engine reads this through the lambda passed in init(). It is not set back between tests,
    // so times are compared with m_now and not with fixed numbers.
    qint64 m_now = 1000000;

    // Asks the engine afresh on each call, which lets the QTRY macros see a change as soon as a
    // poll has brought it in.
    RecorderInputHintSnapshot snap() const { return m_engine->snapshot(m_now); }
};

void tst_RecorderInputHintX11::initTestCase()
{
    m_x = std::make_unique<XvfbSession>();
    if (!m_x->start())
        QSKIP(qPrintable(m_x->errorString()));
}

void tst_RecorderInputHintX11::init()
{
    auto device = createRecorderInputDevice();
    // The factory chooses the device, so this makes sure that the X11 one is under test.
    QVERIFY(dynamic_cast<RecorderInputDeviceX11*>(device.get()));
    QVERIFY(device->hasCursorPictures());
    // The engine takes over the device. Its clock lambda holds this, so the engine must not
    // outlive the test object.
    m_engine = std::make_unique<RecorderInputHintEngine>(std::move(device), [this] { return m_now; });
    m_engine->start();
}

void tst_RecorderInputHintX11::cleanup()
{
    // The engine goes first, so it does not see the releases below, and the next test starts with
    // no captions or ripples.
    m_engine.reset();
    // Whatever a failed test left down.
    xdotool({QStringLiteral("keyup"), QStringLiteral("ctrl"), QStringLiteral("shift"), QStringLiteral("alt"),
             QStringLiteral("c"), QStringLiteral("s"), QStringLiteral("space"), QStringLiteral("F5")});
    for (const char* button : {"1", "2", "3"})
        xdotool({QStringLiteral("mouseup"), QLatin1String(button)});
}

void tst_RecorderInputHintX11::keyCombination_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("caption");
    QTest::newRow("ctrl+shift+s") << "ctrl+shift+s" << "Ctrl + Shift + S";
    QTest::newRow("shift+space") << "shift+space" << "Shift + Space";
    QTest::newRow("F5") << "F5" << "F5";
    QTest::newRow("ctrl+F5") << "ctrl+F5" << "Ctrl + F5";
    // The caption does not tell left from right: Alt_R is shown as plain Alt.
    QTest::newRow("right alt+c") << "Alt_R+c" << "Alt + C";
    QTest::newRow("bracket") << "bracketleft" << "[";
}

void tst_RecorderInputHintX11::keyCombination()
{
    QFETCH(QString, keys);
    QFETCH(QString, caption);
    QVERIFY(xdotool({QStringLiteral("keydown"), keys}));
    // xdotool presses the keys one after another, so a poll may first see only "Ctrl" of "Ctrl +
    // Shift + S". The retry passes over such partial captions. The timeout runs in real time, not
    // on m_now.
    QTRY_COMPARE_WITH_TIMEOUT(snap().keyText, caption, 20000);
    QVERIFY(snap().keyTextHeld);

    // Moves the clock between press and release, so that the check of keyTextMs below can tell a
    // release time from the time of the press.
    m_now += 100;
    QVERIFY(xdotool({QStringLiteral("keyup"), keys}));
    QTRY_VERIFY_WITH_TIMEOUT(!snap().keyTextHeld, 20000);
    const RecorderInputHintSnapshot released = snap();
    QVERIFY(!released.keyText.isEmpty());
    QCOMPARE(released.keyTextMs, m_now);
    // Fades out 1200 ms after the release.
    QVERIFY(!m_engine->snapshot(m_now + 1200).keyText.isEmpty());
    // Released at 1000100, the text is still there at 1001300 and gone at 1001301. The later time
    // is only passed in, so m_now stays put.
    QVERIFY(m_engine->snapshot(m_now + 1201).keyText.isEmpty());
}

void tst_RecorderInputHintX11::ctrlHeldWhileCIsPressedAndReleased()
{
    QVERIFY(xdotool({QStringLiteral("keydown"), QStringLiteral("ctrl")}));
    QTRY_COMPARE_WITH_TIMEOUT(snap().keyText, QStringLiteral("Ctrl"), 20000);
    QVERIFY(xdotool({QStringLiteral("keydown"), QStringLiteral("c")}));
    QTRY_COMPARE_WITH_TIMEOUT(snap().keyText, QStringLiteral("Ctrl + C"), 20000);
    QVERIFY(xdotool({QStringLiteral("keyup"), QStringLiteral("c")}));
    // With C up the caption falls back to the key still down; it does not keep the last full
    // combination.
    QTRY_COMPARE_WITH_TIMEOUT(snap().keyText, QStringLiteral("Ctrl"), 20000);
    QVERIFY(snap().keyTextHeld);

    // 3000 ms is well past the 1200 ms fade, so a fade counted from the press would have emptied
    // the caption here.
    m_now += 3000; // a held caption stays however long it is held
    QCOMPARE(snap().keyText, QStringLiteral("Ctrl"));
    QVERIFY(xdotool({QStringLiteral("keyup"), QStringLiteral("ctrl")}));
    QTRY_VERIFY_WITH_TIMEOUT(!snap().keyTextHeld, 20000);
    QCOMPARE(snap().keyText, QStringLiteral("Ctrl"));
    QCOMPARE(snap().keyTextMs, m_now);
}

void tst_RecorderInputHintX11::mouseButtonsLeaveRipples_data()
{
    QTest::addColumn<QString>("xButton");
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::newRow("left") << "1" << Qt::LeftButton;
    QTest::newRow("middle") << "2" << Qt::MiddleButton;
    QTest::newRow("right") << "3" << Qt::RightButton;
}

void tst_RecorderInputHintX11::mouseButtonsLeaveRipples()
{
    QFETCH(QString, xButton);
    QFETCH(Qt::MouseButton, button);
    // The pointer is placed and seen there before the click, so that the ripple's position is
    // known beforehand.
    QVERIFY(xdotool({QStringLiteral("mousemove"), QStringLiteral("321"), QStringLiteral("203")}));
    QTRY_COMPARE_WITH_TIMEOUT(snap().cursorPos, QPoint(321, 203), 20000);
    QVERIFY(snap().cursorValid);
    QCOMPARE(snap().trail.constLast().pos, QPoint(321, 203));

    // Held down until the engine has seen it: a press and release between two polls is not seen.
    QVERIFY(xdotool({QStringLiteral("mousedown"), xButton}));
    QTRY_COMPARE_WITH_TIMEOUT(snap().ripples.size(), 1, 20000);
    const RecorderInputClickRipple ripple = snap().ripples.constFirst();
    QCOMPARE(ripple.button, button);
    QCOMPARE(ripple.pos, QPoint(321, 203));
    QCOMPARE(ripple.timestampMs, m_now);
    QVERIFY(xdotool({QStringLiteral("mouseup"), xButton}));

    // The ripple lives 400 ms.
    QCOMPARE(m_engine->snapshot(m_now + 400).ripples.size(), 1);
    // Both ages count from the press, as the clock has not moved since: 400 ms still shows the
    // ripple, 401 ms does not.
    QVERIFY(m_engine->snapshot(m_now + 401).ripples.isEmpty());
}

void tst_RecorderInputHintX11::systemCursorAtItsHotspot()
{
    QVERIFY(xdotool({QStringLiteral("mousemove"), QStringLiteral("40"), QStringLiteral("50")}));
    QTRY_COMPARE_WITH_TIMEOUT(snap().cursorPos, QPoint(40, 50), 20000);
    // The picture gets a wait of its own, since the position having arrived does not show that the
    // picture has.
    QTRY_VERIFY_WITH_TIMEOUT(!snap().cursorImage.isNull(), 20000);
    const RecorderInputHintSnapshot snapshot = snap();
    QCOMPARE(snapshot.cursorImage.format(), QImage::Format_ARGB32);
    // An image that is not null could still be wholly transparent.
    QVERIFY(RecorderCursorRasterizer::opaquePixelCount(snapshot.cursorImage) > 0);

    // The same cursor as the server describes it to another client.
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    // xcb_connect returns an object even when it fails, so the error has to be asked for.
    QVERIFY(!xcb_connection_has_error(c));
    // XFixes wants each client to announce its version before other requests. The answer itself is
    // not needed, only freed.
    std::free(xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 4, 0), nullptr));
    xcb_xfixes_get_cursor_image_reply_t* reply =
        xcb_xfixes_get_cursor_image_reply(c, xcb_xfixes_get_cursor_image(c), nullptr);
    QVERIFY(reply);
    // Copied out before the free, because the reply is one block that the caller owns.
    const QSize size(reply->width, reply->height);
    const QPoint hotspot(reply->xhot, reply->yhot);
    std::free(reply);
    xcb_disconnect(c);

    QCOMPARE(snapshot.cursorImage.size(), size);
    QCOMPARE(snapshot.cursorHotspot, hotspot);
    // The hotspot must be a pixel of the picture: for a 16 x 16 cursor, 0 to 15 on each axis.
    QVERIFY(QRect(QPoint(0, 0), size).contains(hotspot));
}

QTEST_MAIN(tst_RecorderInputHintX11)
#include "tst_RecorderInputHintX11.moc"
