/*
 * Drives the OCR result window from outside: a stub recognizer plus startWithCapture() takes the
 * threaded path, while applyRecognitionResult() hands over a finished reading and skips the
 * engine. Checks then compare the editor, the image view, the status line and the buttons, which
 * are found by object name. After startWithCapture() the result arrives later, so tests wait with
 * the QTRY_ macros, which keep the event loop running. The clipboard, the interface language and
 * the files beside the program outlive a single window, so a test that changes them has to allow
 * for the others.
 */
#include "OcrImageView.h"
#include "OcrPlainTextEdit.h"
#include "OcrResultPanel.h"
#include "ScreenshotLanguage.h"
#include "WindowOpeningSize.h"

#include <support/ClosingDuringRecognition.h>
#include <support/DescriptorRoom.h>
#include <support/ThreadStartFailure.h>
#include <support/WidgetTextFit.h>
#include <support/UiLanguageRows.h>

#include <QClipboard>
#include <QFileDialog>
#include <QDir>
#include <QPainter>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QScopeGuard>
#include <QTest>

#include <atomic>
#include <optional>

namespace {

// Boxes are a fixed 80 x 20 px, so tests place lines by their top-left corner alone: x 0 and x 100
// at one y lie side by side with a 20 px gap.
OcrLine line(double x, double y, const QString& text)
{
    return OcrLine{QRectF(x, y, 80, 20), text, 1.0f};
}

// Ready with no lines means the engine ran and found nothing. A default OcrResult is not ready and
// stands for an engine failure, so the two must not be swapped in the tests below.
OcrResult ready(const QList<OcrLine>& lines, const QString& error = {})
{
    OcrResult result;
    result.lines = lines;
    result.error = error;
    result.ready = true;
    return result;
}

// The unequal sides matter: one stub recognizer checks for 300 x 120, and the rotation test
// expects 120 x 300. A QPixmap needs a running QGuiApplication, so call this inside a test and not
// for a global.
QPixmap capture()
{
    QPixmap pixmap(300, 120);
    pixmap.fill(Qt::white);
    return pixmap;
}

// Searches the whole tree below the window and gives null when no widget has both this object name
// and this type. Callers use the result directly, so a name changed in the panel has to change
// here too.
template <typename T>
T* child(QWidget* window, const char* name)
{
    return window->findChild<T*>(QLatin1String(name));
}

} // namespace

class tst_OcrResultPanel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Resources linked in from a static library are not registered by themselves, and the
        // macro does not work inside a namespace.
        Q_INIT_RESOURCE(screenshot_resources);
        // Sends the standard paths to test locations, so a run leaves the user's own settings and
        // data alone.
        QStandardPaths::setTestModeEnabled(true);
    }

    // The engine runs on a thread of its own; its lines land in the editor, one per line, and on the image.
    void recognitionFillsTheWindow()
    {
        OcrResultPanel window;
        // An image of any other size gives a result that is not ready, so a capture scaled or
        // cropped on its way to the engine fails the text comparison below.
        window.setRecognizer([](const QImage& image) {
            return image.size() == QSize(300, 120) ? ready({line(0, 0, "first"), line(0, 50, "second")})
                                                   : OcrResult{};
        });
        window.startWithCapture(capture());
        // The window is not shown here, so isVisible() would be false whatever its state;
        // isVisibleTo() tells whether the widget would show if the window did.
        QVERIFY(child<QWidget>(&window, "ocrBusyWidget")->isVisibleTo(&window));
        QTRY_VERIFY(!window.isRecognizing());
        QTRY_COMPARE(window.editedText(), QStringLiteral("first\nsecond"));
        QCOMPARE(window.imageView()->lines().size(), 2);
        QCOMPARE(child<QLabel>(&window, "ocrLineCountLabel")->text(),
                 ScreenshotLanguage::trSettings("ocr.lineCount").arg(2));
        QVERIFY(!child<QWidget>(&window, "ocrBusyWidget")->isVisibleTo(&window));
        QVERIFY(child<QPushButton>(&window, "ocrCopyAllButton")->isEnabled());
        QVERIFY(!window.editor()->textCursor().hasSelection());
        QCOMPARE(window.imageView()->focusedLine(), 0);
    }

    // Windows side by side with their rows at one height keep the engine's window-by-window
    // order, in the editor and on the image alike: sorted again by rows, they would interleave.
    void tiledWindowsReadWindowByWindow()
    {
        OcrResultPanel window;
        window.setRecognizer([](const QImage&) {
            return ready({line(10, 30, "left 1"), line(10, 60, "left 2"), line(160, 30, "right 1"),
                          line(160, 60, "right 2")});
        });
        // The two windows meet at x = 150, so boxes at x 10 and x 160 belong to different ones.
        // Sorted by rows the text would read left 1, right 1, left 2, right 2.
        window.startWithCapture(capture(), {QRect(0, 0, 150, 120), QRect(150, 0, 150, 120)});
        QTRY_VERIFY(!window.isRecognizing());
        QCOMPARE(window.editedText(), QStringLiteral("left 1\nleft 2\nright 1\nright 2"));
        QStringList shown;
        for (const OcrLine& l : window.imageView()->lines())
            shown << l.text;
        QCOMPARE(shown, QStringList({"left 1", "left 2", "right 1", "right 2"}));
    }

    void failuresShowTheirText_data()
    {
        QTest::addColumn<OcrResult>("result");
        QTest::addColumn<QString>("placeholder");
        QTest::addColumn<bool>("noThread"); // the system refuses the recognition its thread
        OcrResult notReady;
        notReady.error = QStringLiteral("模型缺失");
        QTest::newRow("engine failure with text") << notReady << QStringLiteral("模型缺失") << false;
        QTest::newRow("engine failure without text")
            << OcrResult{} << ScreenshotLanguage::trSettings("ocr.missing") << false;
        QTest::newRow("no lines") << ready({}) << ScreenshotLanguage::trSettings("ocr.empty") << false;
        // There is a line, so the message for an empty reading is not due, yet the blank line gets
        // no editor block and the status line counts 0.
        QTest::newRow("only blank lines") << ready({line(0, 0, "  ")}) << QString() << false;
        QTest::newRow("no thread to be had")
            << ready({line(0, 0, "never read")}) << ScreenshotLanguage::trSettings("recognition.noThread") << true;
    }
    void failuresShowTheirText()
    {
        QFETCH(OcrResult, result);
        QFETCH(QString, placeholder);
        QFETCH(bool, noThread);
        OcrResultPanel window;
        // The result is captured by value because the recognizer is run on another thread.
        window.setRecognizer([result](const QImage&) { return result; });
        {
            // The optional builds the refusal only for the row that wants it and ends it with this
            // block. The start must therefore be tried, and refused, before startWithCapture()
            // returns.
            std::optional<ThreadStartFailure> refused;
            if (noThread)
                refused.emplace();
            window.startWithCapture(capture());
            if (noThread)
                QVERIFY(ThreadStartFailure::refusedStarts() > 0);
        }
        QTRY_VERIFY(!window.isRecognizing());
        QTRY_VERIFY(!child<QWidget>(&window, "ocrBusyWidget")->isVisibleTo(&window));
        QCOMPARE(window.editedText(), QString());
        QCOMPARE(window.editor()->placeholderText(), placeholder);
        QVERIFY(!child<QPushButton>(&window, "ocrCopyAllButton")->isEnabled());
        QVERIFY(!child<QPushButton>(&window, "ocrExportButton")->isEnabled());
        // A failure shows as one in the status line: red dot, its text in red, no line count.
        const bool failure = !result.ready || noThread;
        auto* status = child<QLabel>(&window, "ocrLineCountLabel");
        QCOMPARE(child<QWidget>(&window, "ocrStatusDot")->styleSheet().contains(QLatin1String("#DC2626")), failure);
        QCOMPARE(status->styleSheet().contains(QLatin1String("#DC2626")), failure);
        // A failure puts the same text in the status line as in the editor's placeholder; a ready
        // reading without text shows a count of 0 instead.
        QCOMPARE(status->text(), failure ? placeholder : ScreenshotLanguage::trSettings("ocr.lineCount").arg(0));
        if (failure)
            QVERIFY(window.imageView()->lines().isEmpty());
    }

    // The models missing, at the window's least size, every text shows whole in every language:
    // the status line (wrapped onto a second line where the pane is too narrow) and the copy
    // bar's buttons, which share the right half's width with nothing else.
    void everyTextShowsWholeAtLeastSize_data() { addUiLanguageRows(); }
    void everyTextShowsWholeAtLeastSize()
    {
        QFETCH(QString, language);
        // Comes before the error text is looked up and the window is built, so that both are in
        // the row's language.
        ScreenshotLanguage::applyPreference(language);
        // The language holds for the whole process, and a failing check returns from the function
        // at once; the guard puts English back on that path too.
        const auto restore = qScopeGuard([] { ScreenshotLanguage::applyPreference(QStringLiteral("en")); });
        OcrResult notReady;
        notReady.error = ScreenshotLanguage::trSettings("ui.ocrNotReady");
        OcrResultPanel window;
        window.setRecognizer([notReady](const QImage&) { return notReady; });
        window.startWithCapture(capture());
        window.resize(window.minimumSize());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(!window.isRecognizing());
        auto* status = child<QLabel>(&window, "ocrLineCountLabel");
        QTRY_COMPARE(status->text(), notReady.error);
        QTest::qWait(50); // pending layout requests
        // Set this variable to an existing folder to keep one picture per language; unset or
        // empty, nothing is written.
        if (const QString shots = qEnvironmentVariable("LM_TEXTFIT_SHOTS"); !shots.isEmpty())
            window.grab().save(QStringLiteral("%1/ocr-missing-%2.png").arg(shots, language));
        const QStringList problems = WidgetTextFit::problems(&window);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
        // geometry() is in the parent's coordinates and right() is the last pixel inside the
        // label, so a value equal to the parent's width would already be outside.
        QVERIFY(status->geometry().right() < status->parentWidget()->width());
    }

    void nullCaptureStartsNothing()
    {
        OcrResultPanel window;
        // Atomic because a recognizer started by mistake would count on its own thread while this
        // one reads.
        std::atomic<int> calls{0};
        window.setRecognizer([&calls](const QImage&) {
            ++calls;
            return OcrResult{};
        });
        // Has to be announced before the call that logs it; the test also fails if the warning
        // never comes.
        QTest::ignoreMessage(QtWarningMsg, "[Screenshot] OCR window opened with null capture pixmap");
        window.startWithCapture(QPixmap());
        QVERIFY(!window.isRecognizing());
        QCOMPARE(window.editor()->placeholderText(), ScreenshotLanguage::trSettings("ocr.empty"));
        QVERIFY(!child<QPushButton>(&window, "ocrZoomInButton")->isEnabled());
        // The leading space keeps a width such as 10 from matching, since "10 × 0 px" contains "0
        // × 0 px" but not " 0 × 0 px".
        QVERIFY(window.imageInfoText().contains(QStringLiteral(" 0 × 0 px")));
        QCOMPARE(calls.load(), 0);
    }

    void closingDuringRecognition()
    {
        ClosingDuringRecognition::check<OcrResultPanel>(capture(), ready({line(0, 0, "late")}));
    }

    void editorAndImageSelectionsFollowEachOther()
    {
        OcrResultPanel window;
        window.resize(1000, 600);
        window.applyRecognitionResult(ready({line(0, 0, "a"), line(0, 30, " "), line(0, 60, "bcd")}));
        QCOMPARE(window.editedText(), QStringLiteral("a\nbcd"));

        // Editor block 1 is OCR line 2: the blank line has no block.
        QTextCursor cursor = window.editor()->textCursor();
        // In "a\nbcd" position 1 is the line break, so position 2 is the start of "bcd".
        cursor.setPosition(2);
        // textCursor() gave a copy, so the move reaches the editor, and through it the image, only
        // with this call.
        window.editor()->setTextCursor(cursor);
        QCOMPARE(window.imageView()->focusedLine(), 2);

        cursor.setPosition(3);
        cursor.setPosition(5, QTextCursor::KeepAnchor);
        window.editor()->setTextCursor(cursor);
        QVERIFY(window.imageView()->hasSelection());
        QCOMPARE(window.imageView()->selectedText(), QStringLiteral("cd"));

        window.selectPreviewLine(0);
        QCOMPARE(window.editor()->textCursor().selectedText(), QStringLiteral("a"));
        window.selectPreviewCharRange(2, 3, 1); // right to left
        QCOMPARE(window.editor()->textCursor().selectedText(), QStringLiteral("cd"));
        QCOMPARE(window.selectedText(), QStringLiteral("cd"));
    }

    void leadingSpaceShiftsTheColumns()
    {
        OcrResultPanel window;
        window.applyRecognitionResult(ready({line(0, 0, " xy")}));
        QCOMPARE(window.editedText(), QStringLiteral("xy"));
        QTextCursor cursor = window.editor()->textCursor();
        cursor.setPosition(0);
        cursor.setPosition(1, QTextCursor::KeepAnchor);
        window.editor()->setTextCursor(cursor);
        // The editor drops the leading space, so its column 0 is offset 1 in the OCR text " xy";
        // without the shift the image would select the space instead of "x".
        QCOMPARE(window.imageView()->anchorCaret().offset, 1);
        QCOMPARE(window.imageView()->selectedText(), QStringLiteral("x"));
    }

    void sameTextIsHighlightedOnTheImage()
    {
        OcrResultPanel window;
        window.applyRecognitionResult(ready({line(0, 0, "abc ab"), line(0, 40, "AB xab")}));
        QTextCursor cursor = window.editor()->textCursor();
        cursor.setPosition(0);
        cursor.setPosition(2, QTextCursor::KeepAnchor);
        window.editor()->setTextCursor(cursor);
        QCOMPARE(window.imageView()->occurrenceHighlightCount(), 3);
        cursor.setPosition(0);
        // "abc ab" has 6 characters and the break takes position 6, so position 9 lies just after
        // "AB" in the second line. A selection over two lines highlights nothing.
        cursor.setPosition(9, QTextCursor::KeepAnchor); // across the line break
        window.editor()->setTextCursor(cursor);
        QCOMPARE(window.imageView()->occurrenceHighlightCount(), 0);
    }

    void copyPutsTextOnTheClipboard()
    {
        OcrResultPanel window;
        window.applyRecognitionResult(ready({line(0, 0, "Hello"), line(100, 0, "World"), line(0, 50, "next")}));
        window.copyAll();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Hello\nWorld\nnext"));
        QCOMPARE(child<QPushButton>(&window, "ocrCopyAllButton")->text(), ScreenshotLanguage::trSettings("ocr.copied"));
        // "Hello" and "World" share a row. Copying everything gives each a line of its own, while
        // copying this selection from the image joins them with a space.
        window.selectPreviewRange(0, 1);
        window.copySelected();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Hello World"));
        // Copying a selection also takes the "copied" text off the button again.
        QCOMPARE(child<QPushButton>(&window, "ocrCopyAllButton")->text(), ScreenshotLanguage::trSettings("ocr.copyAll"));
    }

    // The window's save path after its dialog: the name as chosen, what was there before, and
    // what the user finds on disk and on screen afterwards.
    void exportKeepsUnconfirmedFiles_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("before"); // contents of out.txt before; empty: no file
        QTest::addColumn<int>("answer");     // button clicked in the question; 0: no question due
        QTest::addColumn<QString>("after");  // contents of out.txt after
        QTest::newRow("new name without suffix") << "out" << "" << 0 << "文字 text";
        QTest::newRow("confirmed name with suffix") << "out.txt" << "old" << 0 << "文字 text";
        // The name chosen was "out", and ".txt" is added only afterwards, so the user has not yet
        // agreed to replace out.txt and must be asked. With "out.txt" chosen, as in the row above,
        // no second question is due.
        QTest::newRow("suffix names an existing file, kept") << "out" << "old" << int(QMessageBox::No) << "old";
        QTest::newRow("suffix names an existing file, replaced")
            << "out" << "old" << int(QMessageBox::Yes) << "文字 text";
    }
    void exportKeepsUnconfirmedFiles()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, before);
        QFETCH(int, answer);
        QFETCH(QString, after);
        QTemporaryDir dir;
        const QString path = dir.filePath("out.txt");
        // The file object ends with this block, which flushes and closes the file before the
        // window looks at it.
        if (!before.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(before.toUtf8());
        }
        OcrResultPanel window;
        window.applyRecognitionResult(ready({line(0, 0, QStringLiteral("文字 text"))}));
        window.saveTextAs(dir.filePath(chosen));
        // The question does not block: saveTextAs() returns with the box still open, and the click
        // below finishes or drops the save before the file is read.
        auto* box = window.findChild<QMessageBox*>("screenshotNonModalMessageBox");
        QCOMPARE(box != nullptr, answer != 0);
        if (box)
            box->button(QMessageBox::StandardButton(answer))->click();
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // UTF-8 without a byte-order mark.
        QCOMPARE(file.readAll(), after.toUtf8());
        // Hidden files are listed too, so neither a file named "out" nor a leftover temporary file
        // goes unnoticed.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"out.txt"});
    }

    void exportFailureIsShown()
    {
        OcrResultPanel window;
        window.applyRecognitionResult(ready({line(0, 0, "text")}));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("export failed"));
        window.saveTextAs(QStringLiteral("/nonexistent-folder/out.txt"));
        QCOMPARE(child<QLabel>(&window, "ocrCopyStatusLabel")->text(), ScreenshotLanguage::trSettings("ocr.saveFailed"));
        // The failure shows twice: briefly in the copy status label, and with its reason in a
        // message box.
        auto* box = window.findChild<QMessageBox*>("screenshotNonModalMessageBox");
        QVERIFY(box);
        QVERIFY(box->text().contains(ScreenshotLanguage::trSettings("export.folderMissing")));
    }

    // "Export TXT" with two descriptors to spare: no dialog that would hang the program, a message
    // that says why, and the window still answers; with room again, the dialog opens.
    void exportShortOfDescriptorsSaysWhy()
    {
        OcrResultPanel window;
        window.applyRecognitionResult(ready({line(0, 0, "text")}));
        window.show();
        auto* exportButton = child<QPushButton>(&window, "ocrExportButton");
        {
            // Holds only inside this block, so the checks after it and the second click run with
            // descriptors to spare.
            const DescriptorRoom room(2);
            QTest::ignoreMessage(QtWarningMsg, "[Screenshot] file dialog or save refused: too many open files");
            exportButton->click();
        }
        QVERIFY(!window.findChild<QFileDialog*>());
        auto* box = window.findChild<QMessageBox*>("screenshotNonModalMessageBox");
        QVERIFY(box);
        QCOMPARE(box->text(), ScreenshotLanguage::trSettings("file.tooManyFiles"));
        window.copyAll();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("text"));
        box->button(QMessageBox::Ok)->click();
        DescriptorReserve::release();

        exportButton->click();
        // The click returns with the dialog open; a dialog that blocked here would stall the test,
        // as nobody is there to close it.
        QVERIFY(window.findChild<QFileDialog*>());
    }

    // The window opens at its own size where that fits, else within 90 % of the screen's
    // available area, so that its title bar and buttons stay on the screen.
    void openingSizeFitsTheScreen_data()
    {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("1920 x 1080") << QRect(0, 0, 1920, 1040) << QSize(1281, 875);
        // 90 % of 1280 x 770 is 1152 x 693. In the row below, 1229.4 x 662.4 loses its fractions.
        QTest::newRow("1280 x 800") << QRect(0, 0, 1280, 770) << QSize(1152, 693);
        QTest::newRow("1366 x 768, panel on top") << QRect(0, 32, 1366, 736) << QSize(1229, 662);
        // 90 % of 800 is 720, under the least width of 820, so the minimum wins even though it is
        // wider than the screen.
        QTest::newRow("800 x 600: the minimum") << QRect(0, 0, 800, 600) << QSize(820, 540);
        // An empty area sets no limit, so the preferred size comes back unchanged.
        QTest::newRow("no screen") << QRect() << QSize(1281, 875);
    }
    void openingSizeFitsTheScreen()
    {
        QFETCH(QRect, available);
        QFETCH(QSize, expected);
        QCOMPARE(WindowOpeningSize::fitting(RecognitionResultFrame::kPreferredSize, QSize(820, 540), available),
                 expected);
    }

    // A picture of the window with a result, for a person to look at.
    void looksRight()
    {
        QPixmap page(560, 260);
        page.fill(Qt::white);
        QList<OcrLine> lines;
        {
            // The painter must be gone before the page is handed on, since a pixmap should not be
            // copied while it is being painted; the block ends it.
            QPainter painter(&page);
            QFont font(QStringLiteral("DejaVu Sans"));
            font.setPixelSize(22);
            painter.setFont(font);
            painter.setPen(QColor(30, 30, 30));
            const QStringList texts{QStringLiteral("Quarterly report 2026"), QStringLiteral("Revenue grew by 12 percent"),
                                    QStringLiteral("识别中文文字也可以"), QStringLiteral("Contact: team@example.com")};
            for (int i = 0; i < texts.size(); ++i) {
                // The box is as wide as the text measures in this font, so the OCR boxes fit the
                // drawn words. Rows start at y 30, 85, 140 and 195, and the last ends at 225 of
                // 260.
                const QRect box(30, 30 + i * 55, painter.fontMetrics().horizontalAdvance(texts[i]), 30);
                painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, texts[i]);
                lines.append(OcrLine{QRectF(box), texts[i], 1.0f});
            }
        }
        OcrResultPanel window;
        window.resize(1281, 875);
        window.setRecognizer([lines](const QImage&) { return ready(lines); });
        window.startWithCapture(page);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE(window.lines().size(), 4);
        window.selectPreviewCharRange(1, 0, 7);
        // Lands beside the test program and replaces the picture of the run before.
        const QString path = QDir(QCoreApplication::applicationDirPath()).filePath("tst_OcrResultPanel.png");
        QTest::qWait(200); // pending layout requests, as a user would see the window
        QVERIFY(window.grab().save(path));
    }

    void zoomBadgeAndInfoBar()
    {
        OcrResultPanel window;
        window.startWithCapture(QPixmap());
        // A null capture starts no recognition, so the preview can be given its picture directly
        // with no result arriving in between.
        window.setPreviewPixmap(capture());
        window.resetOriginalScale(); // it opens fitted to a pane that has no size before the first show
        window.zoomInPreview();
        // One zoom step from the original scale multiplies it by 1.25.
        QCOMPARE(window.zoomBadgeText(), QStringLiteral("125%"));
        window.rotatePreviewClockwise();
        QVERIFY(window.imageInfoText().contains(QStringLiteral(" 120 × 300 px")));
    }
};

// The class is declared in a .cpp file, so its moc output has to be included after it, below.
QTEST_MAIN(tst_OcrResultPanel)
#include "tst_OcrResultPanel.moc"
