#include "E2eCaptureSteps.h"
#include "E2eDesktop.h"
#include "E2eImageWindow.h"
#include "OcrTestRoot.h"
#include "support/OcrTextScore.h"

#include <QDebug>
#include <QFont>
#include <QPainter>
#include <QProcess>
#include <QTest>

#include <memory>
#include <utility>
#include <vector>

namespace {

// Three short terminals' worth of text, six lines each.
const QStringList kTexts[] = {
    {"Left window first line of notes", "second line with numbers 42 and 17", "the third one talks about apples",
     "fourth: build finished in 12 s", "fifth line is a little longer here", "sixth and last line of the left"},
    {"Middle column begins with this text", "Apples cost more than pears today", "a short line",
     "grep -rn TODO src/ found 3 hits", "the weather is fine and dry", "end of the middle window"},
    {"Right pane opening words go here", "oranges and lemons on the table", "make -j8 finished without errors",
     "another row of plain words", "ping example.com replied fast", "closing line of the right pane"},
};

const QSize kScreen(1920, 1080);
// Each terminal's frame is a third of the screen wide; openbox adds a 1 px border on each side
// of the client, so the borders of neighbours touch: thin dark lines between the windows.
const int kFrameWidth = 640;
const QSize kClient(kFrameWidth - 2, 6 * 18 + 10);

// The text as a terminal shows it: DejaVu Sans Mono 11 pt (15 px), black on white.
QImage terminalPicture(const QStringList& lines)
{
    QImage image(kClient, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(15);
    painter.setFont(font);
    painter.setPen(Qt::black);
    for (int i = 0; i < lines.size(); ++i)
        painter.drawText(QPoint(3, 16 + i * 18), lines.at(i));
    return image;
}

// The terminal line a read line is, as {window, line}: the nearest by edit distance, and only
// when it differs in at most a tenth of its characters (a title, a line cut in two or two lines
// run together match none: {-1, -1}).
std::pair<int, int> lineOf(const QString& read)
{
    std::pair<int, int> best{-1, -1};
    double bestShare = 0.1;
    for (int w = 0; w < 3; ++w) {
        for (int l = 0; l < kTexts[w].size(); ++l) {
            const QString& line = kTexts[w].at(l);
            const double share = double(OcrTextScore::editDistance(read, line)) / double(line.size());
            if (share <= bestShare) {
                bestShare = share;
                best = {w, l};
            }
        }
    }
    return best;
}

} // namespace

// A tiled screen kept as a pin and recognised from the pin, as a user does: the pin knows only
// its picture, not the windows' frames; the recognition window opens above the pin (which
// covers the whole screen), and its text comes window by window, each window's lines whole.
class tst_E2ePinRecognition : public QObject
{
    Q_OBJECT

    std::unique_ptr<E2eDesktop> m_desktop;
    std::vector<std::unique_ptr<E2eImageWindow>> m_windows;

    // The window manager's frame around a client: the window that is stacked.
    quint32 frameOf(quint32 client) const
    {
        const QList<quint32> chain = m_desktop->ancestors(client);
        return chain.isEmpty() ? client : chain.last();
    }

    // Place of a frame in the stacking order, bottom first (-1 when it is gone).
    int stackingIndex(quint32 frame) const
    {
        const QList<E2eDesktop::Window> all = m_desktop->windows();
        for (int i = 0; i < all.size(); ++i) {
            if (all.at(i).id == frame)
                return i;
        }
        return -1;
    }

    void shot(const QString& name) const
    {
        if (!qEnvironmentVariableIsEmpty("LM_E2E_SHOT_DIR"))
            m_desktop->grabStillScreen().save(qEnvironmentVariable("LM_E2E_SHOT_DIR") + "/" + name);
    }

    // The three terminals side by side along the top of the screen, frames touching; false (the
    // case failed) when they did not come up there. `tiled` is the frames' union.
    bool tileTerminals(QRect* tiled)
    {
        for (int i = 0; i < 3; ++i) {
            m_windows.push_back(std::make_unique<E2eImageWindow>(m_desktop->display(), QRect(QPoint(200 + 60 * i, 400), kClient),
                                                                 terminalPicture(kTexts[i]),
                                                                 QStringLiteral("user@devbox: ~/project%1").arg(i + 1)));
            if (!QTest::qVerify(m_windows.back()->window != 0, "terminal window", "", __FILE__, __LINE__))
                return false;
        }
        for (int i = 0; i < 3; ++i) {
            const xcb_window_t client = m_windows.at(i)->window;
            if (!QTest::qVerify(QTest::qWaitFor([&] { return !m_desktop->ancestors(client).isEmpty(); }, 10000),
                                "framed", "the window manager did not frame a terminal", __FILE__, __LINE__))
                return false;
            // xdotool moves the frame's top-left corner there.
            m_desktop->xdotool({"windowmove", QString::number(client), QString::number(kFrameWidth * i), "0"});
        }
        const bool placed = QTest::qWaitFor([&] {
            *tiled = QRect();
            for (const auto& window : m_windows)
                *tiled |= m_desktop->geometryOf(frameOf(window->window));
            return tiled->topLeft() == QPoint(0, 0) && tiled->width() == kScreen.width();
        }, 10000);
        return QTest::qVerify(placed, "tiled",
                              qPrintable(QStringLiteral("terminals at %1,%2 %3 x %4").arg(tiled->x()).arg(tiled->y())
                                             .arg(tiled->width()).arg(tiled->height())), __FILE__, __LINE__);
    }

private slots:
    void cleanup()
    {
        m_windows.clear();
        m_desktop.reset();
    }

    // The whole screen (the pin covers it, and the recognition window must come above it), and
    // the three windows alone.
    void tiledScreenPinnedReadsWindowByWindow_data()
    {
        QTest::addColumn<bool>("wholeScreen");
        QTest::newRow("whole screen") << true;
        QTest::newRow("the three windows") << false;
    }

    void tiledScreenPinnedReadsWindowByWindow()
    {
        QFETCH(bool, wholeScreen);
        const QString root = installedOcrRoot();
        LM_REQUIRE_OCR_ROOT(root);
        m_desktop = std::make_unique<E2eDesktop>(QList<QSize>{kScreen});
        QVERIFY2(m_desktop->start(), qPrintable(m_desktop->errorString()));
        m_desktop->setEnvironmentValue(QStringLiteral("OPALYN_OCR_ROOT"), root);
        QRect tiled;
        if (!tileTerminals(&tiled))
            return;
        const QString tag = wholeScreen ? QStringLiteral("whole") : QStringLiteral("windows");
        shot(QStringLiteral("pin-%1-tiled-screen.png").arg(tag));

        QProcess* lm = m_desktop->startLmScreen();
        QVERIFY2(m_desktop->waitForOutput(lm, "[Screenshot] module started"), m_desktop->output(lm).constData());
        E2eCaptureSteps steps(*m_desktop, lm);

        // Selected and pinned where it is; a drag from corner to corner takes the last row and
        // column too.
        const QRect screen(QPoint(0, 0), kScreen);
        const QRect selection = wholeScreen ? screen : tiled;
        const quint32 pin = steps.pin(selection);
        if (!pin)
            return;
        shot(QStringLiteral("pin-%1-pinned.png").arg(tag));

        // Recognize → Text recognition from the pin's menu: copy, save as, selectable text, then
        // the Recognize submenu, whose first entry is text recognition.
        steps.pinMenu(selection.center(), 4, true);
        const quint32 ocr = steps.waitForTextRecognition();
        if (!ocr)
            return;

        // Above the pin, which stays above ordinary windows.
        int ocrPlace = -1, pinPlace = -1;
        const bool above = QTest::qWaitFor([&] {
            ocrPlace = stackingIndex(frameOf(ocr));
            pinPlace = stackingIndex(frameOf(pin));
            return ocrPlace > pinPlace;
        }, 3000);
        shot(QStringLiteral("pin-%1-recognition-window.png").arg(tag));
        QVERIFY2(above, qPrintable(QStringLiteral("recognition window stacked at %1, the pin at %2")
                                                     .arg(ocrPlace).arg(pinPlace)));

        // The recognised text, copied from the window's text pane once the result is in.
        const QString text = steps.recognisedText(ocr, 9);
        if (text.isEmpty())
            return;
        shot(QStringLiteral("pin-%1-recognition-result.png").arg(tag));

        // Window by window: each window's lines in one run, in their order, every line whole.
        QList<int> runs;
        QList<QList<int>> linesRead(3);
        for (const QString& read : text.split(QLatin1Char('\n'))) {
            const auto [window, line] = lineOf(read.trimmed());
            if (window < 0)
                continue;
            linesRead[window] << line;
            if (runs.isEmpty() || runs.last() != window)
                runs << window;
        }
        QVERIFY2(runs.size() == 3, qPrintable(QStringLiteral("windows read in runs %1:\n%2")
                                                  .arg(QDebug::toString(runs), text)));
        for (int w = 0; w < 3; ++w)
            QVERIFY2(linesRead.at(w) == (QList<int>{0, 1, 2, 3, 4, 5}), qPrintable(text));
        QVERIFY(m_desktop->terminate(lm));
    }
};

QTEST_MAIN(tst_E2ePinRecognition)
#include "tst_E2ePinRecognition.moc"
