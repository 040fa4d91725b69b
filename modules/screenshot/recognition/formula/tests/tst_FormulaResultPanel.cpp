/*
 * Runs a FormulaResultPanel on made-up recognizer answers and checks what its status line, picture
 * overlay, LaTeX editor, typeset preview, clipboard and export files show afterwards. A capture
 * goes in either through startWithCapture, which calls the installed recognizer, or through
 * setPreviewPixmap followed by applyResult, which skips recognition. The panel then selects a hit,
 * puts its LaTeX in the editor and has it typeset in the background, so checks on the preview poll
 * the event loop instead of reading it at once. The clipboard, the global thread pool and the
 * FormulaTypesetter instance are shared by the whole process, so a test that changes the
 * typesetter's settings resets them at its end.
 */
#include "FormulaPreviewWidget.h"
#include "FormulaRendering.h"
#include "FormulaResultPanel.h"
#include "FormulaTypesetter.h"
#include "OcrImageView.h"
#include "ScreenshotLanguage.h"

#include <support/ClosingDuringRecognition.h>

#include <QClipboard>
#include <QDir>
#include <QPainter>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QTest>

namespace {

// Takes the hits first because most callers give only those, while the struct itself starts with
// the LaTeX. The last field marks the recognizer as ready; a test for missing resources has to
// clear it afterwards.
FormulaResult result(const QList<FormulaHit>& hits, const QString& latex = {}, const QString& error = {})
{
    return FormulaResult{latex, hits, error, true};
}

// The 400 by 200 size matters: one test expects an outline of exactly that size, and another cuts
// a crop that must lie inside it. A QPixmap needs a running GUI application, so it is built on
// demand and not as a static object.
QPixmap capture()
{
    QPixmap pixmap(400, 200);
    pixmap.fill(Qt::white);
    return pixmap;
}

} // namespace

class tst_FormulaResultPanel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Registers the compiled-in resources explicitly, which Qt requires when they are linked
        // in from a static library.
        Q_INIT_RESOURCE(screenshot_resources);
        // Points the standard writable locations at test folders, so that a run does not touch the
        // user's own settings or data.
        QStandardPaths::setTestModeEnabled(true);
    }

    void severalFormulasAreNumberedBoxes()
    {
        FormulaResultPanel window;
        window.setRecognizer([](const QImage&) {
            return result({{0, QRectF(10, 10, 50, 30), "a+b"}, {0, QRectF(200, 10, 50, 30), "c^2"},
                           {0, QRectF(10, 100, 50, 30), "\\frac{1}{2}"}});
        });
        window.startWithCapture(capture());
        // Read before the event loop has turned, so this holds only if startWithCapture returns
        // without having applied the answer yet.
        QCOMPARE(window.statusText(), ScreenshotLanguage::trSettings("formulaOcr.recognizing"));
        QTRY_COMPARE(window.result().hits.size(), 3);
        QCOMPARE(window.imageView()->regionHitCount(), 3);
        // Indexes count from 0 and badges from 1, so the box at index 1 carries the number 2.
        QCOMPARE(window.imageView()->regionHitLabel(1), ScreenshotLanguage::trSettings("formulaOcr.badgeNumbered").arg(2));
        // The first hit is selected without any call from the test.
        QCOMPARE(window.formulaText(), QStringLiteral("a+b"));
        window.selectFormulaHit(1);
        QCOMPARE(window.formulaText(), QStringLiteral("c^2"));
        // The status counts all hits of the result, so choosing another one leaves it at 3.
        QCOMPARE(window.statusText(), ScreenshotLanguage::trSettings("formulaOcr.lineCount").arg(3));
        // The wait is a full minute because typesetting can take far longer than the five seconds
        // QTRY_VERIFY allows by default.
        QTRY_VERIFY_WITH_TIMEOUT(!window.preview()->formulaPixmap().isNull(), 60000);
    }

    void latexWithoutHitsCoversTheCapture()
    {
        FormulaResultPanel window;
        window.setPreviewPixmap(capture());
        // LaTeX without a position becomes one hit over the whole picture. It is drawn as the
        // single outline and not as a numbered box, which is why one hit goes with a region count
        // of 0.
        window.applyResult(result({}, QStringLiteral("x^2")));
        QCOMPARE(window.result().hits.size(), 1);
        QCOMPARE(window.imageView()->regionHitCount(), 0);
        QCOMPARE(window.imageView()->tableOverlayRect(), QRectF(0, 0, 400, 200));
        QCOMPARE(window.imageView()->tableOverlayCaption(), ScreenshotLanguage::trSettings("formulaOcr.badge"));
        // The preview is typeset off the GUI thread and shown when ready.
        QTRY_VERIFY_WITH_TIMEOUT(!window.preview()->formulaPixmap().isNull(), 60000);
        QVERIFY(window.findChild<QPushButton*>("formulaCopyButton")->isEnabled());
    }

    // Missing resources are a failure in plain words: red status, the reason in the pane, and no
    // outline or box over the picture as if something had been found.
    void failuresShowTheirText_data()
    {
        // A false "ready" stands for missing resources, "failure" says whether the status is red,
        // and "outline" whether the picture keeps its frame.
        QTest::addColumn<bool>("ready");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("failure");
        QTest::addColumn<bool>("outline");
        // The status is the translated message for missing resources and not the error text that
        // came with the result.
        QTest::newRow("resources missing") << false << QStringLiteral("公式识别资源未就绪")
                                           << ScreenshotLanguage::trSettings("formulaOcr.missing") << true << false;
        // Once the recognizer is ready, its error text reaches the status unchanged, and the
        // outline stays.
        QTest::newRow("engine failure") << true << QStringLiteral("model output invalid")
                                        << QStringLiteral("model output invalid") << true << true;
        // An empty answer without an error is no failure: the status says so without red.
        QTest::newRow("nothing found") << true << QString() << ScreenshotLanguage::trSettings("formulaOcr.empty")
                                       << false << true;
    }
    void failuresShowTheirText()
    {
        QFETCH(bool, ready);
        QFETCH(QString, error);
        QFETCH(QString, status);
        QFETCH(bool, failure);
        QFETCH(bool, outline);
        FormulaResultPanel window;
        window.setRecognizer([ready, error](const QImage&) {
            FormulaResult r = result({}, {}, error);
            r.ready = ready;
            return r;
        });
        // Has to be registered before recognition starts, as the warning may come at any time
        // after that. An expected message that never arrives fails the test, so this also proves
        // that the warning is written.
        if (!ready)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("formula recognition not ready"));
        window.startWithCapture(capture());
        // isVisible() is true only when the parents are shown too, so the check on the status dot
        // needs the window on screen.
        window.show();
        QTRY_COMPARE(window.statusText(), status);
        QVERIFY(window.formulaText().isEmpty());
        QVERIFY(!window.findChild<QPushButton*>("formulaCopyButton")->isEnabled());
        QVERIFY(!window.findChild<QPushButton*>("formulaExportButton")->isEnabled());
        auto* dot = window.findChild<QWidget*>("formulaStatusDot");
        QVERIFY(dot->isVisible());
        // Compared with the flag in both directions: red must appear on a failure and must be
        // absent when nothing was found.
        QCOMPARE(dot->styleSheet().contains(QLatin1String("#DC2626")), failure);
        QCOMPARE(window.findChild<QLabel*>("formulaStatusLabel")->styleSheet().contains(QLatin1String("#DC2626")),
                 failure);
        QCOMPARE(!window.imageView()->tableOverlayRect().isNull(), outline);
        QCOMPARE(window.imageView()->regionHitCount(), 0);
        // The reason is shown as placeholder text, so the editor itself stays empty and there is
        // nothing to copy or export.
        if (!ready)
            QCOMPARE(window.findChild<QPlainTextEdit*>("formulaLatexEdit")->placeholderText(), status);
    }

    void closingDuringRecognition()
    {
        ClosingDuringRecognition::check<FormulaResultPanel>(capture(), result({}, QStringLiteral("x")));
    }

    // A newer selection stops the render it supersedes, and closing stops the one in progress:
    // TeX, given ten minutes here, never keeps a pool thread for long.
    void typesettingNeverOutlivesItsUse()
    {
        FormulaTypesetter::instance()->configure({QString(), QString(), 600000});
        // A macro that expands to itself: TeX loops on it without ever finishing, so only a stop
        // from outside ends this render.
        const QString endless = QStringLiteral("\\def\\x{\\x}\\x");
        // Allocated by hand because the test deletes the panel while a render is still running.
        auto* window = new FormulaResultPanel;
        window->setPreviewPixmap(capture());
        // The first hit is selected at once, so applying this result already starts the endless
        // render.
        window->applyResult(result({{0, QRectF(0, 0, 40, 20), endless}, {0, QRectF(0, 100, 40, 20), "y^2"}}));
        QVERIFY(window->isTypesetting());
        window->selectFormulaHit(1);
        QTRY_VERIFY_WITH_TIMEOUT(!window->preview()->formulaPixmap().isNull(), 60000);
        // The pool can empty within 60 seconds only if the endless render was stopped, since its
        // own limit is 600 seconds.
        QTRY_COMPARE_WITH_TIMEOUT(QThreadPool::globalInstance()->activeThreadCount(), 0, 60000);

        // Starts the endless formula again, this time to be cut off by the destructor and not by
        // another selection.
        window->selectFormulaHit(0);
        QVERIFY(window->isTypesetting());
        delete window;
        QVERIFY(QThreadPool::globalInstance()->waitForDone(60000));
        // Puts the shared typesetter back to default settings, so that later tests do not inherit
        // the ten-minute limit.
        FormulaTypesetter::instance()->configure({});
    }

    void resizedOutlineRecognisesTheCrop()
    {
        FormulaResultPanel window;
        QSize seen;
        window.setRecognizer([&seen](const QImage& image) {
            seen = image.size();
            return result({{0, QRectF(0, 0, 10, 10), "y"}});
        });
        window.setPreviewPixmap(capture());
        // The recognizer must get only the 40 by 30 crop. Its hit at (0, 0) is relative to that
        // crop, so the panel adds the crop's origin and stores the hit at (100, 50), with the 10
        // by 10 size unchanged.
        window.recognizeOverlay(QRectF(100, 50, 40, 30));
        QTRY_COMPARE(window.result().hits.size(), 1);
        QCOMPARE(seen, QSize(40, 30));
        QCOMPARE(window.result().hits.first().rect, QRectF(100, 50, 10, 10));
        // The height of 30 was accepted above, so it is the width of 7 that makes this crop too
        // small. The message is matched word for word.
        QTest::ignoreMessage(QtWarningMsg, "[Screenshot] formula overlay recognize aborted: crop is too small");
        window.recognizeOverlay(QRectF(0, 0, 7, 30));
    }

    void markdownForm_data()
    {
        QTest::addColumn<QString>("latex");
        QTest::addColumn<QString>("markdown");
        // Bare LaTeX is put between two lines of display dollars; text that already has display
        // delimiters is left as it is.
        QTest::newRow("plain") << "x^2" << "$$\nx^2\n$$";
        QTest::newRow("display dollars") << "$$x$$" << "$$x$$";
        QTest::newRow("brackets") << "\\[x\\]" << "\\[x\\]";
        // Starts and ends with two dollars, but in three characters the pairs overlap, so it does
        // not count as delimited and is wrapped.
        QTest::newRow("three dollars") << "$$$" << "$$\n$$$\n$$";
        // Single dollars mark inline math, which does not count as display form, so the text is
        // wrapped with its dollars kept.
        QTest::newRow("inline") << "$x$" << "$$\n$x$\n$$";
        QTest::newRow("blanks trimmed") << "  y  " << "$$\ny\n$$";
    }
    void markdownForm()
    {
        QFETCH(QString, latex);
        QFETCH(QString, markdown);
        FormulaResultPanel window;
        // Written straight into the editor with no result applied: the Markdown is made from the
        // text as it stands there, edits included.
        window.latexEdit()->setPlainText(latex);
        QCOMPARE(window.formulaMarkdown(), markdown);
    }

    void copyFormats()
    {
        FormulaResultPanel window;
        window.setPreviewPixmap(capture());
        window.applyResult(result({{0, QRectF(0, 0, 40, 20), "x^2"}}));
        window.copyFormulaText();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("x^2"));
        QCOMPARE(window.copyButtonText(), ScreenshotLanguage::trSettings("ocr.copied"));
        window.copyFormulaMarkdown();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("$$\nx^2\n$$"));
        // The image copy is tried only after the preview has been typeset; the two text forms
        // above need no such wait.
        QTRY_VERIFY_WITH_TIMEOUT(!window.preview()->formulaPixmap().isNull(), 60000);
        window.copyFormulaImage();
        QVERIFY(QGuiApplication::clipboard()->mimeData()->hasImage());
    }

    void exportsByPath()
    {
        QTemporaryDir dir;
        FormulaResultPanel window;
        window.setPreviewPixmap(capture());
        window.applyResult(result({{0, QRectF(0, 0, 40, 20), QStringLiteral("\\alpha")}}));
        // The name has no ending, so the filter supplies it and "f" becomes "f.tex". The file
        // holds the LaTeX plus one line feed.
        window.saveExportAs(dir.filePath("f"), QStringLiteral("LaTeX (*.tex)"));
        QFile text(dir.filePath("f.tex"));
        QVERIFY(text.open(QIODevice::ReadOnly));
        QCOMPARE(text.readAll(), QByteArray("\\alpha\n"));
        QTRY_VERIFY_WITH_TIMEOUT(!window.preview()->formulaPixmap().isNull(), 60000);
        // The name's own ending wins over the filter.
        window.saveExportAs(dir.filePath("f.PNG"), QStringLiteral("LaTeX (*.tex)"));
        QImage png;
        QVERIFY(png.load(dir.filePath("f.PNG"), "PNG"));
        QCOMPARE(png.size(), window.formulaImage().size());
    }

    void looksRight()
    {
        const QString latex = QStringLiteral("x = \\frac{-b \\pm \\sqrt{b^2 - 4ac}}{2a}");
        // Typeset here directly and painted at (60, 40), the same place the recognizer reports, so
        // the box in the saved picture should frame the formula.
        const QPixmap typeset = renderFormulaPixmap(latex, QSize(360, 140));
        QPixmap page(520, 240);
        page.fill(Qt::white);
        {
            QPainter painter(&page);
            painter.drawPixmap(60, 40, typeset);
        }
        FormulaResultPanel window;
        window.resize(1281, 875);
        window.setRecognizer([latex, typeset](const QImage&) {
            return result({{0, QRectF(60, 40, typeset.width(), typeset.height()), latex}});
        });
        window.startWithCapture(page);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY_WITH_TIMEOUT(!window.preview()->formulaPixmap().isNull(), 60000);
        // The window is saved next to the test program for a person to look at. No pixels are
        // compared; the test only requires that the picture can be written.
        const QString path = QDir(QCoreApplication::applicationDirPath()).filePath("tst_FormulaResultPanel.png");
        QTest::qWait(200); // pending layout requests, as a user would see the window
        QVERIFY(window.grab().save(path));
    }

    void keysZoomThePreview_data()
    {
        QTest::addColumn<int>("key");
        // Keys and modifiers travel through the table as plain integers and are cast back to their
        // Qt types for the key click.
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("direction"); // +1 larger, -1 smaller, 0 unchanged
        QTest::newRow("ctrl +") << int(Qt::Key_Plus) << int(Qt::ControlModifier) << 1;
        // On many keyboards plus is the shifted equals key, so Ctrl and equals has to enlarge as
        // well.
        QTest::newRow("ctrl =") << int(Qt::Key_Equal) << int(Qt::ControlModifier) << 1;
        QTest::newRow("ctrl -") << int(Qt::Key_Minus) << int(Qt::ControlModifier) << -1;
        QTest::newRow("plain +") << int(Qt::Key_Plus) << int(Qt::NoModifier) << 0;
        // A new panel is already at its starting scale, so this key leaves the value as it was.
        QTest::newRow("ctrl 0") << int(Qt::Key_0) << int(Qt::ControlModifier) << 0;
    }
    void keysZoomThePreview()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, direction);
        FormulaResultPanel window;
        window.setPreviewPixmap(capture());
        const double before = window.previewScale();
        QTest::keyClick(&window, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        const double after = window.previewScale();
        // Reduces the change to its sign, so the test does not depend on the size of a zoom step.
        QCOMPARE(after > before ? 1 : after < before ? -1 : 0, direction);
    }

    void failedExportIsShown()
    {
        FormulaResultPanel window;
        window.setPreviewPixmap(capture());
        window.applyResult(result({{0, QRectF(0, 0, 40, 20), "x"}}));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("export failed"));
        // The folder does not exist, so the file cannot be opened. The failure must reach the
        // status line as well as the log.
        window.saveExportAs(QStringLiteral("/nonexistent-folder/f.tex"), QStringLiteral("PNG (*.png)"));
        QCOMPARE(window.statusText(), ScreenshotLanguage::trSettings("formulaOcr.saveFailed"));
    }
};

// Widgets need a QApplication, which this macro creates. The moc file is included below because
// the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(tst_FormulaResultPanel)
#include "tst_FormulaResultPanel.moc"
