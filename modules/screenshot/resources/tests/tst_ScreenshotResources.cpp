// The screenshot module's resource tree as the module's code will load it: every path the
// module names, at the size and in the colours its widgets expect.
#include "support/IconContactSheet.h"
#include "support/IconInspection.h"

#include <QDirIterator>
#include <QFile>
#include <QIcon>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QSet>
#include <QSvgRenderer>
#include <QTest>

namespace {

// The inks that icon() expects. It compares them by name, as in "#262626", so alpha plays no part
// in the match.
const QColor kInk(0x26, 0x26, 0x26);
const QColor kAccent(0x29, 0x73, 0xf0);
const QColor kDisabled(0xb0, 0xb0, 0xb0);
const QColor kClose(0xe0, 0x53, 0x53);

const QString kToolBar = QStringLiteral(":/resource/icons/toolbar/");

// One square picture with its expected look. The rows feed icon() and, through allPaths(), also
// the check of the whole tree, so an entry here demands both the file and its appearance.
struct IconRow
{
    QString path;
    // Side length in pixels; width and height must both equal it exactly.
    int size;
    QColor ink; // invalid: several colours
};

QList<IconRow> iconRows()
{
    // The list is built anew on each call, and its order matters only for the order of test rows
    // and of the contact sheet.
    QList<IconRow> rows;
    // Drawing tools, the option bars' shape buttons and pan: an unchecked and a checked picture.
    for (const char* name : {"rect", "ellipse", "arrow", "pen", "serial", "text", "mosaic", "eraser", "canvas-pan",
                             "mosaic-rect", "mosaic-pen", "eraser-rect", "eraser-pen"}) {
        // The name replaces %1: "rect" gives "tool-rect-unchecked.png". In this group both states
        // carry a suffix.
        rows.append({kToolBar + QLatin1String("tool-%1-unchecked.png").arg(QLatin1String(name)), 36, kInk});
        rows.append({kToolBar + QLatin1String("tool-%1-checked.png").arg(QLatin1String(name)), 36, kAccent});
    }
    // Capture actions and the long screenshot's auto-scroll: a plain picture and "-checked".
    for (const char* name : {"longshot", "ocr", "table-ocr", "barcode-ocr", "formula-ocr", "pin", "image-edit",
                             "record", "autoscroll"}) {
        // Here the normal state has no suffix, so "ocr" gives "tool-ocr.png" beside
        // "tool-ocr-checked.png". Moving a name between the two groups changes the file names it
        // asks for.
        rows.append({kToolBar + QLatin1String("tool-%1.png").arg(QLatin1String(name)), 36, kInk});
        rows.append({kToolBar + QLatin1String("tool-%1-checked.png").arg(QLatin1String(name)), 36, kAccent});
    }
    // These have a single picture in the normal ink. "undo-enabled" is among them because its
    // disabled counterpart differs in name and colour and gets a line of its own.
    for (const char* name : {"zoom-out", "zoom-in", "original-size", "rotate-ccw", "rotate-cw", "ocr-zoom-out",
                             "ocr-zoom-in", "ocr-original", "ocr-rotate-ccw", "ocr-rotate-cw", "copy", "download",
                             "undo-enabled"})
        rows.append({kToolBar + QLatin1String("tool-%1.png").arg(QLatin1String(name)), 36, kInk});
    rows.append({kToolBar + QStringLiteral("tool-undo-disabled.png"), 36, kDisabled});
    rows.append({kToolBar + QStringLiteral("tool-close.png"), 36, kClose});
    for (const char* name : {"camera", "crop", "settings", "update", "logout"})
        rows.append({QLatin1String(":/resource/icons/tray/tray-%1.png").arg(QLatin1String(name)), 36, kInk});
    // The navigation pictures are much larger, 200 pixels a side, and use a dark blue of their own
    // instead of the common ink.
    for (const char* key : {"account", "shortcuts", "system", "update", "new-feature", "bug-report", "about"})
        rows.append({QLatin1String(":/resource/icons/nav/nav-%1.png").arg(QLatin1String(key)), 200, QColor(0x15, 0x24, 0x3b)});
    // The empty braces give an invalid colour, so icon() skips the ink comparison. The colours of
    // this cursor are examined in rotateCursorShowsOnAnyBackground().
    rows.append({QStringLiteral(":/resource/icons/cursor/cursor-rotate-90.png"), 36, {}});
    rows.append({QStringLiteral(":/resource/icons/account/wechat-login.png"), 40, QColor(0x07, 0xc1, 0x60)});
    rows.append({QStringLiteral(":/resource/trayIcon.png"), 64, {}});
    rows.append({QStringLiteral(":/resource/trayIcon_white.png"), 64, Qt::white});
    return rows;
}

// Bare file names; allPaths() and wizardIllustration_data() put the folder in front. They are kept
// apart from IconRow because an SVG has no fixed pixel size or ink to compare.
const QStringList kWizardIcons = {
    QStringLiteral("wizard-tray.svg"), QStringLiteral("wizard-keyboard.svg"), QStringLiteral("wizard-annotate.svg"),
    QStringLiteral("wizard-record.svg"), QStringLiteral("wizard-tip-settings.svg"), QStringLiteral("wizard-tip-info.svg"),
    QStringLiteral("wizard-tool-rect.svg"), QStringLiteral("wizard-tool-arrow.svg"), QStringLiteral("wizard-tool-pen.svg"),
    QStringLiteral("wizard-tool-text.svg"),
};

QStringList allPaths()
{
    // Gathers the complete set of files expected below ":/resource".
    // treeHoldsExactlyTheNamedFiles() compares it with what is really there, so a new resource
    // must be entered in one of the lists or in the extra lines at the end.
    QStringList paths;
    for (const IconRow& row : iconRows())
        paths.append(row.path);
    for (const QString& name : kWizardIcons)
        paths.append(QStringLiteral(":/resource/icons/wizard/") + name);
    // Files that fit neither list: an icon holding several sizes, a placeholder picture and a
    // text. Tests of their own look at their content.
    paths << QStringLiteral(":/resource/app.ico") << QStringLiteral(":/resource/about/wechat-oa-qr.png")
          << QStringLiteral(":/resource/about/THIRD_PARTY_NOTICES.txt");
    return paths;
}

QByteArray readResource(const QString& path)
{
    // A file that cannot be opened gives an empty array, so callers see a failed content check and
    // need no separate test for existence.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class tst_ScreenshotResources : public QObject
{
    Q_OBJECT

private slots:
    // Runs before the other tests. Resources that come from a static library are not registered by
    // themselves, and without this call the paths below could not be found.
    void initTestCase() { Q_INIT_RESOURCE(screenshot_resources); }

    void icon_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("size");
        QTest::addColumn<QColor>("ink");
        // The row name is the path without its leading ":/", for example "resource/trayIcon.png",
        // so a failure names the file at once.
        for (const IconRow& row : iconRows())
            QTest::newRow(qPrintable(row.path.mid(2))) << row.path << row.size << row.ink;
    }

    void icon()
    {
        QFETCH(QString, path);
        QFETCH(int, size);
        QFETCH(QColor, ink);
        const QPixmap pixmap(path);
        QVERIFY2(!pixmap.isNull(), qPrintable(path));
        // Exact, because a picture of another size would be scaled when drawn and look blurred.
        QCOMPARE(pixmap.size(), QSize(size, size));
        QVERIFY(pixmap.hasAlphaChannel());
        QVERIFY(!QIcon(path).isNull());

        const IconInspection look = IconInspection::inspect(pixmap.toImage());
        QVERIFY2(look.clearCorners, "icons stand on a transparent background");
        // The floor grows with the area. By integer division a 36 pixel icon gives 1296 / 50 = 25
        // and needs at least 26 ink pixels; a 200 pixel one needs more than 800.
        QVERIFY2(look.inkPixels > size * size / 50, "the icon draws something");
        // Without this guard an invalid colour would be compared by its name as if it were black.
        if (ink.isValid())
            QCOMPARE(look.dominantInk.name(), ink.name());
    }

    // A checked picture is the same shape as its unchecked one, only in the accent colour.
    void checkedVariantKeepsShape_data()
    {
        QTest::addColumn<QString>("unchecked");
        QTest::addColumn<QString>("checked");
        // A sample from the group whose normal state is called "-unchecked"; the second loop takes
        // its sample from the group without that suffix.
        for (const char* name : {"rect", "pen", "serial", "mosaic-rect", "eraser-pen", "canvas-pan"})
            QTest::newRow(name) << kToolBar + QLatin1String("tool-%1-unchecked.png").arg(QLatin1String(name))
                                << kToolBar + QLatin1String("tool-%1-checked.png").arg(QLatin1String(name));
        for (const char* name : {"ocr", "record", "autoscroll"})
            QTest::newRow(name) << kToolBar + QLatin1String("tool-%1.png").arg(QLatin1String(name))
                                << kToolBar + QLatin1String("tool-%1-checked.png").arg(QLatin1String(name));
    }

    void checkedVariantKeepsShape()
    {
        QFETCH(QString, unchecked);
        QFETCH(QString, checked);
        // Both pictures are brought to one format first, so that a palette or another channel
        // layout in the PNG makes no difference to the comparison.
        const QImage off = QImage(unchecked).convertToFormat(QImage::Format_ARGB32);
        const QImage on = QImage(checked).convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(off.size(), on.size());
        // Compares alpha alone, pixel by pixel. The colours are meant to differ, and icon() checks
        // them for each state.
        for (int y = 0; y < off.height(); ++y)
            for (int x = 0; x < off.width(); ++x)
                QCOMPARE(qAlpha(on.pixel(x, y)), qAlpha(off.pixel(x, y)));
    }

    // The main tool bar's buttons stand side by side, and the mosaic's picture once was the
    // table's grid with one line more. Two pictures are told apart by what one draws and the
    // other does not: at least half the ink of one of them is its own. (Pictures that share a
    // frame, as the scan glyphs do, differ by less and still read apart by their insides.)
    void mosaicIconIsToldApartOnTheToolBar()
    {
        // The mosaic picture itself is left out of the list: compared with itself it would have no
        // ink of its own and fail.
        QStringList names;
        for (const char* tool : {"rect", "ellipse", "arrow", "pen", "serial", "text", "eraser"})
            names << QLatin1String("tool-%1-unchecked.png").arg(QLatin1String(tool));
        for (const char* tool : {"longshot", "ocr", "table-ocr", "barcode-ocr", "formula-ocr", "pin", "image-edit",
                                 "record", "copy", "download", "close"})
            names << QLatin1String("tool-%1.png").arg(QLatin1String(tool));
        // Turns a picture into one flag per pixel, row after row, so pixel (x, y) lies at y *
        // width + x. Only pixels that are at least half opaque count as ink, which keeps faint
        // smoothed edges from adding to the difference.
        const auto inkOf = [](const QString& path) {
            const QImage image = QImage(path).convertToFormat(QImage::Format_ARGB32);
            QVector<bool> ink(image.width() * image.height());
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    ink[y * image.width() + x] = qAlpha(image.pixel(x, y)) >= 128;
            return ink;
        };
        const QVector<bool> mosaic = inkOf(kToolBar + QLatin1String("tool-mosaic-unchecked.png"));
        for (const QString& name : names) {
            const QVector<bool> other = inkOf(kToolBar + name);
            // One index walks through both lists below, so they must be equally long.
            QCOMPARE(other.size(), mosaic.size());
            int onlyMosaic = 0, onlyOther = 0, inkMosaic = 0, inkOther = 0;
            for (int i = 0; i < mosaic.size(); ++i) {
                // A bool adds 0 or 1, so these sums are pixel counts: the ink of each picture, and
                // the part of it the other lacks.
                inkMosaic += mosaic[i];
                inkOther += other[i];
                onlyMosaic += mosaic[i] && !other[i];
                onlyOther += other[i] && !mosaic[i];
            }
            // Takes the larger of the two shares. With 200 mosaic pixels, 100 in the other picture
            // and 80 in common, the shares are 120 / 200 = 0.6 and 20 / 100 = 0.2, so own is 0.6
            // and passes. The max with 1 avoids a division by zero for an empty picture.
            const double own = std::max(double(onlyMosaic) / std::max(1, inkMosaic), double(onlyOther) / std::max(1, inkOther));
            QVERIFY2(own >= 0.5, qPrintable(QStringLiteral("mosaic and %1: only %2 of the ink of either is its own")
                                                 .arg(name).arg(own, 0, 'f', 2)));
        }
    }

    void applicationIconHoldsEverySize()
    {
        const QString path = QStringLiteral(":/resource/app.ico");
        // A QImage loaded from the path would hold just one of the pictures in the file; the
        // reader can step through them all.
        QImageReader reader(path);
        QCOMPARE(reader.format(), QByteArray("ico"));
        QList<int> sizes;
        // The reader starts at the first picture, so the loop reads before it jumps. The jump
        // fails after the last picture and ends the loop.
        do {
            const QImage image = reader.read();
            QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
            QCOMPARE(image.width(), image.height());
            QVERIFY(image.hasAlphaChannel());
            QVERIFY(IconInspection::inspect(image).clearCorners);
            sizes.append(image.width());
        } while (reader.jumpToNextImage());
        // Sorted because the order inside the file does not matter. The full comparison still
        // catches a size that is missing, added or present twice.
        std::sort(sizes.begin(), sizes.end());
        QCOMPARE(sizes, (QList<int>{16, 24, 32, 48, 64, 128, 256}));

        // The update dialog's brand mark asks for 44 px times the screen's ratio.
        const QPixmap mark = QIcon(path).pixmap(QSize(66, 66));
        QVERIFY(!mark.isNull());
        // 66 is 44 at a screen ratio of 1.5. QIcon may return a smaller pixmap than requested, so
        // the check asks for the 44 as a minimum and not for an exact 66.
        QVERIFY(mark.width() >= 44);
    }

    void rotateCursorShowsOnAnyBackground()
    {
        const IconInspection look = IconInspection::inspect(QImage(QStringLiteral(":/resource/icons/cursor/cursor-rotate-90.png")));
        QVERIFY(look.clearCorners);
        // Lightness runs from 0 to 255, so the most common ink has to lie in the darkest quarter.
        QVERIFY2(look.dominantInk.lightness() < 64, "a dark line ...");
        const QImage image = QImage(QStringLiteral(":/resource/icons/cursor/cursor-rotate-90.png")).convertToFormat(QImage::Format_ARGB32);
        // Counts only fully opaque, pure white pixels; smoothed pixels between line and outline or
        // at the rim do not count.
        int whiteOutline = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                whiteOutline += image.pixel(x, y) == qRgba(255, 255, 255, 255);
        QVERIFY2(whiteOutline > 20, "... with a white outline");
    }

    // The QR fallback is a 1 x 1 placeholder: too small to show, so the About page shows "QR".
    void wechatQrFallbackIsPlaceholder()
    {
        const QImage image(QStringLiteral(":/resource/about/wechat-oa-qr.png"));
        QVERIFY(!image.isNull());
        QCOMPARE(image.size(), QSize(1, 1));
    }

    void wizardIllustration_data()
    {
        QTest::addColumn<QString>("path");
        for (const QString& name : kWizardIcons)
            QTest::newRow(qPrintable(name)) << QStringLiteral(":/resource/icons/wizard/") + name;
    }

    // Drawn as the wizard draws them: rendered, then filled with one colour through their alpha.
    void wizardIllustration()
    {
        QFETCH(QString, path);
        // The file's text is checked before it is rendered. The attributes must be spelled exactly
        // like this, including order within each string and quotes, so an equivalent drawing
        // written in another style fails here.
        const QByteArray svg = readResource(path);
        QVERIFY(svg.contains("viewBox=\"0 0 24 24\""));
        QVERIFY(svg.contains("stroke=\"currentColor\""));
        QVERIFY(svg.contains("stroke-width=\"2\""));
        QVERIFY(svg.contains("stroke-linecap=\"round\""));
        QVERIFY(svg.contains("stroke-linejoin=\"round\""));

        QSvgRenderer renderer(path);
        QVERIFY(renderer.isValid());
        QImage image(36, 36, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels. Without clearing them, leftovers would count as ink
        // and the corners would not be transparent.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
        // SourceIn keeps the new colour only as far as the picture already has alpha. The fill
        // therefore recolours the strokes and leaves the background clear, whatever colour
        // currentColor was drawn in.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), QColor(0x01, 0x53, 0xe5));
        // Finishes painting before the image is read.
        painter.end();
        const IconInspection look = IconInspection::inspect(image);
        QVERIFY(look.clearCorners);
        QVERIFY(look.inkPixels > 36);
        // The same colour as the fill above, written as a name, which shows that the recolouring
        // reached the strokes.
        QCOMPARE(look.dominantInk.name(), QStringLiteral("#0153e5"));
    }

    void bundleManifest()
    {
        // Compared byte for byte, with CR LF after each line including the last. The two imported
        // packages form one line, although the literal is split. The manifest lies outside
        // ":/resource", so the check of the tree does not cover it.
        QCOMPARE(readResource(QStringLiteral(":/Screenshot/META-INF/MANIFEST.MF")),
                 QByteArray("Bundle-ManifestVersion: 2\r\n"
                            "Bundle-SymbolicName: Screenshot\r\n"
                            "Bundle-Version: 0.1.0\r\n"
                            "Bundle-ActivationPolicy: eager\r\n"
                            "Bundle-Name: Screenshot\r\n"
                            "Bundle-Vendor: opalyn\r\n"
                            "Bundle-Description: Screen capture UI plugin\r\n"
                            "Require-Bundle: EventAdmin, ScreenNet, ScreenDetect\r\n"
                            "Import-Package: cn.opalyn.recorder.contracts.screennet, "
                            "cn.opalyn.recorder.contracts.screendetect\r\n"));
    }

    void thirdPartyNoticesNameTheArtwork()
    {
        const QByteArray bytes = readResource(QStringLiteral(":/resource/about/THIRD_PARTY_NOTICES.txt"));
        const QString text = QString::fromUtf8(bytes);
        QVERIFY(!text.trimmed().isEmpty());
        // Decoding replaces invalid bytes with a substitute character, so encoding the text again
        // gives the same bytes only if they were valid.
        QCOMPARE(text.toUtf8(), bytes); // valid UTF-8
        QVERIFY(text.contains(QLatin1String("Lucide")));
        QVERIFY(text.contains(QLatin1String("ISC")));
        QVERIFY(text.contains(QLatin1String("Copyright (c) 2013-present Cole Bemis")));
    }

    // Nothing in the tree that no caller names: a stray or misspelt file shows here.
    void treeHoldsExactlyTheNamedFiles()
    {
        // Sets are compared because the iterator promises no useful order. The difference works
        // both ways: an extra file and a missing one both fail.
        QSet<QString> found;
        QDirIterator it(QStringLiteral(":/resource"), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            found.insert(it.next());
        // Kept in a variable because both iterators must come from the same list; two calls to
        // allPaths() would return two separate ones.
        const QStringList expected = allPaths();
        QCOMPARE(found, QSet<QString>(expected.cbegin(), expected.cend()));
    }

    void contactSheet()
    {
        QStringList images = allPaths();
        // The notices are text and cannot be drawn; the icon file, the SVGs and the placeholder
        // stay on the sheet.
        images.removeAll(QStringLiteral(":/resource/about/THIRD_PARTY_NOTICES.txt"));
        const QString file = IconContactSheet::save(
            IconContactSheet::render(QStringLiteral("screenshot_resources"), images),
            QStringLiteral("screenshot_resources"));
        // Only checks that a file was saved. Its path is logged so that a person can open the
        // sheet and judge the pictures by eye.
        QVERIFY(!file.isEmpty());
        qInfo("contact sheet: %s", qPrintable(file));
    }
};

// This main sets up a GUI application, which QPixmap and QIcon need; a core application would not
// do.
QTEST_MAIN(tst_ScreenshotResources)
#include "tst_ScreenshotResources.moc"
