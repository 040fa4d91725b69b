// GIF export of a recording's frames, side by side with the ffmpeg tool's two-pass
// palettegen + paletteuse of the same frames: wall time of each, and the quality of each
// (PSNR of the first decoded frame against its source). Also the palette mapping alone, the
// table look-up of today against the search of all 256 entries it replaced.
// Usage: bench_GifExport [frames] [width] [height]

#include "RecordedFile.h"

#include <RecorderAnimFrameWriter.h>
#include <RecorderFfmpegEncoder.h>
#include <RecorderFfmpegRuntime.h>
#include <RecorderFormatProfile.h>

#include <QGuiApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Draws the same picture for the same index and size. Between indices only the disc's position and
// the number in the text change, over a gradient that a 256-colour palette can only approximate.
QImage frameAt(int index, const QSize& size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, QColor(30, 60, 110));
    gradient.setColorAt(1, QColor(230, 200, 120));
    p.fillRect(image.rect(), gradient);
    p.setBrush(QColor(220, 40, 60));
    // The product is taken before the remainder: at width 1280, index 10 puts the centre at x =
    // 120, and index 150 wraps back to 40. The margin of 40 on either side keeps the radius of 36
    // inside the picture.
    p.drawEllipse(QPoint(40 + index * 8 % (size.width() - 80), size.height() / 2), 36, 36);
    p.setPen(Qt::black);
    QFont font = p.font();
    font.setPixelSize(22);
    p.setFont(font);
    for (int line = 0; line < 6; ++line)
        p.drawText(20, 40 + line * 34, QStringLiteral("Recording frame %1, line %2 of the screen text").arg(index).arg(line));
    return image;
}

// Returns -1 when the pictures cannot be compared (sizes differ, or the first is null), which is
// how an unreadable GIF shows up in the printed line.
double psnr(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.isNull())
        return -1;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const int dr = qRed(p) - qRed(q), dg = qGreen(p) - qGreen(q), db = qBlue(p) - qBlue(q);
            sum += dr * dr + dg * dg + db * db;
        }
    const double mse = sum / (3.0 * a.width() * a.height());
    // Identical pictures would divide by zero, so they get a fixed 99. A mean squared error of
    // 65.025 gives 10 * log10(1000) = 30 dB.
    return mse <= 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

// Sorts its own copy, so the caller's order stays. Three runs give the middle one; an even count
// gives the upper of the two middle values.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

// The mapping the export used before: every pixel searched against all 256 entries.
void searchAllEntries(const QImage& image, QByteArray& out)
{
    // A fixed palette of 8 red, 8 green and 4 blue levels, numbered r * 32 + g * 4 + b. Main
    // decodes indices by the same formula, so the loop order here must not change alone.
    int red[256], green[256], blue[256];
    int i = 0;
    for (int r = 0; r < 8; ++r)
        for (int g = 0; g < 8; ++g)
            for (int b = 0; b < 4; ++b, ++i) {
                red[i] = 255 * r / 7;
                green[i] = 255 * g / 7;
                blue[i] = 255 * b / 3;
            }
    // One byte per pixel with no padding between rows; main relies on this when it reads y * width
    // + x.
    out.resize(qsizetype(image.width()) * image.height());
    char* o = out.data();
    for (int y = 0; y < image.height(); ++y) {
        // The cast needs a format of 32 bits per pixel, which is why main converts the source to
        // RGB32.
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int r = qRed(line[x]), g = qGreen(line[x]), b = qBlue(line[x]);
            int best = 0, bestDistance = std::numeric_limits<int>::max();
            for (int k = 0; k < 256; ++k) {
                const int d = (r - red[k]) * (r - red[k]) + (g - green[k]) * (g - green[k]) + (b - blue[k]) * (b - blue[k]);
                // The strict comparison keeps the lowest index when two entries are equally near.
                if (d < bestDistance) {
                    bestDistance = d;
                    best = k;
                }
            }
            *o++ = char(best);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    // The frames are drawn with text, which needs a GUI application; no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int frames = argc > 1 ? atoi(argv[1]) : 60;
    const QSize size(argc > 2 ? atoi(argv[2]) : 1280, argc > 3 ? atoi(argv[3]) : 720);
    if (!RecorderFfmpegRuntime::ensureBundleLoaded()) {
        std::printf("FFmpeg libraries not found\n");
        return 1;
    }
    // Holds the frames and both GIFs, and is removed with them when main returns.
    QTemporaryDir dir;
    for (int i = 0; i < frames; ++i)
        frameAt(i, size).save(dir.filePath(RecorderAnimFrameWriter::frameFileName(i)), "JPG", 80);
    // Read back from the JPEG rather than taken from frameAt, so that both encoders are judged
    // against the pixels they were given and the JPEG loss counts against neither.
    const QImage source = QImage(dir.filePath(RecorderAnimFrameWriter::frameFileName(0))).convertToFormat(QImage::Format_RGB32);
    std::printf("frames: %d of %dx%d, %d threads available\n", frames, size.width(), size.height(),
                QThread::idealThreadCount());

    QList<double> ours;
    const QString ourGif = dir.filePath("ours.gif");
    // The median of three runs keeps one slow run from setting the result. The PSNR is taken from
    // the file left after the last run.
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer timer;
        timer.start();
        RecorderFfmpegEncoder::exportImageSequence(RecorderFormatProfile::forCapture(1, 0), dir.path(),
                                                   QStringLiteral("frame_%05d.jpg"), 8, ourGif, {});
        ours.append(timer.nsecsElapsed() / 1e6);
    }
    std::printf("LMScreen GIF export: median %.0f ms, PSNR of frame 0 %.2f dB\n", median(ours),
                psnr(source, RecordedFile::read(ourGif).firstFrame));

    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty()) {
        std::printf("ffmpeg tool: not installed (scripts/setup installs it)\n");
    } else {
        QList<double> theirs;
        const QString theirGif = dir.filePath("ffmpeg.gif");
        for (int run = 0; run < 3; ++run) {
            QElapsedTimer timer;
            timer.start();
            // Blocks until the tool exits, so its time includes starting the process, while the
            // export above runs inside this one. The stream is split because palettegen consumes
            // one copy of the frames to build the palette that paletteuse applies to the other.
            QProcess::execute(ffmpeg, {"-y", "-v", "error", "-framerate", "8", "-i", dir.filePath("frame_%05d.jpg"),
                                       "-filter_complex", "split[a][b];[a]palettegen[p];[b][p]paletteuse", theirGif});
            theirs.append(timer.nsecsElapsed() / 1e6);
        }
        std::printf("ffmpeg palettegen+paletteuse: median %.0f ms, PSNR of frame 0 %.2f dB\n", median(theirs),
                    psnr(source, RecordedFile::read(theirGif).firstFrame));
    }

    QByteArray indices;
    QElapsedTimer timer;
    timer.start();
    searchAllEntries(source, indices);
    // A single run, covering the building of the palette and the sizing of the output as well as
    // the search.
    const double searchMs = timer.nsecsElapsed() / 1e6;
    // The picture the search gives, for its PSNR: the same indices as today's table look-up.
    QImage searched(source.size(), QImage::Format_RGB32);
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x) {
            // Through uchar, because a signed char would turn indices above 127 negative.
            const int k = uchar(indices.at(qsizetype(y) * source.width() + x));
            // Undoes the palette numbering: index 200 is red level 6, green level 2 and blue level
            // 0, which gives the colour (218, 72, 0).
            searched.setPixel(x, y, qRgb(255 * (k / 32) / 7, 255 * (k / 4 % 8) / 7, 255 * (k % 4) / 3));
        }
    std::printf("palette search of all 256 entries (before), one frame: %.1f ms, PSNR %.2f dB\n", searchMs,
                psnr(source, searched));
    return 0;
}
