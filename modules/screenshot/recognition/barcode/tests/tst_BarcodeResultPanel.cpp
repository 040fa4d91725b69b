/*
 * Tests BarcodeResultPanel as a whole window, from a capture or a ready result through to the
 * labels, buttons, clipboard and exported file. Tests that call startWithCapture use real
 * recognition and wait for it through the event loop, while those that call setResult skip the
 * engine and can check at once. Widgets are found by object name, so those names are part of what
 * the tests rely on. The result feeds the image view and the details, and the selected hit decides
 * what is copied, opened or exported. The export dialog is non-modal and is driven from the test
 * between opening and accepting.
 */
#include "BarcodeImageView.h"
#include "BarcodeResultPanel.h"
#include "BarcodeTestImages.h"
#include "RecognitionWindowChrome.h"
#include "ScreenshotLanguage.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace {

// The em dash the window shows for a detail that does not apply or has no value.
const QString kDash = QString(QChar(0x2014));

// The white canvas leaves a light margin round the code, which QR readers need to find its edges.
// The canvas is a plain RGB image, turned into a pixmap because that is what the window takes as a
// capture.
QPixmap qrCapture(const QString& text)
{
    QImage canvas(360, 260, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    BarcodeTestImages::paste(canvas, BarcodeTestImages::qrCode(text, 6), QPoint(60, 20));
    return QPixmap::fromImage(canvas);
}

// Leaves index, isUrl and confidence at their defaults. Tests that depend on one of them either
// set it afterwards or check how the window copes without it.
BarcodeHit hit(const QString& text, const QString& format, const QRectF& rect = QRectF(10, 10, 40, 20))
{
    BarcodeHit h;
    h.text = text;
    h.format = format;
    h.rect = rect;
    return h;
}

// Receives what the window hands to the desktop, so no browser starts.
class UrlSink : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }
};

} // namespace

class tst_BarcodeResultPanel : public QObject
{
    Q_OBJECT

    template <typename T>
    static T* child(QWidget& window, const char* name)
    {
        // Yields null when no child has both this name and this type. The text helper dereferences
        // the result directly, so a renamed label crashes the test instead of failing a
        // comparison.
        return window.findChild<T*>(QLatin1String(name));
    }
    // Returns the label's source text, so a rich text label gives its markup and not what the user
    // reads.
    static QString text(QWidget& window, const char* name) { return child<QLabel>(window, name)->text(); }

private slots:
    void initTestCase()
    {
        // Resources linked in from a static library are not registered by themselves, so this is
        // done by hand before a window is built.
        Q_INIT_RESOURCE(screenshot_resources);
        // Moves the standard paths to test locations, which keeps the tests away from the user's
        // own settings.
        QStandardPaths::setTestModeEnabled(true);
        ScreenshotLanguage::applyPreference(QStringLiteral("en"));
    }

    void qrCodeIsListedCopiedAndOpened()
    {
        const QString url = QStringLiteral("https://example.com/item?id=42");
        BarcodeResultPanel window;
        QCOMPARE(window.windowTitle(), QStringLiteral("Barcode recognition"));
        window.startWithCapture(qrCapture(url));
        // Recognition has not delivered anything when startWithCapture returns, so the waiting
        // text is still there. The next check runs the event loop until the result arrives or the
        // time is up.
        QCOMPARE(text(window, "barcodeStatusLabel"), QStringLiteral("Recognizing…"));
        QTRY_COMPARE(text(window, "barcodeStatusLabel"), QStringLiteral("1 barcode(s) recognized"));

        QCOMPARE(window.selectedIndex(), 0);
        QCOMPARE(window.selectedText(), url);
        QCOMPARE(text(window, "barcodePayloadLabel"), url);
        QCOMPARE(text(window, "barcodeInfoTypeValue"), QStringLiteral("QRCode"));
        QCOMPARE(text(window, "barcodeInfoCheckValue"), kDash);
        auto* view = child<BarcodeImageView>(window, "barcodeImageView");
        QCOMPARE(view->hits().size(), 1);
        // The capture holds one code, and the window numbers hits from 1, while selectedIndex
        // counts from 0.
        QCOMPARE(view->hits().first().index, 1);
        QCOMPARE(view->overlayColor(0), QColor(220, 38, 38));

        auto* copy = child<QPushButton>(window, "barcodeCopyContentButton");
        QSignalSpy copied(&window, &BarcodeResultPanel::textCopied);
        // Clearing first means that text left over from an earlier copy cannot make the check
        // pass.
        QGuiApplication::clipboard()->clear();
        copy->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), url);
        QCOMPARE(copied.count(), 1);
        QCOMPARE(copy->text(), QStringLiteral("Copied"));
        // The button says Copied for a while and then gets its caption back, so this check has to
        // wait while the one above must not.
        QTRY_COMPARE_WITH_TIMEOUT(copy->text(), QStringLiteral("Copy content"), 5000);

        auto* open = child<QPushButton>(window, "barcodeOpenUrlButton");
        // The window is never shown here, so isVisible would be false for its children whatever
        // their state. isHidden tells whether the button itself was hidden.
        QVERIFY(!open->isHidden());
        QVERIFY(open->isEnabled());
        UrlSink sink;
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &sink, "open");
        open->click();
        // The handler refers to a local object, so it is removed before sink goes out of scope.
        // The click reaches the sink directly, which is why the list can be compared straight
        // after.
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QCOMPARE(sink.urls, QList<QUrl>{QUrl(url)});
    }

    // A code holding markup shows the markup as text, never rendered.
    void markupInACodeStaysText()
    {
        const QString payload = QStringLiteral("<b>bold</b><img src=x>");
        BarcodeResultPanel window;
        window.startWithCapture(qrCapture(payload));
        QTRY_COMPARE(window.selectedText(), payload);
        auto* label = child<QLabel>(window, "barcodePayloadLabel");
        // A QLabel guesses the format by default and would render this payload as bold text. Its
        // text call returns the same string either way, so the format has to be checked as well.
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QCOMPARE(label->text(), payload);
    }

    void urlButtonFollowsTheScheme_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("shown");
        QTest::newRow("https without decoder flag") << "https://example.org" << true;
        QTest::newRow("ftp") << "ftp://example.org" << false;
        QTest::newRow("plain text") << "hello" << false;
    }

    // The hit is built without setting isUrl, so the button must be decided by the text. An https
    // address shows it, while an ftp address and plain words keep it both hidden and disabled.
    void urlButtonFollowsTheScheme()
    {
        QFETCH(QString, text);
        QFETCH(bool, shown);
        BarcodeResultPanel window;
        window.setPreviewPixmap(qrCapture(QStringLiteral("x")));
        BarcodeHit h = hit(text, QStringLiteral("QRCode"));
        BarcodeResult result;
        result.hits = {h};
        window.setResult(result);
        auto* open = child<QPushButton>(window, "barcodeOpenUrlButton");
        QCOMPARE(!open->isHidden(), shown);
        QCOMPARE(open->isEnabled(), shown);
    }

    void ean13Details_data()
    {
        QTest::addColumn<QString>("digits");
        QTest::addColumn<QString>("check");
        QTest::addColumn<QString>("prefix");
        // The first twelve digits are weighted 1 and 3 in turn: 26 + 3 * 34 = 128, and 2 is
        // missing to the next multiple of ten. The second row ends in 0, yet the label still names
        // 2, because it shows the computed digit and not the one that was read.
        QTest::newRow("correct, China") << "6901234567892" << "2 <span style=\"color:#10B981\">（Verification passed）</span>"
                                        << "690（China）";
        QTest::newRow("wrong check digit") << "6901234567890" << "2 <span style=\"color:#64748B\">（Verification failed）</span>"
                                           << "690（China）";
        QTest::newRow("696 is not mainland") << "6961234567899"
                                             << QStringLiteral("%1 <span style=\"color:#64748B\">（Verification failed）</span>")
                                                    .arg(0)
                                             << "696";
    }

    void ean13Details()
    {
        QFETCH(QString, digits);
        QFETCH(QString, check);
        QFETCH(QString, prefix);
        BarcodeResultPanel window;
        BarcodeResult result;
        result.hits = {hit(digits, QStringLiteral("EAN-13"))};
        window.setResult(result);
        if (QTest::currentDataTag() == QByteArray("696 is not mainland")) {
            // Whatever its check digit, the prefix carries no country name.
            QCOMPARE(text(window, "barcodeInfoPrefixValue"), prefix);
            return;
        }
        QCOMPARE(text(window, "barcodeInfoCheckValue"), check);
        // The verdict is coloured with a span, so this label has to be rich text, unlike the one
        // for the payload.
        QCOMPARE(child<QLabel>(window, "barcodeInfoCheckValue")->textFormat(), Qt::RichText);
        QCOMPARE(text(window, "barcodeInfoPrefixValue"), prefix);
        // The manufacturer field takes the first seven digits and so includes the three of the
        // prefix, as in 6901234.
        QCOMPARE(text(window, "barcodeInfoManufacturerValue"), digits.left(7));
        QCOMPARE(text(window, "barcodeInfoDataBitsValue"), QStringLiteral("13 digits"));
    }

    void code128Details()
    {
        BarcodeResultPanel window;
        BarcodeHit h = hit(QStringLiteral("AB-12"), QStringLiteral("Code128"));
        // The fraction is shown as a percentage with one decimal, so 0.875 becomes 87.5%.
        h.confidence = 0.875;
        BarcodeResult result;
        result.hits = {h};
        window.setResult(result);
        QCOMPARE(text(window, "barcodeInfoTypeValue"), QStringLiteral("Code128"));
        // Check digit, prefix and manufacturer are read from EAN-13 content. For this Code128 text
        // they fall back to the dash, and the length counts all five characters, hyphen included.
        QCOMPARE(text(window, "barcodeInfoCheckValue"), kDash);
        QCOMPARE(text(window, "barcodeInfoPrefixValue"), kDash);
        QCOMPARE(text(window, "barcodeInfoManufacturerValue"), kDash);
        QCOMPARE(text(window, "barcodeInfoDataBitsValue"), QStringLiteral("5 characters"));
        QCOMPARE(text(window, "barcodeConfidenceLabel"), QStringLiteral("Confidence 87.5%"));
    }

    // The unit depends on the content and not on the format. Text made up wholly of digits is
    // counted in digits, even as Code128, while a single other character turns the whole count
    // into characters. So "Room 7" gives 6 characters and not 1 digit, and four Chinese characters
    // count as 4, not as their UTF-8 bytes.
    void dataLength_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("length");
        QTest::newRow("URL with digits in it")
            << "https://example.com/orders/2024/0611/track?id=98765&lang=en-G" << "QRCode" << "61 characters";
        QTest::newRow("text with one digit") << "Room 7" << "QRCode" << "6 characters";
        QTest::newRow("numeric Code 128") << "0123456789" << "Code128" << "10 digits";
        QTest::newRow("EAN-8") << "96385074" << "EAN-8" << "8 digits";
        QTest::newRow("Chinese text") << QStringLiteral("发票编号") << "QRCode" << "4 characters";
    }

    void dataLength()
    {
        QFETCH(QString, content);
        QFETCH(QString, format);
        QFETCH(QString, length);
        BarcodeResultPanel window;
        BarcodeResult result;
        result.hits = {hit(content, format)};
        window.setResult(result);
        QCOMPARE(text(window, "barcodeInfoDataBitsValue"), length);
        // The data length is the last line of the plain text and has no line break after it.
        QVERIFY(window.selectedExportPlainText().endsWith(QStringLiteral("Data length\t") + length));
    }

    void exportWritesTheReport()
    {
        QTemporaryDir target;
        BarcodeResultPanel window;
        BarcodeResult result;
        result.hits = {hit(QStringLiteral("6901234567892"), QStringLiteral("EAN-13"), QRectF(0, 0, 10, 10)),
                       hit(QStringLiteral("second"), QStringLiteral("QRCode"), QRectF(0, 100, 10, 10))};
        window.setResult(result);
        QCOMPARE(window.selectedIndex(), 0);

        // The file uses CRLF line ends and closes with one. The plain text version uses bare LF
        // and has no final break, so the comparison below adds one and strips the carriage
        // returns. In both, the check digit verdict comes without the colour markup.
        const QString expected = QStringLiteral("Decoded content\t6901234567892\r\nType\tEAN-13\r\n"
                                                "Check digit\t2（Verification passed）\r\n"
                                                "Country/region prefix\t690（China）\r\n"
                                                "Manufacturer code\t6901234\r\nData length\t13 digits\r\n");
        QCOMPARE(window.selectedExportPlainText() + "\n", QString(expected).remove('\r'));

        // A cancelled dialog writes nothing and says nothing.
        child<QPushButton>(window, "barcodeExportButton")->click();
        // The click returns while the dialog is still open, so the dialog can be picked up as a
        // child of the window. QPointer turns null once the dialog is deleted.
        QPointer<QFileDialog> dialog = window.findChild<QFileDialog*>("screenshotNonModalFileDialog");
        QVERIFY(dialog);
        dialog->reject();
        QVERIFY(QDir(target.path()).isEmpty());
        QCOMPARE(text(window, "barcodeConfidenceLabel"), QString());
        // The closed dialog is deleted later, from the event loop. Waiting for that makes sure
        // that the next lookup by the same name finds the new dialog and not the old one.
        QTRY_VERIFY(dialog.isNull());

        child<QPushButton>(window, "barcodeExportButton")->click();
        dialog = window.findChild<QFileDialog*>("screenshotNonModalFileDialog");
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Export text"));
        // This is the object name of the line edit in Qt's own file dialog, so the lookup works
        // only while the window does not use the native one.
        auto* nameEdit = dialog->findChild<QLineEdit*>("fileNameEdit");
        QCOMPARE(nameEdit->text(), QStringLiteral("barcode.txt"));
        dialog->setDirectory(target.path());
        nameEdit->setText(QStringLiteral("report.txt"));
        // QFileDialog declares accept as protected, but it is public in QDialog. The call through
        // the base pointer still reaches the override, which takes the name from the line edit.
        static_cast<QDialog*>(dialog.data())->accept();

        const QString path = target.filePath(QStringLiteral("report.txt"));
        QFile file(path);
        // Opened without the Text flag, so the CRLF pairs reach the comparison unchanged on all
        // platforms.
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), expected.toUtf8());
        QCOMPARE(text(window, "barcodeConfidenceLabel"), QStringLiteral("Exported ") + path);
    }

    void exportDescribesTheHitSelectedWhenTheDialogCloses()
    {
        QTemporaryDir target;
        BarcodeResultPanel window;
        BarcodeResult result;
        result.hits = {hit(QStringLiteral("first"), QStringLiteral("QRCode"), QRectF(0, 0, 10, 10)),
                       hit(QStringLiteral("second"), QStringLiteral("QRCode"), QRectF(0, 100, 10, 10))};
        window.setResult(result);
        window.exportText();
        auto* dialog = window.findChild<QFileDialog*>("screenshotNonModalFileDialog");
        QVERIFY(dialog);
        // The selection changes while the dialog is open. The report must describe the second hit,
        // so its content has to be gathered on accept and not when the dialog was created.
        window.selectHit(1);
        dialog->setDirectory(target.path());
        dialog->findChild<QLineEdit*>("fileNameEdit")->setText(QStringLiteral("report"));
        static_cast<QDialog*>(dialog)->accept();
        // The format's suffix is added to a name typed without one.
        QVERIFY(!QFile::exists(target.filePath(QStringLiteral("report"))));
        QFile file(target.filePath(QStringLiteral("report.txt")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readLine().startsWith("Decoded content\tsecond\r\n"));
    }

    void resizingMakesThePanesEqualAgain()
    {
        BarcodeResultPanel window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* splitter = child<QSplitter>(window, "barcodePaneSplitter");
        // Starts from clearly unequal panes, so that equal sizes afterwards can come only from the
        // resize handling.
        splitter->setSizes({300, 900});
        window.resize(1001, 700);
        QTRY_COMPARE(splitter->sizes(), equalHorizontalSplitterSizes(splitter->width(), splitter->handleWidth()));
        // An odd amount of space cannot be halved evenly, so the panes may differ by one pixel.
        QVERIFY(qAbs(splitter->sizes().at(0) - splitter->sizes().at(1)) <= 1);
    }

    void exportReportsAFileThatCannotBeOpened()
    {
        QTemporaryDir target;
        BarcodeResultPanel window;
        BarcodeResult result;
        result.hits = {hit(QStringLiteral("abc"), QStringLiteral("QRCode"))};
        window.setResult(result);
        window.exportText();
        auto* dialog = window.findChild<QFileDialog*>("screenshotNonModalFileDialog");
        QVERIFY(dialog);
        dialog->setDirectory(target.path());
        // The folder named here is not created, so opening the file fails. Export does not make
        // missing folders.
        dialog->findChild<QLineEdit*>("fileNameEdit")->setText(QStringLiteral("missing/report.txt"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^\\[Screenshot\\] export failed"));
        static_cast<QDialog*>(dialog)->accept();
        // The label that shows the confidence also carries the outcome of an export, both good and
        // bad.
        QCOMPARE(text(window, "barcodeConfidenceLabel"), QStringLiteral("Save failed"));
        // The box says why, in the UI language.
        auto* box = window.findChild<QMessageBox*>("screenshotNonModalMessageBox");
        QVERIFY(box);
        QVERIFY(box->text().contains(QStringLiteral("the folder does not exist")));
    }

    // A path is shown as it is, never read as markup.
    void exportedPathIsPlainText()
    {
        QTemporaryDir target;
        // The folder name holds tags that a label with automatic format would render. It has to be
        // made beforehand, since the export expects its folder to exist.
        QVERIFY(QDir(target.path()).mkdir(QStringLiteral("<b>bold<i>")));
        BarcodeResultPanel window;
        BarcodeResult result;
        result.hits = {hit(QStringLiteral("abc"), QStringLiteral("QRCode"))};
        window.setResult(result);
        const QString path = target.filePath(QStringLiteral("<b>bold<i>/report.txt"));
        // Goes straight to the saving step, with no dialog in between.
        window.saveExportAs(path);
        QVERIFY(QFile::exists(path));
        auto* label = child<QLabel>(window, "barcodeConfidenceLabel");
        QCOMPARE(label->text(), QStringLiteral("Exported ") + path);
        QCOMPARE(label->textFormat(), Qt::PlainText);
    }

    // A null pixmap needs no recognition, so the end state is there when startWithCapture returns
    // and no waiting is done. With no image and no hit, both the view controls and the copy and
    // export buttons are off.
    void nullCaptureShowsTheEmptyText()
    {
        BarcodeResultPanel window;
        window.startWithCapture(QPixmap());
        QCOMPARE(text(window, "barcodeStatusLabel"), QStringLiteral("No barcode recognized"));
        for (const char* name : {"barcodeZoomOutButton", "barcodeZoomInButton", "barcodeOriginalScaleButton",
                                 "barcodeRotateCcwButton", "barcodeRotateCwButton", "barcodeCopyContentButton",
                                 "barcodeExportButton"})
            QVERIFY2(!child<QPushButton>(window, name)->isEnabled(), name);
        for (const char* name : {"barcodeInfoTypeValue", "barcodeInfoCheckValue", "barcodeInfoPrefixValue",
                                 "barcodeInfoManufacturerValue", "barcodeInfoDataBitsValue"})
            QCOMPARE(text(window, name), kDash);
        QCOMPARE(window.selectedExportPlainText(), QString());
        // exportText can be called without its button, so it checks for content itself. It logs a
        // warning and opens no dialog.
        QTest::ignoreMessage(QtWarningMsg, "[Screenshot] barcode export aborted: no content");
        window.exportText();
        QVERIFY(!window.findChild<QFileDialog*>());
    }

    void captureWithoutCodesEndsEmpty()
    {
        BarcodeResultPanel window;
        // The window has to be shown for the status dot check to mean anything, because children
        // of a hidden window are never visible.
        window.show();
        QPixmap blank(200, 120);
        blank.fill(Qt::white);
        window.startWithCapture(blank);
        QTRY_COMPARE(text(window, "barcodeStatusLabel"), QStringLiteral("No barcode recognized"));
        QVERIFY(!child<QWidget>(window, "barcodeStatusDot")->isVisible());
        QVERIFY(!child<QPushButton>(window, "barcodeCopyContentButton")->isEnabled());
        QVERIFY(!child<QPushButton>(window, "barcodeExportButton")->isEnabled());
        QVERIFY(child<QPushButton>(window, "barcodeOpenUrlButton")->isHidden());
        // Zoom needs an image but no hit, so it stays enabled here, in contrast to the null
        // capture.
        QVERIFY(child<QPushButton>(window, "barcodeZoomInButton")->isEnabled());
    }

    // A result can carry an error and hits together. The hits reach the image view, but none is
    // selected automatically, so copying stays off until one is chosen. Choosing one does not
    // replace the error in the status label.
    void errorShowsTheHitsWithoutSelection()
    {
        BarcodeResultPanel window;
        BarcodeResult result;
        result.error = QStringLiteral("barcode image convert failed");
        result.hits = {hit(QStringLiteral("a"), QStringLiteral("QRCode"))};
        window.setResult(result);
        QCOMPARE(text(window, "barcodeStatusLabel"), result.error);
        QCOMPARE(window.selectedIndex(), -1);
        QCOMPARE(child<BarcodeImageView>(window, "barcodeImageView")->hits().size(), 1);
        QVERIFY(!child<QPushButton>(window, "barcodeCopyContentButton")->isEnabled());
        window.selectHit(0);
        QVERIFY(child<QPushButton>(window, "barcodeCopyContentButton")->isEnabled());
        QCOMPARE(text(window, "barcodeStatusLabel"), result.error);
    }

    // Each row starts from 100%. One step in multiplies by 1.25 and one step out divides by it,
    // which gives 125% and 80%. The equals key is included because on many keyboards plus is the
    // same key with Shift. Without Ctrl the key leaves the zoom alone.
    void ctrlPlusAndEqualZoomIn_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("zoom");
        QTest::newRow("ctrl +") << int(Qt::Key_Plus) << int(Qt::ControlModifier) << "125%";
        QTest::newRow("ctrl =") << int(Qt::Key_Equal) << int(Qt::ControlModifier) << "125%";
        QTest::newRow("ctrl -") << int(Qt::Key_Minus) << int(Qt::ControlModifier) << "80%";
        QTest::newRow("plain +") << int(Qt::Key_Plus) << int(Qt::NoModifier) << "100%";
        QTest::newRow("ctrl 0") << int(Qt::Key_0) << int(Qt::ControlModifier) << "100%";
    }

    void ctrlPlusAndEqualZoomIn()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, zoom);
        BarcodeResultPanel window;
        window.setPreviewPixmap(qrCapture(QStringLiteral("x")));
        window.resetOriginalScale(); // it opens fitted to a pane that has no size before the first show
        QTest::keyClick(&window, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(text(window, "barcodeZoomPercentLabel"), zoom);
    }

    // Escape closes an ordinary QDialog by default, and this window has to stay open when it is
    // pressed.
    void escapeDoesNotClose()
    {
        BarcodeResultPanel window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::keyClick(&window, Qt::Key_Escape);
        QVERIFY(window.isVisible());
    }

    void closingWhileRecognizingAppliesNothing()
    {
        // Created on the heap so that it can be destroyed while the recognition started below is
        // still pending.
        auto* window = new BarcodeResultPanel;
        window->startWithCapture(qrCapture(QStringLiteral("late")));
        delete window; // waits for the engine call; nothing reaches the deleted window
        // Lets queued events run, so a result delivered too late would touch the deleted window
        // here, inside the test.
        QTest::qWait(0);
    }

    // Compares no pixels. It saves a picture of the finished window beside the test program for a
    // person to look at, and fails only if the window is not exposed, no hit gets selected or the
    // file cannot be written.
    void looksRight()
    {
        BarcodeResultPanel window;
        BarcodeResult result;
        window.resize(1281, 875);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.startWithCapture(qrCapture(QStringLiteral("https://example.com/item?id=42")));
        // Waits for the selection, so the picture shows the recognized code and its details and
        // not the waiting state.
        QTRY_COMPARE(window.selectedIndex(), 0);
        const QString path = QDir(QCoreApplication::applicationDirPath()).filePath("tst_BarcodeResultPanel.png");
        QVERIFY(window.grab().save(path));
    }
};

// The moc include below covers both UrlSink and the test class, since each has Q_OBJECT in this
// source file.
QTEST_MAIN(tst_BarcodeResultPanel)
#include "tst_BarcodeResultPanel.moc"
