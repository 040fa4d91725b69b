#include "E2eCaptureSteps.h"
#include "E2eRealProgramTest.h"
#include "OcrEngine.h"
#include "support/OcrTextScore.h"

#include <QTest>

#include <memory>

namespace {

const QSize kScreen(7680, 4320);

// Characters wrong per hundred a reading may cost, as in the engine's own test of this screen.
constexpr double kMostWrong = 1.0;

enum class Route {
    Capture,   // the capture's text recognition, its text copied from the result window
    SavedFile, // the capture saved as PNG: the pixels recognition is given, the file read back
};

} // namespace

Q_DECLARE_METATYPE(Route)

// A small terminal on a whole 7680 x 4320 screen, captured by the real program as a user does it:
// the capture hotkey, the whole screen selected, text recognition, the text copied from its
// window. Every row reads as one line, in the terminal's order. The capture hands recognition
// the desktop's own pixels: the saved capture is the grabbed screen, pixel for pixel (no scaling,
// no device-pixel ratio, no colour change).
class tst_E2eEightKRecognition : public E2eRealProgramTest
{
    Q_OBJECT

public:
    tst_E2eEightKRecognition() : E2eRealProgramTest(kScreen) {}

private slots:
    void everyRowReadFromTheWholeScreen_data()
    {
        QTest::addColumn<Route>("route");
        QTest::newRow("6x13, capture") << Route::Capture;
        QTest::newRow("6x13, saved file") << Route::SavedFile;
    }
    void everyRowReadFromTheWholeScreen()
    {
        QFETCH(Route, route);
        RealProgramDesktop::Terminal shown = RealProgramDesktop::terminal(QStringLiteral("6x13"), {}, 0, false, 60, 41);
        shown.position = QPoint(3000, 1800);
        for (int row = 1; row <= 40; ++row)
            shown.lines << QStringLiteral("Row %1: Pack my box with five dozen liquor jugs 4567").arg(row);
        QVERIFY2(m_windows->showTerminal(shown), qPrintable(m_windows->errorString()));
        const QStringList truth = m_windows->windows().first().texts();

        m_lm = m_desktop->startLmScreen();
        QVERIFY2(m_desktop->waitForOutput(m_lm, "[Screenshot] module started"), m_desktop->output(m_lm).constData());
        // With the program's tray icon in the tray.
        QTRY_VERIFY(m_desktop->embeddedTrayIcon(E2eDesktop::processId(m_lm)));
        const QImage grabbed = m_windows->grab();
        QCOMPARE(grabbed.size(), kScreen);
        E2eCaptureSteps steps(*m_desktop, m_lm);
        const QRect screen(QPoint(0, 0), kScreen);
        QVERIFY(steps.startCapture());
        steps.select(screen);
        QStringList read;
        if (route == Route::Capture) {
            steps.click(steps.button(screen, E2eCaptureSteps::Ocr));
            const quint32 window = steps.waitForTextRecognition();
            QVERIFY(window);
            read = nonBlank(steps.recognisedText(window, int(truth.size())));
            // What the program handed recognition: the whole screen at its own size.
            QVERIFY2(m_desktop->output(m_lm).contains("OCR window requested null= false size= QSize(7680, 4320)"),
                     m_desktop->output(m_lm).constData());
        } else {
            const QString path = m_desktop->homePath() + QStringLiteral("/Pictures/eight-k");
            steps.click(steps.button(screen, E2eCaptureSteps::Save));
            QVERIFY(steps.saveThroughDialog(path));
            const QImage saved(path + QStringLiteral(".png"));
            QCOMPARE(saved.size(), kScreen);
            QVERIFY2(E2eDesktop::sameRgb(saved, grabbed), "the saved capture is not the grabbed screen");
            for (const OcrLine& line : OcrEngine::instance()->recognize(saved).lines)
                read << line.text;
        }
        // Every row one line, in order; the model still reads a "1:" or a "w" of this small font
        // wrong now and then, as from the grabbed picture itself.
        const QString shownText = read.join(QLatin1Char('\n'));
        QVERIFY2(read.size() == truth.size(),
                 qPrintable(QStringLiteral("%1 lines for %2:\n%3").arg(read.size()).arg(truth.size()).arg(shownText)));
        const double rate = OcrTextScore::errorRate(read, truth);
        QVERIFY2(rate <= kMostWrong, qPrintable(QStringLiteral("%1 % wrong:\n%2").arg(rate, 0, 'f', 2).arg(shownText)));
    }
};

QTEST_MAIN(tst_E2eEightKRecognition)
#include "tst_E2eEightKRecognition.moc"
