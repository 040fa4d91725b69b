/*
 * Runs formulas through the whole path to a picture: a check of the text before TeX starts, the
 * typesetter, and the painter that steps in when TeX gives no result. Many tests replace the
 * configuration of the one shared typesetter, so it is reset after each test. The rest is about
 * limits: endless macros, endless output, cancelling and shutting down must end a render early,
 * and formulas that try to reach other files must have no effect. The tests that render with TeX
 * first require it to be installed.
 */
#include "FormulaRendering.h"
#include "FormulaTypesetter.h"

#include <platform/PrivateFiles.h>

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>
#include <QTest>

// Typesetting over TeX and its fallback painter. TeX is installed by the setup script; the
// "absent" and "time-out" cases point the typesetter at other programs or a short limit.
class tst_FormulaRendering : public QObject
{
    Q_OBJECT

private slots:
    // Test mode sends the standard writable locations to separate folders, so the user's own data
    // and cache stay untouched.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // Runs after each test, also after a failed one. Without the reset, a short time limit or a
    // wrong program path would carry over into the next test.
    void cleanup() { FormulaTypesetter::instance()->configure({}); }

    // The reason is the text the check returns, and an empty one means that the formula may go on
    // to TeX.
    void preflight_data()
    {
        QTest::addColumn<QString>("latex");
        QTest::addColumn<QString>("reason");
        QTest::newRow("fraction missing }") << "\\frac{a}{b" << "unbalanced {";
        QTest::newRow("stray }") << "a}b" << "unbalanced }";
        QTest::newRow("dangling backslash") << "x\\" << "dangling backslash";
        // An escaped brace is a printed character, so it takes no part in the balance.
        QTest::newRow("escaped brace") << "\\{x" << "";
        QTest::newRow("begin without brace") << "\\begin x" << "begin/end missing {";
        QTest::newRow("begin unclosed") << "\\begin{array" << "begin/end unclosed {";
        QTest::newRow("empty env") << "\\begin{ }x\\end{ }" << "empty env name";
        QTest::newRow("mismatch") << "\\begin{a}x\\end{b}" << "begin/end mismatch";
        QTest::newRow("unclosed cases") << "\\begin{cases}x" << "unclosed \\begin{cases}";
        // The missing delimiter after \right is accepted. The check pairs the two commands and
        // does not look at what follows them.
        QTest::newRow("left right") << "\\left( x \\right" << "";
        QTest::newRow("left alone") << "\\left( x" << "unmatched \\left/\\right";
        QTest::newRow("ampersand") << "a & b" << "ampersand outside array";
        QTest::newRow("aligned") << "\\begin{aligned} a & b \\end{aligned}" << "";
        QTest::newRow("eight backslashes") << "\\\\\\\\\\\\\\\\" << "backslash soup";
        // The limit is 2048 characters inclusive.
        QTest::newRow("2049 characters") << QString(2049, QLatin1Char('x')) << "too long";
        QTest::newRow("2048 characters") << QString(2048, QLatin1Char('x')) << "";
        QString nested, closing;
        for (int i = 0; i < 16; ++i) {
            nested += QStringLiteral("\\begin{e}");
            closing += QStringLiteral("\\end{e}");
        }
        QTest::newRow("sixteen nested") << nested + closing << "";
        // The text also lacks all its closing commands, but the reason names the depth. The
        // seventeenth level is thus refused as it opens, before unclosed environments are
        // reported.
        QTest::newRow("seventeen nested") << nested + "\\begin{e}" << "env too nested";
    }
    void preflight()
    {
        QFETCH(QString, latex);
        QFETCH(QString, reason);
        QCOMPARE(formulaPreflightReason(latex), reason);
    }

    // White space alone yields a null picture and does not fall through to the fallback painter,
    // which would draw an empty panel.
    void emptyFormulaGivesNoPicture()
    {
        QVERIFY(renderFormulaLatex(QStringLiteral("  \n "), QSize(720, 280)).isNull());
    }

    void texTypesetsTheFormula()
    {
        QVERIFY2(ensureTypesetter(), "TeX (latex, dvisvgm) is installed by scripts/setup");
        // The fallback painter also returns a picture of a plausible size. Turning its warning
        // into a failure makes sure that TeX did the drawing.
        QTest::failOnWarning(QRegularExpression("fallback"));
        const QPixmap picture = renderFormulaLatex(QStringLiteral("\\frac{a^2+b^2}{\\sqrt{c}} = \\sum_{i=1}^{n} x_i"),
                                                   QSize(720, 280));
        QVERIFY(!picture.isNull());
        QVERIFY(picture.width() <= 720 && picture.height() <= 280);
        QVERIFY(picture.width() >= 80 && picture.height() >= 40);
        // Dark ink on the light background: the formula was drawn.
        const QImage image = picture.toImage();
        int dark = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 100)
                    ++dark;
        QVERIFY(dark > 50);
    }

    void withoutTexTheFallbackDraws_data()
    {
        QTest::addColumn<QSize>("maxSize");
        QTest::addColumn<QSize>("minimum");
        QTest::addColumn<QSize>("maximum");
        QTest::newRow("720 x 280") << QSize(720, 280) << QSize(80, 48) << QSize(720, 280);
        // The requested 50 x 30 is below the painter's smallest picture, so the result may be
        // larger than what was asked for: at least 80 x 48, at most 120 x 64.
        QTest::newRow("50 x 30") << QSize(50, 30) << QSize(80, 48) << QSize(120, 64);
    }
    void withoutTexTheFallbackDraws()
    {
        QFETCH(QSize, maxSize);
        QFETCH(QSize, minimum);
        QFETCH(QSize, maximum);
        FormulaTypesetter::instance()->configure({QStringLiteral("/nonexistent/latex"), QString(), 15000});
        QVERIFY(!ensureTypesetter());
        // ignoreMessage() does more than silence the warning: the test fails if the message does
        // not arrive. It has to be set up before the call that logs it.
        QTest::ignoreMessage(QtWarningMsg, "[Screenshot] formula TeX missed, using fallback painter");
        const QPixmap picture = renderFormulaLatex(QStringLiteral("x^2"), maxSize);
        QVERIFY(picture.width() >= minimum.width() && picture.height() >= minimum.height());
        QVERIFY(picture.width() <= maximum.width() && picture.height() <= maximum.height());
        // A pixel near the corner shows the background, which proves that the picture was filled
        // and not left transparent.
        QCOMPARE(picture.toImage().pixelColor(1, 1), QColor(232, 232, 255));
    }

    // An endless macro must not hang the window: TeX is stopped at the limit and the fallback draws.
    void endlessMacroTimesOut()
    {
        QVERIFY(ensureTypesetter());
        // The macro expands to itself without producing anything, so the time limit of 1.5 seconds
        // is what ends it.
        FormulaTypesetter::instance()->configure({QString(), QString(), 1500});
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("formula TeX parse failed:.*latex timed out"));
        QTest::ignoreMessage(QtWarningMsg, "[Screenshot] formula TeX missed, using fallback painter");
        const QPixmap picture = renderFormulaLatex(QStringLiteral("\\def\\x{\\x}\\x"), QSize(720, 280));
        QVERIFY(!picture.isNull());
    }

    // A formula that only writes (here its log, endlessly) is stopped at the scratch folder's size
    // limit long before its time limit, and leaves nothing behind.
    void endlessWritingStopsAtTheSizeLimit()
    {
        QVERIFY(ensureTypesetter());
        FormulaTypesetter::Config config;
        // Ten minutes is far more than the test needs. If the size limit failed to work, the
        // render would run on and then report a time-out instead of the expected text.
        config.timeLimitMs = 600000;
        config.scratchLimitBytes = 512 * 1024;
        FormulaTypesetter::instance()->configure(config);
        const QString scratch = PrivateFiles::scratchFolder();
        QVERIFY(!scratch.isEmpty());
        // The folder may already hold entries, so the test compares its listing before and after
        // and does not expect it to be empty.
        const QStringList before = QDir(scratch).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        QString failure;
        try {
            // Stream -1 goes to the log file alone, and \immediate writes at once instead of
            // waiting for a page. With 200 characters a round, about 2,600 rounds fill the 512
            // KiB.
            FormulaTypesetter::instance()->parse(
                QStringLiteral("\\def\\x{\\immediate\\write-1{%1}\\x}\\x").arg(QString(200, QLatin1Char('A'))), 600,
                10.0f, 0.0f, 0xff000000);
        } catch (const std::runtime_error& error) {
            failure = QString::fromUtf8(error.what());
        }
        // The text is still empty if parse() returned normally, so this comparison also catches a
        // render that was not stopped.
        QCOMPARE(failure, QStringLiteral("latex wrote too much"));
        QCOMPARE(QDir(scratch).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    }

    // The formula is model output: whatever it asks of TeX or dvisvgm, nothing outside the render
    // folder is read or written and no special reaches the picture. A render either fails or
    // shows the small "x" alone; the secret file would draw a 300 pt square.
    void modelTextReachesNothing_data()
    {
        QTest::addColumn<QString>("source"); // %1: a folder outside the render's own
        QTest::newRow("raw SVG special") << "x\\special{dvisvgm:raw <text x='0' y='0'>INJECTED</text>}";
        QTest::newRow("picture special") << "x\\special{dvisvgm:img 300 300 %1/secret.svg}";
        QTest::newRow("PostScript special") << "x\\special{ps: /Times-Roman findfont 40 scalefont setfont (INJECTED) show}";
        QTest::newRow("PostScript file special") << "x\\special{psfile=%1/secret.eps}";
        QTest::newRow("\\input") << "x\\input{%1/secret.tex}";
        // \ifeof is true when the file could not be opened. The large square is drawn only if TeX
        // managed to open the file, which turns a successful read into a size that can be
        // measured.
        QTest::newRow("\\openin") << "x\\newread\\secret\\openin\\secret=%1/secret.tex "
                                       "\\ifeof\\secret\\else\\rule{300pt}{300pt}\\fi";
        // The command would create a file in the outside folder, where the listing at the end of
        // the test would show it.
        QTest::newRow("\\write18") << "x\\immediate\\write18{touch %1/pwned}";
        QTest::newRow("\\openout") << "x\\newwrite\\out\\immediate\\openout\\out=%1/pwned.tex "
                                        "\\immediate\\write\\out{x}\\immediate\\closeout\\out";
    }
    void modelTextReachesNothing()
    {
        QFETCH(QString, source);
        QVERIFY(ensureTypesetter());
        QTemporaryDir outside;
        // The names are in alphabetical order because the final comparison is with a sorted folder
        // listing, and lists are compared element by element.
        const QStringList secrets{QStringLiteral("secret.eps"), QStringLiteral("secret.svg"),
                                  QStringLiteral("secret.tex")};
        const QByteArray square = "\\rule{300pt}{300pt}\n";
        const QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' width='300' height='300'>"
                               "<text>INJECTED</text></svg>\n";
        const QByteArray eps = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 300 300\n"
                               "0 0 moveto 300 0 lineto 300 300 lineto fill (INJECTED) show\n";
        for (const auto& [name, bytes] : {std::pair{secrets[0], eps}, {secrets[1], svg}, {secrets[2], square}}) {
            // The file object is destroyed at the end of each round, which closes the file and
            // writes out its bytes before TeX starts.
            QFile file(outside.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        // Calling arg() on a text without a place marker logs a warning, so rows without %1 are
        // used as they are.
        const QString latex = source.contains(QLatin1String("%1")) ? source.arg(outside.path()) : source;
        try {
            const auto render = FormulaTypesetter::instance()->parse(latex, 600, 10.0f, 0.0f, 0xff000000);
            QVERIFY(render);
            // Either bound is far below the 300 that the secret files would draw, and the message
            // prints the measured size.
            QVERIFY2(render->getWidth() < 100 && render->getHeight() < 100,
                     qPrintable(QStringLiteral("%1 x %2").arg(render->getWidth()).arg(render->getHeight())));
            QVERIFY(!render->svg().contains("INJECTED"));
            QVERIFY(!render->svg().contains("secret"));
            QVERIFY(!render->svg().contains("<image"));
        } catch (const std::runtime_error&) {
            // Refused by TeX: no effect either.
        }
        // Checked after a finished render and after a refused one alike. An additional file such
        // as "pwned" or a missing secret would change the list.
        QCOMPARE(QDir(outside.path()).entryList(QDir::Files | QDir::Hidden), secrets);
    }

    // Quitting stops a render at once rather than waiting for TeX's time limit.
    void shutDownStopsRunningRenders()
    {
        QVERIFY(ensureTypesetter());
        FormulaTypesetter::instance()->configure({QString(), QString(), 600000});
        // parse() blocks until TeX ends, so it runs on another thread while this one shuts the
        // typesetter down. The exception is turned into a string so that the waiting thread can
        // compare its text.
        QFuture<QString> render = QtConcurrent::run([] {
            try {
                FormulaTypesetter::instance()->parse(QStringLiteral("\\def\\x{\\x}\\x"), 600, 10.0f, 0.0f, 0xff000000);
            } catch (const std::runtime_error& error) {
                return QString::fromUtf8(error.what());
            }
            return QStringLiteral("rendered");
        });
        QThread::msleep(200); // usually inside TeX by now; before it, the render is refused alike
        FormulaTypesetter::instance()->shutDown();
        // result() waits for the worker. The first text is for a render stopped while latex was
        // running, the second for one stopped outside it.
        QVERIFY(render.result() == QLatin1String("latex cancelled") || render.result() == QLatin1String("cancelled"));
        // Refused from now on.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 FormulaTypesetter::instance()->parse(QStringLiteral("y"), 600, 10.0f, 0.0f, 0xff000000));
    }

    // A caller's own flag stops its render.
    void cancelFlagStopsTheRender()
    {
        QVERIFY(ensureTypesetter());
        FormulaTypesetter::instance()->configure({QString(), QString(), 600000});
        // The lambda holds its own reference to the flag, so the flag exists for as long as either
        // thread uses it.
        auto cancel = std::make_shared<std::atomic<bool>>(false);
        // The worker thread asks for a QImage, since a QPixmap belongs to the GUI thread.
        QFuture<QImage> picture = QtConcurrent::run(
            [cancel] { return renderFormulaImage(QStringLiteral("\\def\\x{\\x}\\x"), QSize(720, 280), cancel); });
        QThread::msleep(200);
        cancel->store(true);
        // Cancelled: no picture, not even the fallback.
        QVERIFY(picture.result().isNull());
    }

    // TeX may not read files outside its folder nor run commands.
    void texCannotReadOtherFiles()
    {
        QVERIFY(ensureTypesetter());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("formula TeX parse failed"));
        QTest::ignoreMessage(QtWarningMsg, "[Screenshot] formula TeX missed, using fallback painter");
        renderFormulaLatex(QStringLiteral("\\input{/etc/hostname}"), QSize(720, 280));
    }
};

// Pixmaps need a GUI application, so this test uses the full main macro, unlike the tests that
// handle only text or rectangles.
QTEST_MAIN(tst_FormulaRendering)
#include "tst_FormulaRendering.moc"
