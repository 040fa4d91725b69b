/*
 * Drives one notification card through its notices and checks what the user gets: texts per
 * language, buttons and the signals they send, place on the screen, hiding, and the preview
 * picture. The tests reach the card's parts by object name and read colours from a grab of the
 * card. main() first writes a two-screen layout for the offscreen platform, on which the position
 * checks depend. Several tests show a second notice on the same card, because text, timer, buttons
 * and picture of the earlier notice must not carry over. Video previews arrive later through the
 * event loop, so those tests poll.
 */
#include "RecordingReadyToast.h"
#include "ScreenshotLanguage.h"

#include <support/UiLanguageRows.h>
#include <support/WidgetTextFit.h>

#include <velkit/VelkitStyle.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <QVideoSink>

#include <array>

namespace {

// Two screens; the primary one sits to the right of the other and lower down, so a card
// placed by the wrong screen or the whole desktop lands somewhere else.
const QRect kPrimaryScreen(1280, 200, 1600, 900);
// Covers x 0 to 1279 and touches the primary screen's left edge at x = 1280.
const QRect kOtherScreen(0, 0, 1280, 1024);

// Lets one data row name a kind of notice; show() turns it into the matching call on the card.
enum class Notice { Ready, Processing, Copied, Saved, AlreadyRunning, OcrCopied, Failed };

QPixmap solidPixmap(const QSize& size, const QColor& color)
{
    QPixmap pixmap(size);
    pixmap.fill(color);
    return pixmap;
}

// A video frame as a decoder would hand it to the sink.
QVideoFrame solidFrame(const QColor& color)
{
    QVideoFrame frame(QVideoFrameFormat(QSize(32, 18), QVideoFrameFormat::Format_BGRA8888));
    // A frame's memory can be written only while it is mapped; if mapping fails, the caller gets
    // an invalid frame.
    if (!frame.map(QVideoFrame::WriteOnly))
        return QVideoFrame();
    for (int y = 0; y < frame.height(); ++y) {
        // Step by bytesPerLine, since a line may be padded beyond 32 * 4 = 128 bytes. On a
        // little-endian machine a QRgb value lies in memory as blue, green, red, alpha, which is
        // the order BGRA8888 wants.
        auto* line = reinterpret_cast<quint32*>(frame.bits(0) + y * frame.bytesPerLine(0));
        std::fill(line, line + frame.width(), color.rgba());
    }
    frame.unmap();
    return frame;
}

// A label that is not there yields "<missing>", so a renamed object shows up as a readable
// mismatch instead of a crash.
QString labelText(const RecordingReadyToast& toast, const char* name)
{
    const auto* label = toast.findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<missing>");
}

// Returns null if the card has no button of that name; the callers use the result without checking
// it.
QPushButton* button(const RecordingReadyToast& toast, const char* name)
{
    return toast.findChild<QPushButton*>(QString::fromLatin1(name));
}

QColor foreground(const QWidget* widget)
{
    // Colours from a style sheet reach the palette only once the widget has been polished.
    const_cast<QWidget*>(widget)->ensurePolished();
    return widget->palette().color(widget->foregroundRole());
}

} // namespace

Q_DECLARE_METATYPE(Notice)

class tst_RecordingReadyToast : public QObject
{
    Q_OBJECT
private:
    // Every video and image the tests write goes here and is deleted with the test object.
    QTemporaryDir m_files;

    // A raw YUV 4:2:0 video (YUV4MPEG2), one plain frame per (Y, U, V) triple: FFmpeg plays it,
    // the image readers do not know it.
    QString writeVideo(const QString& name, const QList<std::array<quint8, 3>>& frames)
    {
        const int width = 32, height = 18;
        // The size in this header must agree with width and height, since it tells the reader how
        // long each frame is.
        QByteArray data = "YUV4MPEG2 W32 H18 F25:1 Ip A1:1 C420jpeg\n";
        for (const auto& yuv : frames) {
            data += "FRAME\n";
            // One brightness byte per pixel, 32 * 18 = 576, followed by two colour planes at half
            // the width and half the height, 16 * 9 = 144 bytes each. Both dimensions must stay
            // even for the division by 4 to hold.
            data += QByteArray(width * height, char(yuv[0]));
            data += QByteArray(width * height / 4, char(yuv[1]));
            data += QByteArray(width * height / 4, char(yuv[2]));
        }
        QFile file(m_files.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
            return QString();
        return file.fileName();
    }

    // Writes PNG data whatever the name's extension is; an empty result means that saving failed.
    QString writeImage(const QString& name, const QImage& image)
    {
        const QString path = m_files.filePath(name);
        return image.save(path, "PNG") ? path : QString();
    }

    // progress matters only to Processing, and durationMs to the others. The default of 0 keeps
    // the card open until something closes it, so checks do not race a timer.
    void show(RecordingReadyToast& toast, Notice notice, const QString& path, int progress, int durationMs = 0)
    {
        switch (notice) {
        case Notice::Ready:
            toast.showForRecording(path, durationMs);
            break;
        case Notice::Processing:
            toast.showForRecordingProcessing(path, QPixmap(), progress);
            break;
        case Notice::Copied:
            toast.showForScreenshotCopied(QPixmap(), durationMs);
            break;
        case Notice::Saved:
            // Given a picture of its own, because the paths used with this helper do not exist and
            // the card would otherwise try to load the file.
            toast.showForScreenshotSaved(path, solidPixmap(QSize(40, 30), Qt::darkGreen), durationMs);
            break;
        case Notice::AlreadyRunning:
            toast.showForAppAlreadyRunning(durationMs);
            break;
        case Notice::OcrCopied:
            toast.showForOcrTextCopied(durationMs);
            break;
        case Notice::Failed:
            toast.showForRecordingFailed(path, "Couldn't create the recording folder: /nonexistent", durationMs);
            break;
        }
    }

private slots:
    void initTestCase()
    {
        Q_INIT_RESOURCE(screenshot_resources);
        // Confirms that the screen layout written by main() took effect; the fixed coordinates in
        // the position tests are worthless without it.
        QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry(), kPrimaryScreen);
        QCOMPARE(QGuiApplication::screens().size(), 2);
    }

    // Runs before each test and each data row, so a language chosen by one does not reach the
    // next.
    void init() { ScreenshotLanguage::applyPreference("en"); }

    void texts_data()
    {
        QTest::addColumn<Notice>("notice");
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("progress");
        QTest::addColumn<QString>("brand");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("actions");

        const QString processing =
            "Generating the file in the background. You will be notified when it is ready.";
        QTest::newRow("recording ready") << Notice::Ready << "en" << 0 << "LMScreen" << "Recording complete"
                                         << "clip.webm" << true;
        // The brand text depends on the kind of notice in zh_CN: recordings and screenshots have
        // different ones, while the English rows share one. The body shows the file name without
        // its folder.
        QTest::newRow("recording ready, zh_CN")
            << Notice::Ready << "zh_CN" << 0 << QString::fromUtf8("Lumaro录屏") << QString::fromUtf8("录屏已完成")
            << "clip.webm" << true;
        QTest::newRow("processing 37%") << Notice::Processing << "en" << 37 << "LMScreen" << "Processing recording"
                                        << processing + " (37%)" << false;
        // Below zero the percentage is left out of the text altogether and the bar stands at 0.
        QTest::newRow("processing -5%") << Notice::Processing << "en" << -5 << "LMScreen" << "Processing recording"
                                        << processing << false;
        // Above the range the value is held at 100, in the text as well as in the bar.
        QTest::newRow("processing 150%") << Notice::Processing << "en" << 150 << "LMScreen"
                                         << "Processing recording" << processing + " (100%)" << false;
        QTest::newRow("screenshot copied") << Notice::Copied << "en" << 0 << "LMScreen" << "Copied to clipboard"
                                           << "Paste anywhere to use" << false;
        QTest::newRow("screenshot saved, zh_CN")
            << Notice::Saved << "zh_CN" << 0 << QString::fromUtf8("Lumaro截图") << QString::fromUtf8("截图已保存")
            << "clip.webm" << true;
        QTest::newRow("already running, zh_CN")
            << Notice::AlreadyRunning << "zh_CN" << 0 << QString::fromUtf8("Lumaro截图")
            << QString::fromUtf8("程序已在运行") << QString::fromUtf8("请勿重复打开本程序") << false;
        QTest::newRow("already running, fr") << Notice::AlreadyRunning << "fr" << 0 << "LMScreen"
                                             << QString::fromUtf8("Déjà en cours d'exécution")
                                             << QString::fromUtf8("N'ouvrez pas une autre instance") << false;
        QTest::newRow("recognised text copied") << Notice::OcrCopied << "en" << 0 << "LMScreen"
                                                << "Recognized text copied" << "Paste anywhere to use" << false;
        QTest::newRow("recording failed") << Notice::Failed << "en" << 0 << "LMScreen" << "Recording failed"
                                          << "Couldn't create the recording folder: /nonexistent" << false;
        // Only the heading is translated; the reason is passed in by the caller and shown as it
        // is.
        QTest::newRow("recording failed, de") << Notice::Failed << "de" << 0 << "LMScreen"
                                              << "Aufnahme fehlgeschlagen"
                                              << "Couldn't create the recording folder: /nonexistent" << false;
    }

    void texts()
    {
        QFETCH(Notice, notice);
        QFETCH(QString, language);
        QFETCH(int, progress);
        QFETCH(QString, brand);
        QFETCH(QString, title);
        QFETCH(QString, body);
        QFETCH(bool, actions);

        // Built while English is still set, and the language changes only afterwards, so the
        // expected texts appear only if the card looks them up when it is shown.
        RecordingReadyToast toast;
        QVERIFY(!toast.isVisible());
        ScreenshotLanguage::applyPreference(language);
        show(toast, notice, "/nonexistent/recordings/clip.webm", progress);

        QVERIFY(toast.isVisible());
        QCOMPARE(labelText(toast, "recordingReadyBrand"), brand);
        QCOMPARE(labelText(toast, "recordingReadyTitle"), title);
        QCOMPARE(labelText(toast, "recordingReadyFile"), body);
        QCOMPARE(button(toast, "recordingReadyOpenDir")->isVisible(), actions);
        QCOMPARE(button(toast, "recordingReadySaveAs")->isVisible(), actions);
        // The close button carries no checked text, but its tooltip must follow the language too.
        QCOMPARE(button(toast, "recordingReadyClose")->toolTip(), ScreenshotLanguage::trSettings("window.close"));
        auto* bar = toast.findChild<QProgressBar*>("recordingReadyProgress");
        QCOMPARE(bar->isVisible(), notice == Notice::Processing);
        if (notice == Notice::Processing)
            QCOMPARE(bar->value(), qBound(0, progress, 100));
        QCOMPARE(toast.isProcessingMode(), notice == Notice::Processing);
        // A saved screenshot's picture has a place of its own: that card is taller.
        if (notice == Notice::Saved)
            QVERIFY(toast.width() == 252 && toast.height() > 189);
        else
            QCOMPARE(toast.size(), QSize(252, 189));
    }

    // A card that has already been shown in English must also renew its button texts and the
    // tooltip, not just the title and body, when the next notice comes.
    void languageChangeShowsWithTheNextNotice()
    {
        RecordingReadyToast toast;
        toast.showForScreenshotCopied(QPixmap(), 0);
        QCOMPARE(button(toast, "recordingReadyOpenDir")->text(), QStringLiteral("Open Folder"));
        ScreenshotLanguage::applyPreference("zh_CN");
        toast.showForScreenshotSaved("/nonexistent/a.png", solidPixmap(QSize(8, 8), Qt::gray), 0);
        QCOMPARE(labelText(toast, "recordingReadyTitle"), QString::fromUtf8("截图已保存"));
        QCOMPARE(button(toast, "recordingReadyOpenDir")->text(), QString::fromUtf8("打开目录"));
        QCOMPARE(button(toast, "recordingReadySaveAs")->text(), QString::fromUtf8("另存为"));
        QCOMPARE(button(toast, "recordingReadyClose")->toolTip(), QString::fromUtf8("关闭"));
    }

    void progressUpdatesWhileProcessing()
    {
        RecordingReadyToast toast;
        toast.showForRecordingProcessing("/tmp/out.webm", QPixmap(), 5);
        toast.setProcessingProgress(64);
        QCOMPARE(toast.findChild<QProgressBar*>("recordingReadyProgress")->value(), 64);
        QVERIFY(labelText(toast, "recordingReadyFile").endsWith(" (64%)"));
        // A negative value after 64 resets the bar to 0 and takes the percentage out of the text
        // again, leaving the bare sentence.
        toast.setProcessingProgress(-3);
        QCOMPARE(toast.findChild<QProgressBar*>("recordingReadyProgress")->value(), 0);
        QCOMPARE(labelText(toast, "recordingReadyFile"), ScreenshotLanguage::trSettings("tray.recordingProcessingBody"));
    }

    void actions_data()
    {
        QTest::addColumn<Notice>("notice");
        QTest::addColumn<QString>("clicked");
        // These three columns are the expected numbers of signals after a single click on the
        // named button.
        QTest::addColumn<int>("openDirectory");
        QTest::addColumn<int>("saveAs");
        QTest::addColumn<int>("dismissed");
        QTest::newRow("open folder on a ready card") << Notice::Ready << "recordingReadyOpenDir" << 1 << 0 << 0;
        QTest::newRow("save as on a ready card") << Notice::Ready << "recordingReadySaveAs" << 0 << 1 << 0;
        QTest::newRow("save as on a saved screenshot") << Notice::Saved << "recordingReadySaveAs" << 0 << 1 << 0;
        QTest::newRow("close a ready card") << Notice::Ready << "recordingReadyClose" << 0 << 0 << 0;
        // Only closing a processing card reports a dismissal; closing a ready or a copied card
        // just hides it.
        QTest::newRow("close a processing card") << Notice::Processing << "recordingReadyClose" << 0 << 0 << 1;
        QTest::newRow("close a copied card") << Notice::Copied << "recordingReadyClose" << 0 << 0 << 0;
    }

    void actions()
    {
        QFETCH(Notice, notice);
        QFETCH(QString, clicked);
        QFETCH(int, openDirectory);
        QFETCH(int, saveAs);
        QFETCH(int, dismissed);

        RecordingReadyToast toast;
        // The spies are connected before the click, since they record only what is sent after
        // their creation.
        QSignalSpy openSpy(&toast, &RecordingReadyToast::openDirectoryRequested);
        QSignalSpy saveSpy(&toast, &RecordingReadyToast::saveAsRequested);
        QSignalSpy dismissSpy(&toast, &RecordingReadyToast::processingDismissed);
        const QString path = "/nonexistent/recordings/clip.webm";
        show(toast, notice, path, 20);
        QTest::mouseClick(button(toast, clicked.toLatin1().constData()), Qt::LeftButton);

        // Whatever was clicked, the card goes away; the signals then carry the full path, not the
        // shortened name on the card.
        QVERIFY(!toast.isVisible());
        QCOMPARE(openSpy.count(), openDirectory);
        QCOMPARE(saveSpy.count(), saveAs);
        QCOMPARE(dismissSpy.count(), dismissed);
        if (openDirectory)
            QCOMPARE(openSpy.first().first().toString(), path);
        if (saveAs)
            QCOMPARE(saveSpy.first().first().toString(), path);

        // Closed means hidden: the same card shows the next notice.
        toast.showForOcrTextCopied(0);
        QVERIFY(toast.isVisible());
    }

    // A recording kept after its export failed: the card stays, and offers it for Save As to
    // another folder or to be discarded, naming the kept recording, not a file to copy. One not
    // found at this start is offered to be looked for again or forgotten.
    void aKeptRecordingIsOfferedUntilChosen_data()
    {
        // When the file is missing, the same two buttons take on other meanings: Save As becomes
        // "look again" with a signal of its own, and discard becomes "forget" but still sends the
        // discard signal.
        QTest::addColumn<bool>("missing");
        QTest::addColumn<QString>("clicked");
        QTest::addColumn<int>("saveAs");
        QTest::addColumn<int>("discard");
        QTest::addColumn<int>("lookAgain");
        QTest::newRow("save as") << false << "recordingReadySaveAs" << 1 << 0 << 0;
        QTest::newRow("discard") << false << "recordingKeptDiscard" << 0 << 1 << 0;
        QTest::newRow("close") << false << "recordingReadyClose" << 0 << 0 << 0;
        QTest::newRow("not found, look again") << true << "recordingReadySaveAs" << 0 << 0 << 1;
        QTest::newRow("not found, forget") << true << "recordingKeptDiscard" << 0 << 1 << 0;
    }
    void aKeptRecordingIsOfferedUntilChosen()
    {
        QFETCH(bool, missing);
        QFETCH(QString, clicked);
        QFETCH(int, saveAs);
        QFETCH(int, discard);
        QFETCH(int, lookAgain);
        RecordingReadyToast toast;
        // Watched only to stay silent: a kept recording has its own Save As signal, and the one
        // for finished files must not fire for it.
        QSignalSpy copySpy(&toast, &RecordingReadyToast::saveAsRequested);
        QSignalSpy saveSpy(&toast, &RecordingReadyToast::keptRecordingSaveAsRequested);
        QSignalSpy discardSpy(&toast, &RecordingReadyToast::keptRecordingDiscardRequested);
        QSignalSpy lookAgainSpy(&toast, &RecordingReadyToast::keptRecordingLookAgainRequested);
        const QString kept = "/full/disk/clip.gif";
        // A delay of 50 ms is passed on purpose. The fourth argument, the kept file, must make the
        // card ignore it, which the wait of 150 ms below shows.
        toast.showForRecordingFailed(kept, "The GIF could not be saved", 50, kept,
                                     missing ? RecordingReadyToast::FailureHeading::Missing
                                             : RecordingReadyToast::FailureHeading::RecordingFailed);
        QVERIFY(button(toast, "recordingReadySaveAs")->isVisible());
        QVERIFY(button(toast, "recordingKeptDiscard")->isVisible());
        QVERIFY(!button(toast, "recordingReadyOpenDir")->isVisible());
        QCOMPARE(button(toast, "recordingReadySaveAs")->text(),
                 ScreenshotLanguage::trSettings(missing ? "tray.recordingLookAgain" : "tray.recordingSaveAsTitle"));
        QCOMPARE(button(toast, "recordingKeptDiscard")->text(),
                 ScreenshotLanguage::trSettings(missing ? "tray.recordingForget" : "tray.recordingDiscard"));
        QTest::qWait(150);
        QVERIFY(toast.isVisible()); // no delay takes it away

        QTest::mouseClick(button(toast, clicked.toLatin1().constData()), Qt::LeftButton);
        QVERIFY(!toast.isVisible());
        QCOMPARE(copySpy.count(), 0);
        QCOMPARE(saveSpy.count(), saveAs);
        QCOMPARE(discardSpy.count(), discard);
        QCOMPARE(lookAgainSpy.count(), lookAgain);
        if (saveAs)
            QCOMPARE(saveSpy.first().first().toString(), kept);
        if (discard)
            QCOMPARE(discardSpy.first().first().toString(), kept);
        if (lookAgain)
            QCOMPARE(lookAgainSpy.first().first().toString(), kept);

        // A failure with nothing kept offers nothing.
        toast.showForRecordingFailed("/x/clip.webm", "Couldn't create the recording folder", 0);
        // The same card has just shown both buttons, so this also proves that they are taken back
        // when the new failure names no kept file.
        QVERIFY(!button(toast, "recordingReadySaveAs")->isVisible());
        QVERIFY(!button(toast, "recordingKeptDiscard")->isVisible());
    }

    void sitsAtTheBottomRightOfThePrimaryScreen_data()
    {
        QTest::addColumn<Notice>("notice");
        QTest::newRow("processing") << Notice::Processing;
        QTest::newRow("already running") << Notice::AlreadyRunning;
    }

    void sitsAtTheBottomRightOfThePrimaryScreen()
    {
        QFETCH(Notice, notice);
        RecordingReadyToast toast;
        // Puts the card on the other screen first; placement by the screen the card happens to be
        // on would then give a wrong position.
        toast.move(kOtherScreen.topLeft());
        show(toast, notice, QString(), 0);
        // 16 pixels in from the last pixel column and row of the primary screen. A saved
        // screenshot's picture has a place of its own, which makes its card taller.
        if (notice == Notice::Saved) {
            QCOMPARE(toast.geometry().bottomRight(), QRect(2611, 894, 252, 189).bottomRight());
            QCOMPARE(toast.width(), 252);
        } else {
            // The primary screen's last column is 1280 + 1600 - 1 = 2879 and its last row is 200 +
            // 900 - 1 = 1099. So x = 2879 - 252 - 16 = 2611 and y = 1099 - 189 - 16 = 894.
            QCOMPARE(toast.geometry(), QRect(2611, 894, 252, 189));
        }
        QCOMPARE(QGuiApplication::screenAt(toast.geometry().center()), QGuiApplication::primaryScreen());
    }

    // A save that went elsewhere says where and why; the card grows upwards to hold it all.
    void aLongNoteMakesTheCardTallerInItsCorner()
    {
        RecordingReadyToast toast;
        const QString note = "Saved in /home/someone/LMShot because the folder "
                             "/home/someone/Pictures/a-rather-long-folder-name/shots cannot be used: "
                             "/home/someone/Pictures/a-rather-long-folder-name is a file, not a folder";
        toast.showForScreenshotSaved("/tmp/shot.png", QPixmap(), 0, note);
        QVERIFY(toast.height() > 189);
        QCOMPARE(toast.width(), 252);
        // Width and lower right corner stay as on a usual card, so all the extra height goes
        // upwards.
        QCOMPARE(toast.geometry().bottomRight(), QRect(2611, 894, 252, 189).bottomRight());
        auto* body = toast.findChild<QLabel*>("recordingReadyFile");
        // The label's text can hold zero-width spaces (U+200B), which let long paths wrap; they
        // are invisible and are removed before comparing.
        QCOMPARE(body->text().remove(QChar(0x200B)), "shot.png\n" + note);
        // The height the wrapped text needs must fit the label, or the last lines would be cut
        // off.
        QVERIFY(body->heightForWidth(body->width()) <= body->height());
        QVERIFY(body->geometry().right() < toast.width());

        // The next plain notice is the usual card again.
        toast.showForScreenshotSaved("/tmp/shot.png", QPixmap(), 0);
        // Height and text must both shrink back; a card that kept the taller size would leave its
        // corner position or show an empty area.
        QCOMPARE(toast.geometry(), QRect(2611, 894, 252, 189));
        QCOMPARE(body->text(), QString("shot.png"));
    }

    void hidesAfterTheCallersDelay()
    {
        RecordingReadyToast toast;
        toast.showForScreenshotCopied(QPixmap(), 30);
        QVERIFY(toast.isVisible());
        // Polls instead of waiting a fixed time, so a slow machine does not fail the test.
        QTRY_VERIFY(!toast.isVisible());
    }

    void durationZeroKeepsTheCardUntilALaterShowSetsOne()
    {
        RecordingReadyToast toast;
        QSignalSpy dismissSpy(&toast, &RecordingReadyToast::processingDismissed);
        toast.showForScreenshotCopied(QPixmap(), 30);
        // The first notice's timer of 30 ms is still running here. If this call did not stop it,
        // the processing card would vanish during the 120 ms wait.
        toast.showForRecordingProcessing("/tmp/out.webm", QPixmap(), 10); // no delay: the earlier one is off
        QTest::qWait(120);
        QVERIFY(toast.isVisible());
        QCOMPARE(dismissSpy.count(), 0);

        // A processing card replaced by another notice, and a card hidden by its timer, are not
        // dismissals by the user, so the signal count stays at 0.
        toast.showForAppAlreadyRunning(30);
        QTRY_VERIFY(!toast.isVisible());
        QCOMPARE(dismissSpy.count(), 0);
    }

    void previewIsCappedAt720_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("stored");
        // The longer side is brought down to 720 and the other follows: 3000 becomes 720, a factor
        // of 0.24, so 1000 becomes 240.
        QTest::newRow("3000 x 1000") << QSize(3000, 1000) << QSize(720, 240);
        QTest::newRow("500 x 2000") << QSize(500, 2000) << QSize(180, 720);
        QTest::newRow("720 x 720") << QSize(720, 720) << QSize(720, 720);
        // The cap only shrinks: smaller pictures, and those of exactly 720, keep their size.
        QTest::newRow("small") << QSize(40, 30) << QSize(40, 30);
    }

    void previewIsCappedAt720()
    {
        QFETCH(QSize, size);
        QFETCH(QSize, stored);
        RecordingReadyToast toast;
        toast.showForScreenshotCopied(solidPixmap(size, Qt::red), 0);
        QCOMPARE(toast.backgroundPixmap().size(), stored);
        // A null picture stays null, so "no preview" can be passed through the same path.
        QVERIFY(RecordingReadyToast::normalizePreviewPixmap(QPixmap()).isNull());
    }

    void widePreviewCoversTheCardCentred()
    {
        // Left half red, right half blue: the seam lands at (567 / 2) - 157 = 126.5 on the card.
        QImage picture(3000, 1000, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        // Paints the left 1500 of 3000 columns; the temporary painter ends with the statement, so
        // the image is free for conversion.
        QPainter(&picture).fillRect(0, 0, 1500, 1000, Qt::red);
        RecordingReadyToast toast;
        // The picture is stored as 720 x 240 and then enlarged to cover a card of 252 x 189: a
        // height of 189 gives a width of 567, and about 157 columns are cut off on each side.
        toast.showForScreenshotCopied(QPixmap::fromImage(picture), 0);
        const QImage card = toast.grab().toImage();
        // The samples lie 5 to 6 pixels to either side of the seam, so blending from scaling does
        // not reach them. Channels are compared with each other because the veil changes the exact
        // colours.
        const QRgb left = card.pixel(121, 110);
        const QRgb right = card.pixel(132, 110);
        QVERIFY2(qRed(left) > qBlue(left), "red half left of the seam");
        QVERIFY2(qBlue(right) > qRed(right), "blue half right of the seam");
        // The dark veil dims the picture.
        QVERIFY(qRed(left) < 200);
    }

    // The heading (brand strip and title) and the file name stand on their own band: none of
    // the picture lies under their text, for a recording and a saved screenshot alike, in
    // languages of short and long titles.
    void theHeadingStandsClearOfThePreview_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("recording");
        // Gives six rows: three languages, each with a recording and a saved screenshot.
        for (const char* language : {"en", "de", "zh_CN"}) {
            QTest::addRow("%s, recording", language) << QString::fromLatin1(language) << true;
            QTest::addRow("%s, saved screenshot", language) << QString::fromLatin1(language) << false;
        }
    }
    void theHeadingStandsClearOfThePreview()
    {
        QFETCH(QString, language);
        QFETCH(bool, recording);
        ScreenshotLanguage::applyPreference(language);
        // Built after the language is set. The file names used below are long on purpose, so that
        // the name line is filled across the band.
        RecordingReadyToast toast;
        if (recording)
            toast.showForRecording("/x/a-recording-with-a-rather-long-name-made-of-many-words.webm",
                                   solidPixmap(QSize(400, 300), Qt::red), 0);
        else
            toast.showForScreenshotSaved("/x/截图_20261216_091500-with-a-rather-long-name.png",
                                         solidPixmap(QSize(400, 300), Qt::red), 0);
        const QImage card = toast.grab().toImage();
        const QRect body = toast.findChild<QLabel*>("recordingReadyFile")->geometry();
        const QRect brand = toast.findChild<QWidget*>("recordingReadyTitleBar")->geometry();
        const QRect place = toast.findChild<QWidget*>("recordingReadyPreview")->geometry();
        // The margin of 20 keeps white, grey and slightly tinted pixels from counting as part of
        // the red picture.
        const auto reddish = [](QRgb c) { return qRed(c) > qBlue(c) + 20; };
        // Brand, title and file name stand on the band, none of the picture under them.
        for (int y = brand.top() + 2; y <= body.bottom(); ++y)
            for (int x = 6; x < card.width() - 6; x += 3)
                QVERIFY2(!reddish(card.pixel(x, y)), qPrintable(QStringLiteral("picture under the heading at %1,%2").arg(x).arg(y)));
        // The picture has its whole place below them, above the buttons, with nothing over it.
        QVERIFY(place.top() > body.bottom());
        // The picture's place has this fixed height in all six rows, however long the title or the
        // name is.
        QCOMPARE(place.height(), 128);
        for (QPushButton* button : toast.findChildren<QPushButton*>()) {
            // The close button is left out because it belongs to the heading, above the picture;
            // every other visible button must lie below it.
            if (button->isVisible() && button->objectName() != QLatin1String("recordingReadyClose"))
                QVERIFY2(button->geometry().top() > place.bottom(), qPrintable(button->objectName()));
        }
        // Sampled 4 pixels inside the top and the bottom edge, which shows that the picture fills
        // its place and is not merely somewhere within it.
        QVERIFY(reddish(card.pixel(place.center().x(), place.top() + 4)));
        QVERIFY(reddish(card.pixel(place.center().x(), place.bottom() - 4)));
        QVERIFY(toast.rect().contains(place));
    }

    // A long file name stays on one line of the card, cut in the middle with "…" and ending in
    // its extension; hyphens do not break it into lines with its middle lost.
    void longFileNamesKeepTheirEnds_data() { addUiLanguageRows(); }
    void longFileNamesKeepTheirEnds()
    {
        QFETCH(QString, language);
        ScreenshotLanguage::applyPreference(language);
        // Covers names that offer many places to break, one in Chinese characters, one with no
        // place to break at all, and a short one that need not be cut.
        const QStringList names = {
            QStringLiteral("quarterly-planning-meeting-notes-from-the-design-review-2026-12-15.png"),
            QStringLiteral("Bildschirmaufnahme-vom-Kundentermin-mit-sehr-langem-Namen-und-Bindestrichen.webm"),
            QStringLiteral("截图_20261215_230445_一个非常非常长的文件名称用来检查省略号和扩展名的效果.jpg"),
            QStringLiteral("AVeryLongFileNameWithoutAnyPlaceToBreakItAtAllWhateverHappensAtTheEnd.gif"),
            QStringLiteral("short-name.png"),
        };
        // One card serves all names in turn, so a long name must not leave its tooltip or height
        // to disturb the next.
        RecordingReadyToast toast;
        for (const QString& name : names) {
            for (const bool recording : {false, true}) {
                const QString path = QStringLiteral("/x/") + name;
                if (recording)
                    toast.showForRecording(path, solidPixmap(QSize(400, 300), Qt::darkBlue), 0);
                else
                    toast.showForScreenshotSaved(path, solidPixmap(QSize(400, 300), Qt::darkGreen), 0);
                // Lets pending layout work finish before text and heights are measured.
                QCoreApplication::processEvents();
                const auto* body = toast.findChild<QLabel*>("recordingReadyFile");
                const QString shown = body->text();
                const QString suffix = QLatin1Char('.') + QFileInfo(name).suffix();
                QVERIFY2(shown.endsWith(suffix), qPrintable(shown));
                // Together with the check of the extension this shows that both ends survive and
                // that the cut is in the middle.
                QVERIFY2(shown.startsWith(name.left(4)), qPrintable(shown));
                QVERIFY2(!shown.contains(QLatin1Char('\n')), qPrintable(shown));
                // Only a shortened name needs the "…" (U+2026) and the full name as a tooltip; a
                // name that fits is shown unchanged.
                if (shown != name) {
                    QVERIFY2(shown.contains(QChar(0x2026)), qPrintable(shown));
                    QCOMPARE(body->toolTip(), name);
                }
                // One line high, and whole.
                QVERIFY2(body->height() < 2 * body->fontMetrics().lineSpacing(), qPrintable(shown));
                const QStringList problems = WidgetTextFit::problems(&toast);
                QVERIFY2(problems.isEmpty(), qPrintable(name + QLatin1String(": ") + problems.join(QLatin1String("; "))));
                // With the variable set to a folder, each card is also saved there for a look by
                // eye. The list index names the file, and the result of saving is not checked.
                if (const QString shots = qEnvironmentVariable("LM_TEXTFIT_SHOTS"); !shots.isEmpty())
                    toast.grab().save(QStringLiteral("%1/toast-%2-%3-%4.png")
                                          .arg(shots, language, recording ? QStringLiteral("recording") : QStringLiteral("saved"))
                                          .arg(names.indexOf(name)));
            }
        }
    }

    // White text over a white picture: the veil darkens it enough to read (WCAG's 4.5:1).
    void textStaysReadableOverALightPreview()
    {
        RecordingReadyToast toast;
        // A fully white picture is the worst case for white text, so every darker picture gives
        // more contrast.
        toast.showForScreenshotCopied(solidPixmap(QSize(400, 300), Qt::white), 0);
        const QImage card = toast.grab().toImage();
        const QColor behind = card.pixelColor(230, 170);
        // Relative luminance as WCAG defines it: each channel is made linear first, then the three
        // are added with weights that sum to 1.
        const auto luminance = [](const QColor& c) {
            const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
            return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
        };
        // White text has a luminance of 1.0. For 4.5 the background may reach at most 1.05 / 4.5 -
        // 0.05, about 0.18.
        const double contrast = (1.0 + 0.05) / (luminance(behind) + 0.05);
        QVERIFY2(contrast >= 4.5, qPrintable(QString::number(contrast)));
    }

    void plainCardIsNearWhiteWithDarkTitle()
    {
        RecordingReadyToast toast;
        toast.showForOcrTextCopied(0);
        const QImage card = toast.grab().toImage();
        // The corner pixel lies outside the card's rounded outline and must be fully transparent.
        QCOMPARE(qAlpha(card.pixel(0, 0)), 0);
        const QRgb inside = card.pixel(230, 170);
        QVERIFY(qAlpha(inside) >= 240);
        QVERIFY(qRed(inside) >= 245 && qGreen(inside) >= 245 && qBlue(inside) >= 245);
        QCOMPARE(foreground(toast.findChild<QLabel*>("recordingReadyTitle")), QColor("#1f2937"));

        // The title turns white as soon as a picture lies behind the text, on the same card that
        // has just used the dark colour.
        toast.showForScreenshotCopied(solidPixmap(QSize(100, 100), Qt::darkCyan), 0);
        QCOMPARE(foreground(toast.findChild<QLabel*>("recordingReadyTitle")), QColor("#ffffff"));
    }

    void alreadyRunningUsesTheProgramIcon()
    {
        RecordingReadyToast toast;
        toast.showForAppAlreadyRunning(0);
        const QImage icon(":/resource/trayIcon.png");
        // Without this check a missing icon would compare as equal to an empty preview.
        QVERIFY(!icon.isNull());
        QCOMPARE(toast.backgroundPixmap().toImage().convertToFormat(QImage::Format_ARGB32),
                 icon.convertToFormat(QImage::Format_ARGB32));
    }

    void savedScreenshotLoadsItsFileWhenNoImageIsGiven()
    {
        // Both names end in .png, but only this file exists; with a null picture the card has to
        // read the preview from the path.
        const QString path = writeImage("saved.png", solidPixmap(QSize(64, 48), Qt::green).toImage());
        RecordingReadyToast toast;
        toast.showForScreenshotSaved(path, QPixmap(), 0);
        QCOMPARE(toast.backgroundPixmap().size(), QSize(64, 48));
        QCOMPARE(labelText(toast, "recordingReadyFile"), QStringLiteral("saved.png"));

        const QString missing = m_files.filePath("gone.png");
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(QStringLiteral("[Screenshot] toast preview load failed: \"%1\"").arg(missing)));
        // The card still holds the 64 x 48 preview of the notice before. A failed load must clear
        // it and still show the card, rather than present the wrong picture.
        toast.showForScreenshotSaved(missing, QPixmap(), 0);
        QVERIFY(toast.isVisible());
        QVERIFY(toast.backgroundPixmap().isNull());
    }

    void animatedRecordingPreviewsItsFirstImageWithoutAlpha()
    {
        QImage image(50, 40, QImage::Format_ARGB32);
        // Half-transparent on purpose: the preview must come out without an alpha channel, or the
        // desktop could shine through the card.
        image.fill(QColor(200, 10, 10, 128));
        const QString path = writeImage("clip-first-image.png", image);
        RecordingReadyToast toast;
        toast.showForRecording(path, 0);
        QCOMPARE(toast.backgroundPixmap().size(), QSize(50, 40));
        QVERIFY(!toast.backgroundPixmap().hasAlphaChannel());
        // An empty path and a missing file both give a null pixmap, and no warning is announced
        // here for either.
        QVERIFY(RecordingReadyToast::tryLoadImagePreview(QString()).isNull());
        QVERIFY(RecordingReadyToast::tryLoadImagePreview(m_files.filePath("none.gif")).isNull());
    }

    void applyBackgroundPreviewDoesNotShowTheCard()
    {
        RecordingReadyToast toast;
        // Setting the background goes through the same cap of 720 as the notices, but leaves it to
        // the caller to show the card.
        toast.applyBackgroundPreview(solidPixmap(QSize(900, 900), Qt::yellow));
        QVERIFY(!toast.isVisible());
        QCOMPARE(toast.backgroundPixmap().size(), QSize(720, 720));
    }

    void tintKeepsAlphaAndTakesTheColour()
    {
        QImage source(4, 4, QImage::Format_ARGB32);
        source.fill(Qt::transparent);
        // One opaque, one partly transparent and, elsewhere, fully transparent pixels: the three
        // cases a tint has to keep apart.
        source.setPixelColor(1, 1, QColor(10, 20, 30, 255));
        source.setPixelColor(2, 2, QColor(10, 20, 30, 100));
        const QImage tinted =
            RecordingReadyToast::tintedPixmap(QPixmap::fromImage(source), QColor(247, 228, 227)).toImage();
        QCOMPARE(tinted.size(), QSize(4, 4));
        QCOMPARE(tinted.pixelColor(1, 1), QColor(247, 228, 227));
        // Only alpha is compared here, because colours of partly transparent pixels can shift by
        // rounding when a pixmap stores them multiplied by alpha. The exact colour is checked on
        // the opaque pixel.
        QCOMPARE(tinted.pixelColor(2, 2).alpha(), 100);
        QCOMPARE(tinted.pixelColor(0, 0).alpha(), 0);
        QVERIFY(RecordingReadyToast::tintedPixmap(QPixmap(), Qt::white).isNull());
    }

    void closeButtonTurnsRedWhileActive()
    {
        RecordingReadyToast toast;
        toast.showForOcrTextCopied(0);
        QPushButton* close = button(toast, "recordingReadyClose");
        // The event is sent straight to the button, so the test does not depend on where the mouse
        // pointer is.
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(close, &enter);
        // The property and the painted colour are both checked, since the style could fail to
        // follow a property that was set correctly.
        QVERIFY(close->property("chromeActive").toBool());
        QCOMPARE(close->grab().toImage().pixelColor(3, 12), QColor("#c42b1c"));

        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(close, &leave);
        QVERIFY(!close->property("chromeActive").toBool());
        QVERIFY(close->grab().toImage().pixelColor(3, 12) != QColor("#c42b1c"));
    }

    void firstVideoFrameBecomesThePreview()
    {
        // Two frames at 25 a second are over in 80 ms, so the 200 ms wait below is long enough for
        // the second one to have done its damage if it could.
        const QString video = writeVideo("clip.y4m", {{76, 85, 255}, {29, 255, 107}}); // red, then blue
        RecordingReadyToast toast;
        toast.showForRecording(video, 0);
        // Decoding has only been started here; the frame comes in through the event loop, so the
        // card is first shown plain.
        QVERIFY(toast.backgroundPixmap().isNull());
        QTRY_VERIFY(!toast.backgroundPixmap().isNull());
        QCOMPARE(toast.backgroundPixmap().size(), QSize(32, 18));
        const QColor first = toast.backgroundPixmap().toImage().pixelColor(16, 9);
        // Tolerant limits, because converting from YUV to RGB does not return the exact red.
        QVERIFY2(first.red() > 200 && first.blue() < 60, qPrintable(first.name()));
        // Later frames leave the first one in place.
        QTest::qWait(200);
        QCOMPARE(toast.backgroundPixmap().toImage().pixelColor(16, 9), first);
    }

    void aLateVideoFrameDoesNotReplaceALaterNotice()
    {
        const QString video = writeVideo("late.y4m", {{76, 85, 255}});
        RecordingReadyToast toast;
        toast.showForRecording(video, 0);
        // The card's own video sink lets the test hand in a frame at a moment of its choosing,
        // instead of hoping that the decoder is late.
        auto* sink = toast.findChild<QVideoSink*>();
        QVERIFY(sink);
        toast.showForScreenshotCopied(solidPixmap(QSize(20, 20), Qt::green), 0);
        // Plays the part of a frame that was still on its way when the copied notice replaced the
        // recording. The green picture must stay.
        sink->setVideoFrame(solidFrame(Qt::magenta));
        QTest::qWait(200);
        QCOMPARE(toast.backgroundPixmap().toImage().pixelColor(5, 5), QColor(Qt::green));
    }

    void unreadableVideoLeavesTheCardPlain()
    {
        const QString broken = m_files.filePath("broken.webm");
        {
            // The inner block closes the file, so all 2048 bytes are on disk before the player
            // opens it.
            QFile file(broken);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(2048, '\x1a'));
        }
        RecordingReadyToast toast;
        // A pattern is used because the text after the file name comes from the media backend and
        // may differ.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^\\[Screenshot\\] recording toast video preview failed: \"[^\"]*broken\\.webm\""));
        toast.showForRecording(broken, 0);
        QVERIFY(toast.isVisible());
        QTest::qWait(100);
        QVERIFY(toast.backgroundPixmap().isNull());

        // The same player serves the next recording.
        toast.showForRecording(writeVideo("after-error.y4m", {{29, 255, 107}}), 0);
        QTRY_VERIFY(!toast.backgroundPixmap().isNull());
    }

    // Renders every notice into the build folder (toast-renders/) for a look by eye.
    void rendersEveryNotice()
    {
        // Without this variable nothing is written, but the cards are still rendered and their
        // size, corner and rim are checked.
        const QByteArray binDir = qgetenv("LM_BUILD_BIN_DIR");
        const QString outDir = binDir.isEmpty() ? QString() : QString::fromLocal8Bit(binDir) + "/../toast-renders";
        if (!outDir.isEmpty())
            QVERIFY(QDir().mkpath(outDir));

        QImage screenshot(1200, 800, QImage::Format_RGB32);
        {
            // The painter lives in this block only, so it has finished with the image before the
            // image is saved and converted.
            QLinearGradient gradient(0, 0, 1200, 800);
            gradient.setColorAt(0, QColor("#fde68a"));
            gradient.setColorAt(1, QColor("#0ea5e9"));
            QPainter painter(&screenshot);
            painter.fillRect(screenshot.rect(), gradient);
            painter.fillRect(200, 150, 500, 300, QColor("#334155"));
        }
        // The "saved" entry below passes this path with a null picture, so that card loads its
        // preview from disk.
        const QString saved = writeImage("LMScreen_20240611_142233.png", screenshot);

        struct Render {
            const char* name;
            std::function<void(RecordingReadyToast&)> show;
        };
        // The entries that capture by reference use screenshot and saved, which are declared
        // earlier in this function and so outlive the list.
        const QList<Render> renders{
            {"ready-plain", [](RecordingReadyToast& t) { t.showForRecording("/x/LMScreen_20240611_142233.webm", 0); }},
            {"ready-preview",
             [&](RecordingReadyToast& t) {
                 t.showForRecording("/x/LMScreen_20240611_142233.webm", QPixmap::fromImage(screenshot), 0);
             }},
            {"processing-plain",
             [](RecordingReadyToast& t) { t.showForRecordingProcessing("/x/a.webm", QPixmap(), 42); }},
            {"processing-preview",
             [&](RecordingReadyToast& t) {
                 t.showForRecordingProcessing("/x/a.webm", QPixmap::fromImage(screenshot), 42);
             }},
            {"copied", [&](RecordingReadyToast& t) { t.showForScreenshotCopied(QPixmap::fromImage(screenshot), 0); }},
            {"saved", [&](RecordingReadyToast& t) { t.showForScreenshotSaved(saved, QPixmap(), 0); }},
            {"already-running", [](RecordingReadyToast& t) { t.showForAppAlreadyRunning(0); }},
            {"ocr-copied", [](RecordingReadyToast& t) { t.showForOcrTextCopied(0); }},
        };
        for (const QString& language : {QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("zh_CN")}) {
            ScreenshotLanguage::applyPreference(language);
            for (const Render& render : renders) {
                // A new card each time, so no rendering depends on the one before it: 3 languages
                // times 8 entries make 24 images.
                RecordingReadyToast toast;
                render.show(toast);
                const QImage card = toast.grab().toImage();
                // A finished recording's and a saved screenshot's picture has a place of its
                // own: those cards are taller.
                if (QByteArray(render.name) == "ready-preview" || QByteArray(render.name) == "saved")
                    QVERIFY(card.width() == 252 && card.height() > 189);
                else
                    QCOMPARE(card.size(), QSize(252, 189));
                QCOMPARE(qAlpha(card.pixel(0, 0)), 0); // rounded corner
                QCOMPARE(QColor(card.pixel(126, 1)), QColor(Qt::white)); // the white rim
                if (!outDir.isEmpty())
                    QVERIFY(card.save(QStringLiteral("%1/%2-%3.png").arg(outDir, render.name, language)));
            }
        }
    }
};

int main(int argc, char** argv)
{
    // Declared before the application object, so the directory with the screen layout exists for
    // as long as the application runs.
    QTemporaryDir configDir;
    const QString configPath = configDir.filePath("screens.json");
    {
        // The block closes the file, so its content is complete before the platform plug-in reads
        // it.
        QFile config(configPath);
        if (!config.open(QIODevice::WriteOnly))
            return 1;
        // The offscreen platform orders its screens by name and makes the first one primary.
        config.write(QStringLiteral(R"({"screens": [
            {"name": "1-primary", "x": %1, "y": %2, "width": %3, "height": %4},
            {"name": "2-other", "x": %5, "y": %6, "width": %7, "height": %8}]})")
                         .arg(kPrimaryScreen.x())
                         .arg(kPrimaryScreen.y())
                         .arg(kPrimaryScreen.width())
                         .arg(kPrimaryScreen.height())
                         .arg(kOtherScreen.x())
                         .arg(kOtherScreen.y())
                         .arg(kOtherScreen.width())
                         .arg(kOtherScreen.height())
                         .toUtf8());
    }
    // Both variables must be set before QApplication is created, because the platform plug-in is
    // chosen and configured in its constructor.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + configPath.toLocal8Bit());
    // Qt 6.4 defaults to GStreamer, which decodes nothing without its base plug-ins; FFmpeg
    // comes with Qt Multimedia itself.
    qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    QApplication app(argc, argv);
    // Applied before any card exists, so that the measured text widths and heights come from the
    // font set here.
    applyDefaultUiApplicationFont(&app);
    tst_RecordingReadyToast test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_RecordingReadyToast.moc"
