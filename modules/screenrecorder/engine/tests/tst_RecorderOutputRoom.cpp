/*
 * Checks how the encoder treats its output file: when the disk fills up, when the name is already
 * taken, and which permissions a new file gets. Each test opens an encoder with a profile chosen
 * by format name; where that succeeds, it writes scrolling text frames numbered from 0, closes the
 * encoder and judges the file left on disk. The check for a finished file is used on the full
 * disk's result and is itself tested on files cut short. The tests share no state, and each folder
 * or disk is declared before its encoder, so it is removed after the encoder is gone.
 */
#include "RecordedFile.h"
#include "RecorderFfmpegEncoder.h"
#include "RecorderFileCheck.h"
#include "RecorderFormatProfile.h"

#include <support/TinyFileSystem.h>

#include <QFile>
#include <QFileInfo>
#include <QMediaFormat>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <sys/stat.h>

namespace {

// Frame rate of the recordings, and in the full-disk test also the number of frames between two
// flushes.
constexpr int kFps = 15;

// A busy picture: a terminal listing that scrolls a line each frame, as a screen full of text
// does, so every frame costs the encoder many bytes.
QImage scrollingListing(const QSize& size, int frame)
{
    QImage image(size, QImage::Format_RGB32);
    // A new QImage holds uninitialised memory, so the background has to be painted.
    image.fill(QColor(20, 20, 24));
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(13);
    painter.setFont(font);
    painter.setPen(QColor(210, 220, 210));
    // Lines are 15 pixels apart and go on until the picture is full: 16 of them at height 240, 48
    // at 720.
    for (int line = 0; line * 15 < size.height(); ++line) {
        const int n = line + frame;
        // The last product is unsigned and wraps at 32 bits, so neighbouring lines get very
        // different hex digits; repeated four times, they make up to 32 characters.
        painter.drawText(4, 13 + line * 15,
                         QStringLiteral("-rw-r--r-- 1 user user %1 Dec %2 file_%3_%4.log")
                             .arg((n * 7919) % 99991, 6)
                             .arg(n % 28 + 1)
                             .arg(n * 31 % 1000)
                             .arg(QString::number(n * 2654435761u, 16).repeated(4)));
    }
    return image;
}

RecorderFormatProfile profileNamed(const QString& format)
{
    if (format == "gif")
        return RecorderFormatProfile::forCapture(1, 0);
    if (format == "webp")
        return RecorderFormatProfile::forCapture(2, 0);
    // Any name other than gif, webp and mkv ends up as WebM, so a misspelt format in a data row
    // would go unnoticed.
    return RecorderFormatProfile::forToolbarVideoFormat(format == "mkv" ? QMediaFormat::Matroska : QMediaFormat::WebM);
}

} // namespace

class tst_RecorderOutputRoom : public QObject
{
    Q_OBJECT

private slots:
    // A busy recording on a disk too small for it ends while its end still fits: the encoder
    // says the disk is full, closes complete, and the file plays to its end.
    void aFullDiskEndsAFinishedFile_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QSize>("size");
        for (const char* format : {"webm", "mkv", "gif", "webp"}) {
            QTest::addRow("%s, selection", format) << QString(format) << QSize(320, 240);
            QTest::addRow("%s, full screen", format) << QString(format) << QSize(1280, 720);
        }
    }
    void aFullDiskEndsAFinishedFile()
    {
        QFETCH(QString, format);
        QFETCH(QSize, size);
        TinyFileSystem disk(400);
        if (!disk.isMounted())
            QSKIP("mounting a small file system needs root");
        const QString path = disk.filePath("busy." + format);
        RecorderFfmpegEncoder encoder;
        QVERIFY(encoder.open(profileNamed(format), path, kFps, size.width(), size.height(), false, 0));
        int frames = 0;
        // Has to be announced before the loop. QTest also fails the test if the warning never
        // comes.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("the disk is full"));
        // The error is looked at before each write, so no frame follows a failed one. The limit of
        // 600 frames, 40 seconds of video, ends the loop if the disk never fills, and the error
        // check below then fails.
        while (frames < 600 && encoder.writeError() == 0 && encoder.writeVideoFrame(scrollingListing(size, frames), frames)) {
            ++frames;
            if (frames % kFps == 0)
                encoder.flushToDisk();
        }
        QCOMPARE(encoder.writeError(), -ENOSPC); // FFmpeg's AVERROR(ENOSPC)
        QVERIFY(encoder.closeAndFinalize());
        QVERIFY(RecorderFileCheck::isFinished(path));
        const QString faults = RecordedFile::faultsOf(path);
        QVERIFY2(faults.isEmpty(), qPrintable(faults));
    }

    // A cut file is known from a finished one, in every format.
    void aCutFileIsNotFinished_data()
    {
        QTest::addColumn<QString>("format");
        for (const char* format : {"webm", "mkv", "gif", "webp"})
            QTest::newRow(format) << QString(format);
    }
    void aCutFileIsNotFinished()
    {
        QFETCH(QString, format);
        QTemporaryDir folder;
        const QString path = folder.filePath("whole." + format);
        {
            RecorderFfmpegEncoder encoder;
            QVERIFY(encoder.open(profileNamed(format), path, kFps, 160, 120, false, 0));
            for (int i = 0; i < 20; ++i)
                QVERIFY(encoder.writeVideoFrame(scrollingListing(QSize(160, 120), i), i));
            QVERIFY(encoder.closeAndFinalize());
        }
        // The uncut file must pass first; otherwise a check that refuses everything would pass the
        // rest of this test.
        QVERIFY(RecorderFileCheck::isFinished(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray whole = file.readAll();
        // From the least possible cut to a large one: a file of 10000 bytes is left with 9999,
        // 9960 and 5000.
        for (const int cut : {1, 40, int(whole.size() / 2)}) {
            const QString cutPath = folder.filePath(QStringLiteral("cut%1.").arg(cut) + format);
            QFile cutFile(cutPath);
            QVERIFY(cutFile.open(QIODevice::WriteOnly));
            cutFile.write(whole.left(whole.size() - cut));
            // QFile buffers its writes. Without the close, bytes still in memory would be missing
            // on disk and make the cut larger than meant.
            cutFile.close();
            QVERIFY2(!RecorderFileCheck::isFinished(cutPath), qPrintable(cutPath));
        }
        QVERIFY(!RecorderFileCheck::isFinished(folder.filePath("missing." + format)));
    }

    // The recording file is made new: a dangling link, a pipe or a file at its name is left as
    // it is, nothing is made where a link points, and the reason is told.
    void aTakenNameIsNeverWrittenThrough_data()
    {
        QTest::addColumn<QString>("planted");
        QTest::newRow("dangling link") << "link";
        QTest::newRow("fifo") << "fifo";
        QTest::newRow("file") << "file";
    }
    void aTakenNameIsNeverWrittenThrough()
    {
        QFETCH(QString, planted);
        QTemporaryDir folder, elsewhere;
        const QString path = folder.filePath("录屏_20250305_090703.mkv");
        // Never created, so the link planted below dangles. QFileInfo::exists() follows links and
        // would call such a name free.
        const QString target = elsewhere.filePath("x.mkv");
        if (planted == "link")
            QVERIFY(QFile::link(target, path));
        else if (planted == "fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else
            QVERIFY(QFile(path).open(QIODevice::WriteOnly));
        RecorderFfmpegEncoder encoder;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("output file not made"));
        QVERIFY(!encoder.open(profileNamed("mkv"), path, kFps, 160, 120, false, 0));
        // All three cases give the same reason, the dangling link too.
        QCOMPARE(encoder.openError(), EEXIST);
        QVERIFY(!QFileInfo::exists(target));
        QFileInfo still(path);
        QCOMPARE(still.isSymLink(), planted == "link");
        if (planted == "file")
            QCOMPARE(still.size(), 0);
        // Only destructors run after this line, so the warning comes from the unopened encoder
        // going out of scope and must be announced here.
        QTest::ignoreMessage(QtWarningMsg, "[ScreenRecorder] closeAndFinalize: encoder not open");
    }

    // A new recording has the user's normal permissions, as every saved file has.
    void aNewFileFollowsTheUmask_data()
    {
        QTest::addColumn<QString>("format");
        for (const char* format : {"webm", "gif", "webp"})
            QTest::newRow(format) << QString(format);
    }
    void aNewFileFollowsTheUmask()
    {
        QFETCH(QString, format);
        QTemporaryDir folder;
        const QString path = folder.filePath("mode." + format);
        // The umask belongs to the whole process, so it is put back right after open and before
        // any QVERIFY can leave the function. The mode is fixed when the file is made: 0666
        // without 022 is 0644.
        const mode_t old = ::umask(022);
        RecorderFfmpegEncoder encoder;
        const bool opened = encoder.open(profileNamed(format), path, kFps, 160, 120, false, 0);
        ::umask(old);
        QVERIFY(opened);
        QVERIFY(encoder.writeVideoFrame(scrollingListing(QSize(160, 120), 0), 0));
        QVERIFY(encoder.closeAndFinalize());
        // The keyword struct is needed because stat is also the name of the function called below.
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
        // st_mode also carries the file type; the mask leaves only the permission bits.
        QCOMPARE(info.st_mode & 0777, mode_t(0644));
    }
};

// Drawing text with QPainter needs a GUI application object, which this main provides.
QTEST_MAIN(tst_RecorderOutputRoom)
#include "tst_RecorderOutputRoom.moc"
