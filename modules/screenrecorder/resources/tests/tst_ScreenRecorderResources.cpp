// The recorder's resource tree as its tool bar loads it: each icon fitted into 16 x 16.
#include "support/IconContactSheet.h"
#include "support/IconInspection.h"

#include <QDirIterator>
#include <QFile>
#include <QPixmap>
#include <QSet>
#include <QTest>

namespace {

const QColor kInk(0x26, 0x26, 0x26);
const QColor kRecording(0xb0, 0x0f, 0x38);

struct IconRow
{
    const char* name;
    QColor ink;
};

// This table drives the per-icon checks, the tree listing and the contact sheet, so a new icon
// needs a row here or treeHoldsExactlyTheNamedFiles() fails. The name serves as both the file stem
// and the test row's label.
const QList<IconRow> kIcons = {
    {"audio", kInk}, {"camera", kInk}, {"fps", kInk}, {"input-hints", kInk}, {"pause", kInk},
    {"quality", kInk}, {"record", kRecording}, {"resume", kInk}, {"stop", kRecording},
    {"tool-close", QColor(0xe0, 0x53, 0x53)}, {"video", kInk},
};

QString iconPath(const char* name)
{
    return QLatin1String(":/ScreenRecorder/resource/icons/%1.png").arg(QLatin1String(name));
}

} // namespace

class tst_ScreenRecorderResources : public QObject
{
    Q_OBJECT

private slots:
    // Runs before the first test function. Resources linked in from a static library are not
    // registered on their own, and the paths below would then find nothing.
    void initTestCase() { Q_INIT_RESOURCE(screenrecorder_resources); }

    void icon_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QColor>("ink");
        for (const IconRow& row : kIcons)
            QTest::newRow(row.name) << iconPath(row.name) << row.ink;
    }

    void icon()
    {
        QFETCH(QString, path);
        QFETCH(QColor, ink);
        const QPixmap pixmap(path);
        QVERIFY2(!pixmap.isNull(), qPrintable(path));
        QCOMPARE(pixmap.size(), QSize(32, 32));
        QVERIFY(pixmap.hasAlphaChannel());
        const IconInspection look = IconInspection::inspect(pixmap.toImage());
        QVERIFY(look.clearCorners);
        // Compared as text, so alpha plays no part and a failure prints readable values:
        // kRecording reads "#b00f38".
        QCOMPARE(look.dominantInk.name(), ink.name());

        // What the option buttons paint: the picture fitted into 16 x 16 still shows.
        const QImage shown = pixmap.scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation).toImage();
        QCOMPARE(shown.size(), QSize(16, 16));
        // At least 9 of the 256 scaled pixels must still count as ink.
        QVERIFY(IconInspection::inspect(shown).inkPixels > 8);
    }

    void pauseAndResumeDiffer()
    {
        // QImage compares content, not paths. Two images that both failed to load are equal, so a
        // missing pair fails here too.
        QVERIFY(QImage(iconPath("pause")) != QImage(iconPath("resume")));
        QVERIFY(QImage(iconPath("record")) != QImage(iconPath("stop")));
    }

    void bundleManifest()
    {
        QFile file(QStringLiteral(":/ScreenRecorder/META-INF/MANIFEST.MF"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Compared byte for byte: the file is opened without the Text flag, so the CRLF after
        // every line, the last included, must be in the resource.
        QCOMPARE(file.readAll(), QByteArray("Bundle-ManifestVersion: 2\r\n"
                                            "Bundle-SymbolicName: ScreenRecorder\r\n"
                                            "Bundle-Version: 0.1.0\r\n"
                                            "Bundle-ActivationPolicy: eager\r\n"
                                            "Bundle-Name: ScreenRecorder\r\n"
                                            "Bundle-Vendor: opalyn\r\n"
                                            "Bundle-Description: Screen recording plugin\r\n"
                                            "Require-Bundle: EventAdmin, ScreenNet\r\n"
                                            "Import-Package: cn.opalyn.recorder.contracts.screennet\r\n"));
    }

    void treeHoldsExactlyTheNamedFiles()
    {
        // Sets, because the iterator promises no order. The 11 icons and the manifest make 12
        // paths; a stray file fails the comparison just as a missing one does.
        QSet<QString> found;
        QDirIterator it(QStringLiteral(":/ScreenRecorder"), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            found.insert(it.next());
        QSet<QString> expected{QStringLiteral(":/ScreenRecorder/META-INF/MANIFEST.MF")};
        for (const IconRow& row : kIcons)
            expected.insert(iconPath(row.name));
        QCOMPARE(found, expected);
    }

    void contactSheet()
    {
        QStringList paths;
        for (const IconRow& row : kIcons)
            paths.append(iconPath(row.name));
        const QString file = IconContactSheet::save(
            IconContactSheet::render(QStringLiteral("screenrecorder_resources"), paths),
            QStringLiteral("screenrecorder_resources"));
        // An empty path is the sign of a failed save; the picture itself is not judged here.
        QVERIFY(!file.isEmpty());
        qInfo("contact sheet: %s", qPrintable(file));
    }
};

// QPixmap needs a GUI application object, which this macro creates before it runs the tests.
QTEST_MAIN(tst_ScreenRecorderResources)
#include "tst_ScreenRecorderResources.moc"
