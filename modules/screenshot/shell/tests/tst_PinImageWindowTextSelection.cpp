/*
 * Drives a pinned image window from outside, through its menu, mouse, keyboard and cursor shape,
 * and checks how text recognised in the image is selected, highlighted, copied and discarded. One
 * generated picture with two known lines serves every test, and the glyph bounds kept with it
 * supply the positions to aim the mouse at and to compare results with. Most tests start from a
 * pin whose recognition has finished; the others start recognition themselves to observe missing
 * resources or an early switch-off. The resource folder comes from an environment variable,
 * process-wide state that is restored after every test.
 */
#include "PinImageWindow.h"
#include "PinWindowMenu.h"
#include "ScreenshotLanguage.h"
#include "tests/OcrTestRoot.h"

#include <QApplication>
#include <QClipboard>
#include <QFont>
#include <QFontMetrics>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <algorithm>
#include <memory>

namespace {

struct DrawnText {
    QImage image;
    QList<QRect> lines; // glyph bounds in image pixels, in drawing order
};

// "Hello 2026" above "文字识别", black on white, as the recognition tests draw them.
DrawnText twoLines()
{
    DrawnText drawn;
    drawn.image = QImage(800, 200, QImage::Format_RGB32);
    drawn.image.fill(Qt::white);
    QPainter painter(&drawn.image);
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPixelSize(56);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const QFontMetrics metrics(font);
    for (const auto& [text, baseline] : {std::pair{QStringLiteral("Hello 2026"), QPoint(40, 80)},
                                         std::pair{QString::fromUtf8("文字识别"), QPoint(40, 170)}}) {
        painter.drawText(baseline, text);
        // The tight bounds are relative to the text origin on the baseline, so shifting them by
        // the baseline gives image pixels.
        drawn.lines << metrics.tightBoundingRect(text).translated(baseline);
    }
    return drawn;
}

// Treats the wait cursor as the outward sign of a running recognition. The attribute is tested
// first because a widget without its own cursor reports an inherited or default one.
bool recognising(const QWidget& window)
{
    return window.testAttribute(Qt::WA_SetCursor) && window.cursor().shape() == Qt::WaitCursor;
}

// How much bluer than red the pixels of `area` are, on average.
double blueness(const QImage& image, const QRect& area)
{
    double sum = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            sum += qBlue(image.pixel(x, y)) - qRed(image.pixel(x, y));
    // Grey pixels add nothing and a pixel of red 200, blue 255 adds 55, so black text on white
    // scores about 0 until tinted. The area must be non-empty, or this divides by zero, and must
    // lie inside the image.
    return sum / (area.width() * area.height());
}

// Sends the move straight to the widget with no button held, so it counts as hovering and has been
// handled by the time this returns.
void moveMouse(QWidget* window, const QPoint& pos)
{
    QMouseEvent move(QEvent::MouseMove, pos, window->mapToGlobal(pos), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(window, &move);
}

} // namespace

// Selectable text on a pinned image, with the real recognition runtime and models.
class tst_PinImageWindowTextSelection : public QObject
{
    Q_OBJECT

    QString m_root;
    QTemporaryDir m_appRoot;
    // Drawing text needs a running application object; QTEST_MAIN creates it before constructing
    // this class, so the initialiser is valid here.
    DrawnText m_text = twoLines();

    // A pin of the two text lines, shown, active, with its text recognised.
    std::unique_ptr<PinImageWindow> recognisedPin()
    {
        auto window = std::make_unique<PinImageWindow>();
        // The unique_ptr owns the window; deletion on close would free it a second time.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->startWithCapture(QPixmap::fromImage(m_text.image), QRect(100, 100, 800, 200));
        window->show();
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window.get()))
            return nullptr;
        if (!triggerMenuEntry(window.get(), "Selectable text"))
            return nullptr;
        // The end of the wait cursor only means recognition stopped, not that it found anything,
        // so callers still check the lines themselves. A null return stands for any failed step.
        if (!QTest::qWaitFor([&window] { return !recognising(*window); }, 120000))
            return nullptr;
        return window;
    }

    // A line's drawn glyphs in window coordinates.
    QRect windowRectOfLine(int index) const { return m_text.lines.at(index).translated(16, 16); }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        qputenv("OPALYN_CI_TEST_APP_ROOT", m_appRoot.path().toUtf8());
        // Menu entries and messages are looked up by their English text, so the language must be
        // fixed first.
        ScreenshotLanguage::applyPreference("en");
        m_root = installedOcrRoot();
        LM_REQUIRE_OCR_ROOT(m_root);
        qputenv("OPALYN_OCR_ROOT", m_root.toUtf8());
    }

    // Runs after every test and data row, even a failed one, so the empty folder set by the
    // missing-resources test cannot leak into the next.
    void cleanup() { qputenv("OPALYN_OCR_ROOT", m_root.toUtf8()); }

    // First, while the engine has never loaded: it then looks for the runtime on every use.
    void missingResourcesSwitchTheModeOff()
    {
        QTemporaryDir empty;
        qputenv("OPALYN_OCR_ROOT", empty.path().toUtf8());
        PinImageWindow window;
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        window.startWithCapture(QPixmap::fromImage(m_text.image), QRect(100, 100, 800, 200));
        window.show();
        // Must precede the call that triggers the warning; the test also fails if the warning
        // never appears.
        QTest::ignoreMessage(QtWarningMsg, "[Screenshot] pin OCR resources missing");
        window.setTextSelectable(true);
        // The mode starts out as busy, and the missing resources only surface later, hence the
        // timed wait that follows.
        QVERIFY(recognising(window));
        QTRY_VERIFY_WITH_TIMEOUT(!recognising(window), 60000);

        QVERIFY(!window.isTextSelectable());
        QVERIFY(window.ocrLines().isEmpty());
        auto* box = window.findChild<QMessageBox*>();
        QVERIFY(box);
        QCOMPARE(box->windowTitle(), QStringLiteral("Pin image"));
        QCOMPARE(box->text(), QStringLiteral("Text recognition resources are not ready"));
        QVERIFY(!box->isModal());
        const std::unique_ptr<QMenu> menu(window.buildContextMenu(nullptr));
        QVERIFY(!findAction(menu.get(), "Selectable text")->isChecked());
    }

    void selectionCopiesTheRecognisedText_data()
    {
        QTest::addColumn<QPoint>("from"); // window coordinates, before the line offsets below
        QTest::addColumn<QPoint>("to");
        QTest::addColumn<QString>("copied"); // empty: the clipboard keeps what it had

        // Points relative to the first line's drawn glyphs: left of them, their centre, and the
        // centre of the second line.
        QTest::newRow("band from the margin over the first line") << QPoint(-1, 0) << QPoint(0, 0)
                                                                 << QStringLiteral("Hello 2026");
        // Press and release at the same point: a plain click takes the whole line.
        QTest::newRow("click on the second line") << QPoint(1, 1) << QPoint(1, 1) << QString::fromUtf8("文字识别");
        // Dragging from the second line up to the first must still copy them top to bottom, joined
        // by a newline.
        QTest::newRow("band over both lines, drawn upward")
            << QPoint(1, 1) << QPoint(-1, 0) << QString::fromUtf8("Hello 2026\n文字识别");
        // Both ends share the same x in the margin, so the band passes beside both lines and
        // touches neither.
        QTest::newRow("band in the margin") << QPoint(-1, 0) << QPoint(-1, 1) << QString();
    }

    void selectionCopiesTheRecognisedText()
    {
        QFETCH(QPoint, from);
        QFETCH(QPoint, to);
        QFETCH(QString, copied);

        const std::unique_ptr<PinImageWindow> window = recognisedPin();
        QVERIFY(window);
        QVERIFY(window->isTextSelectable());
        QCOMPARE(window->ocrLines().size(), 2);
        QCOMPARE(window->ocrLines().at(0).text, QStringLiteral("Hello 2026"));

        // x: -1 is the left margin (8 pixels into the image), else the line's centre; y: the line.
        const auto point = [this](const QPoint& code) {
            // For example, (-1, 1) becomes x = 24 at the height of the second line's centre, while
            // the text only starts near x = 56 in the window. (1, 1) becomes that line's centre.
            const QRect line = windowRectOfLine(code.y());
            return QPoint(code.x() < 0 ? 16 + 8 : line.center().x(), line.center().y());
        };
        // A known value makes an unwanted copy visible: the row with no expected text must find it
        // unchanged.
        QGuiApplication::clipboard()->setText("before");
        QTest::mousePress(window.get(), Qt::LeftButton, {}, point(from));
        QTest::mouseMove(window.get(), point(to));
        QTest::mouseRelease(window.get(), Qt::LeftButton, {}, point(to));
        QCOMPARE(QGuiApplication::clipboard()->text(), copied.isEmpty() ? QStringLiteral("before") : copied);
        // The capture was placed at (100, 100) and the image sits 16 pixels inside the window, so
        // the window's origin is 84 on both axes.
        QCOMPARE(window->pos(), QPoint(84, 84)); // a press selects; it never drags the window

        if (copied.isEmpty())
            return;
        // The Copy keys copy the selection again; the menu's entry copies the image.
        QGuiApplication::clipboard()->setText("other");
        QTest::keySequence(window.get(), QKeySequence(QKeySequence::Copy));
        QCOMPARE(QGuiApplication::clipboard()->text(), copied);
        QVERIFY(triggerMenuEntry(window.get(), "Copy image"));
        // Images of different formats may not compare equal, so the format is aligned first.
        // Equality then shows that neither the margin nor the selection tint got into the copy.
        QCOMPARE(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32), m_text.image);
    }

    void hoveringHighlightsTheLineUnderTheCursor()
    {
        const std::unique_ptr<PinImageWindow> window = recognisedPin();
        QVERIFY(window);
        QCOMPARE(window->ocrLines().size(), 2);
        const QRect first = window->mappedLineBox(window->ocrLines().at(0)).toAlignedRect();
        const QRect second = window->mappedLineBox(window->ocrLines().at(1)).toAlignedRect();
        // If the boxes overlapped, highlighting the first line would also change pixels of the
        // second and spoil the comparison below.
        QVERIFY(!first.intersects(second));

        const QImage before = window->grab().toImage();
        moveMouse(window.get(), windowRectOfLine(0).center());
        const QImage hovered = window->grab().toImage();
        // The tint has to raise the average of blue minus red by more than 5 on the 0 to 255
        // scale.
        QVERIFY(blueness(hovered, first) > blueness(before, first) + 5);
        QCOMPARE(hovered.copy(second), before.copy(second));

        // This is (4, 4) in the image, inside it but off both lines, so the highlight must vanish
        // without a trace.
        moveMouse(window.get(), QPoint(20, 20));
        QCOMPARE(window->grab().toImage(), before);
    }

    void switchingOffDropsTheOverlayAndALateResult()
    {
        PinImageWindow window;
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        window.startWithCapture(QPixmap::fromImage(m_text.image), QRect(100, 100, 800, 200));
        window.show();
        window.setTextSelectable(true);
        QVERIFY(recognising(window));
        window.setTextSelectable(false);
        QVERIFY(!recognising(window));

        // Lets the pool's work finish, then runs the event loop so that a result posted to this
        // thread is delivered before the checks. Without this they could pass merely because the
        // result had not arrived yet.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QTest::qWait(0);
        QVERIFY(window.ocrLines().isEmpty());
        QVERIFY(!window.isTextSelectable());
        QVERIFY(!recognising(window));
        QVERIFY(!window.findChild<QMessageBox*>());
    }

    void mirroringRecognisesTheNewImage()
    {
        const std::unique_ptr<PinImageWindow> window = recognisedPin();
        QVERIFY(window);
        QCOMPARE(window->ocrLines().size(), 2);
        QVERIFY(triggerMenuEntry(window.get(), "Flip vertical"));
        // The old boxes describe the unflipped picture, so they must be gone as soon as the flip
        // returns, before new ones exist.
        QVERIFY(window->ocrLines().isEmpty());
        QVERIFY(recognising(*window));
        QTRY_VERIFY_WITH_TIMEOUT(!recognising(*window), 120000);
        QVERIFY(window->isTextSelectable());

        // The first line now lies at the bottom: what is found there follows the mirrored text.
        const int mirroredTop = 200 - 1 - m_text.lines.at(0).bottom();
        const QRect mirroredFirst(m_text.lines.at(0).left(), mirroredTop, m_text.lines.at(0).width(),
                                  m_text.lines.at(0).height());
        // Only the position is checked, since upside-down glyphs need not be read as the original
        // text or as exactly two lines.
        QVERIFY(std::any_of(window->ocrLines().cbegin(), window->ocrLines().cend(), [&](const OcrLine& line) {
            return line.box.toAlignedRect().intersects(mirroredFirst);
        }));
    }
};

QTEST_MAIN(tst_PinImageWindowTextSelection)
#include "tst_PinImageWindowTextSelection.moc"
