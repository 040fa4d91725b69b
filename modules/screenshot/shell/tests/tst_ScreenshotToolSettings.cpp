/*
 * Checks how the screenshot tool settings travel between an INI file and the
 * ScreenshotToolSettings record. Most tests work on a private file in a temporary folder: they
 * write raw text with QSettings, load it, and compare the fields, which shows the defaults, the
 * limits applied on loading and the values written on saving. The last test covers the record
 * shared by the whole process, which is read once, so the folder it comes from must be set before
 * anything asks for it. The 24 keys of the file correspond to the 22 names known to the lookup
 * helper plus two colours compared directly.
 */
#include "ScreenshotToolSettings.h"

#include <velkit/VelkitStyle.h>

#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Lets the data rows and the round trip name a field by text. Colours are returned as
// QColor::name() gives them, in lower case as #rrggbb, so expected colours have to be written that
// way too.
QVariant field(const ScreenshotToolSettings& s, const QString& name)
{
    const QHash<QString, QVariant> fields = {
        {"rectStrokeWidth", s.rectStrokeWidth},       {"rectStrokeColor", s.rectStrokeColor.name()},
        {"ellipseStrokeWidth", s.ellipseStrokeWidth}, {"arrowStrokeWidth", s.arrowStrokeWidth},
        {"penStrokeWidth", s.penStrokeWidth},         {"penStrokeColor", s.penStrokeColor.name()},
        {"textBold", s.textBold},                     {"textHighlight", s.textHighlight},
        {"textFontFamily", s.textFontFamily},         {"textFontSize", s.textFontSize},
        {"textColor", s.textColor.name()},            {"serialFontSize", s.serialFontSize},
        {"serialFillColor", s.serialFillColor.name()}, {"mosaicShapeMode", s.mosaicShapeMode},
        {"mosaicBrushSize", s.mosaicBrushSize},       {"mosaicEffectMode", s.mosaicEffectMode},
        {"mosaicBlurStrength", s.mosaicBlurStrength}, {"eraserShapeMode", s.eraserShapeMode},
        {"eraserBrushSize", s.eraserBrushSize},       {"lastSaveDirectory", s.lastSaveDirectory},
        {"lastSaveSuffix", s.lastSaveSuffix},         {"cursorColorHex", s.cursorColorHex},
    };
    // A misspelt name stops a debug build here. Where asserts are compiled out it yields an
    // invalid QVariant, so a field used by name in a test has to be entered in the table first.
    Q_ASSERT(fields.contains(name));
    return fields.value(name);
}

} // namespace

// Qt Test runs the slots in the order they are declared. The process-wide record stays loaded once
// it has been read, so no slot before the last one may call screenshotToolSettings().
class tst_ScreenshotToolSettings : public QObject
{
    Q_OBJECT
private slots:
    // Sends QStandardPaths to its test locations, away from the settings of the user who runs the
    // tests.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void emptyFileGivesTheDefaults()
    {
        QTemporaryDir dir;
        // The file does not exist yet: loading must cope with that and fill in the whole record.
        const ScreenshotToolSettings s = ScreenshotToolSettings::load(dir.filePath("screenshot.ini"));
        const QColor red = QColor::fromString(screenshotAnnotationPalette().first().hex);
        for (const QColor& colour : {s.rectStrokeColor, s.ellipseStrokeColor, s.arrowStrokeColor, s.textColor,
                                     s.serialFillColor, s.penStrokeColor})
            QCOMPARE(colour, red);
        // Pins the palette's first entry to a fixed value. The loop above only shows that the
        // colours follow the palette, so a reordered palette would pass it.
        QCOMPARE(red.name(), QStringLiteral("#ef4444"));
        for (int width : {s.rectStrokeWidth, s.ellipseStrokeWidth, s.arrowStrokeWidth, s.penStrokeWidth})
            QCOMPARE(width, 2);
        QVERIFY(!s.textBold);
        QVERIFY(!s.textHighlight);
        QCOMPARE(s.textFontFamily, defaultUiFontFamily());
        QVERIFY(!s.textFontFamily.isEmpty());
        QCOMPARE(s.textFontSize, 16);
        QCOMPARE(s.serialFontSize, 16);
        QCOMPARE(s.mosaicShapeMode, 0);
        QCOMPARE(s.mosaicBrushSize, 10);
        QCOMPARE(s.mosaicEffectMode, 1);
        QCOMPARE(s.mosaicBlurStrength, 8);
        QCOMPARE(s.eraserShapeMode, 0);
        QCOMPARE(s.eraserBrushSize, 10);
        QCOMPARE(s.lastSaveDirectory, QString());
        QCOMPARE(s.lastSaveSuffix, QStringLiteral("png"));
        // A missing key means RGB, whereas a key that is present but empty means hex, as the
        // "format empty" row below shows.
        QVERIFY(!s.cursorColorHex);
    }

    void storedValueIsBroughtIntoRange_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("fieldName");
        QTest::addColumn<QVariant>("expected");

        // Stroke widths have a lower limit of 1. The rows show none at the top: 7 comes back as 7.
        QTest::newRow("rect width 0") << "rectTool/defaultStrokeWidth" << "0" << "rectStrokeWidth" << QVariant(1);
        QTest::newRow("rect width -3") << "rectTool/defaultStrokeWidth" << "-3" << "rectStrokeWidth" << QVariant(1);
        QTest::newRow("rect width 7") << "rectTool/defaultStrokeWidth" << "7" << "rectStrokeWidth" << QVariant(7);
        // Text that is no number reads as 0 and is then raised to the limit, so the result is 1
        // and not the default width of 2.
        QTest::newRow("ellipse width not a number")
            << "ellipseTool/defaultStrokeWidth" << "thick" << "ellipseStrokeWidth" << QVariant(1);
        QTest::newRow("arrow width 1") << "arrowTool/defaultStrokeWidth" << "1" << "arrowStrokeWidth" << QVariant(1);
        QTest::newRow("pen width 4") << "penTool/defaultStrokeWidth" << "4" << "penStrokeWidth" << QVariant(4);
        // Text sizes are held between 8 and 32. The rows sit on both sides of the limits: 9 and 32
        // stay, 6 becomes 8 and 33 becomes 32.
        QTest::newRow("text size 6") << "textTool/fontSize" << "6" << "textFontSize" << QVariant(8);
        QTest::newRow("text size 9") << "textTool/fontSize" << "9" << "textFontSize" << QVariant(9);
        QTest::newRow("text size 32") << "textTool/fontSize" << "32" << "textFontSize" << QVariant(32);
        QTest::newRow("text size 33") << "textTool/fontSize" << "33" << "textFontSize" << QVariant(32);
        QTest::newRow("text size INT_MAX") << "textTool/fontSize" << "2147483647" << "textFontSize" << QVariant(32);
        // Markers start at 10, not at 8 like text, so a stored 9 is raised here although the text
        // row above keeps it.
        QTest::newRow("marker size 9") << "serialTool/fontSize" << "9" << "serialFontSize" << QVariant(10);
        QTest::newRow("marker size INT_MAX") << "serialTool/fontSize" << "2147483647" << "serialFontSize" << QVariant(32);
        QTest::newRow("marker size 24") << "serialTool/fontSize" << "24" << "serialFontSize" << QVariant(24);
        // Both brushes are limited from below at 4, and the mosaic brush at 40 from above. The
        // blur strength shares the upper limit but may go down to 2.
        QTest::newRow("mosaic brush 100") << "mosaicTool/brushSize" << "100" << "mosaicBrushSize" << QVariant(40);
        QTest::newRow("mosaic brush 1") << "mosaicTool/brushSize" << "1" << "mosaicBrushSize" << QVariant(4);
        QTest::newRow("blur 1") << "mosaicTool/blurStrength" << "1" << "mosaicBlurStrength" << QVariant(2);
        QTest::newRow("blur 55") << "mosaicTool/blurStrength" << "55" << "mosaicBlurStrength" << QVariant(40);
        QTest::newRow("eraser brush 0") << "eraserTool/brushSize" << "0" << "eraserBrushSize" << QVariant(4);
        QTest::newRow("eraser brush 18") << "eraserTool/brushSize" << "18" << "eraserBrushSize" << QVariant(18);
        QTest::newRow("mosaic pixelation") << "mosaicTool/effectMode" << "0" << "mosaicEffectMode" << QVariant(0);
        QTest::newRow("eraser brush shape") << "eraserTool/shapeMode" << "1" << "eraserShapeMode" << QVariant(1);

        // A colour that cannot be parsed, or an empty one, falls back to the default red. Colour
        // names are accepted and come back as hex.
        QTest::newRow("colour banana") << "rectTool/defaultStrokeColor" << "banana" << "rectStrokeColor"
                                       << QVariant("#ef4444");
        QTest::newRow("colour #00FF00") << "rectTool/defaultStrokeColor" << "#00FF00" << "rectStrokeColor"
                                        << QVariant("#00ff00");
        QTest::newRow("colour by name") << "penTool/defaultStrokeColor" << "blue" << "penStrokeColor"
                                        << QVariant("#0000ff");
        QTest::newRow("text colour") << "textTool/color" << "#22c55e" << "textColor" << QVariant("#22c55e");
        QTest::newRow("marker colour empty") << "serialTool/fillColor" << "" << "serialFillColor"
                                             << QVariant("#ef4444");

        QTest::newRow("bold off") << "textTool/bold" << "false" << "textBold" << QVariant(false);
        QTest::newRow("highlight on") << "textTool/highlight" << "true" << "textHighlight" << QVariant(true);

        // "default" stands for the result of defaultUiFontFamily(), which the test function puts
        // in. Blanks around the name and the case of its letters make no difference to this
        // replacement.
        QTest::newRow("family Microsoft YaHei with blanks")
            << "textTool/fontFamily" << "  Microsoft YaHei  " << "textFontFamily" << QVariant("default");
        QTest::newRow("family microsoft yahei") << "textTool/fontFamily" << "microsoft yahei" << "textFontFamily"
                                                << QVariant("default");
        QTest::newRow("family 微软雅黑") << "textTool/fontFamily" << "微软雅黑" << "textFontFamily" << QVariant("default");
        QTest::newRow("family blank") << "textTool/fontFamily" << "   " << "textFontFamily" << QVariant("default");
        // Other families are kept, but without the blanks around them.
        QTest::newRow("family SimSun") << "textTool/fontFamily" << " SimSun " << "textFontFamily"
                                       << QVariant("SimSun");

        // Suffixes are matched without regard to case, and jpeg is folded into jpg. Unsupported
        // ones become png.
        QTest::newRow("suffix JPEG") << "export/lastSaveSuffix" << "JPEG" << "lastSaveSuffix" << QVariant("jpg");
        QTest::newRow("suffix Bmp") << "export/lastSaveSuffix" << "Bmp" << "lastSaveSuffix" << QVariant("bmp");
        QTest::newRow("suffix jpg") << "export/lastSaveSuffix" << "jpg" << "lastSaveSuffix" << QVariant("jpg");
        QTest::newRow("suffix gif") << "export/lastSaveSuffix" << "gif" << "lastSaveSuffix" << QVariant("png");
        // Unlike font families, suffixes are not trimmed, so the leading blank makes this one
        // unknown.
        QTest::newRow("suffix with a blank") << "export/lastSaveSuffix" << " jpg" << "lastSaveSuffix"
                                             << QVariant("png");
        // Blanks can be a real part of a folder name, so the path must come back unchanged.
        QTest::newRow("last folder as stored") << "export/lastSaveDirectory" << " /tmp/shots " << "lastSaveDirectory"
                                               << QVariant(" /tmp/shots ");

        // The format is trimmed before it is compared; without that, this value would count as hex
        // like the rows below.
        QTest::newRow("format RGB with blanks") << "cursor/colorFormat" << " RGB " << "cursorColorHex"
                                                << QVariant(false);
        QTest::newRow("format hex") << "cursor/colorFormat" << "hex" << "cursorColorHex" << QVariant(true);
        QTest::newRow("format HEX") << "cursor/colorFormat" << "HEX" << "cursorColorHex" << QVariant(true);
        QTest::newRow("format empty") << "cursor/colorFormat" << "" << "cursorColorHex" << QVariant(true);
    }

    void storedValueIsBroughtIntoRange()
    {
        QFETCH(QString, key);
        QFETCH(QString, stored);
        QFETCH(QString, fieldName);
        QFETCH(QVariant, expected);
        // Must happen before the comparison, since the loaded record holds the real family name
        // and not the placeholder.
        if (expected == QVariant("default"))
            expected = defaultUiFontFamily();

        QTemporaryDir dir;
        const QString path = dir.filePath("screenshot.ini");
        // The temporary QSettings object is destroyed at the end of this statement and writes the
        // file then, so the load below finds the value on disk.
        QSettings(path, QSettings::IniFormat).setValue(key, stored);
        QCOMPARE(field(ScreenshotToolSettings::load(path), fieldName), expected);
    }

    void saveWritesEveryKeyAsHeld()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("screenshot.ini");
        // The file starts with one key, so the count of 24 further down shows that save() writes
        // the entire record and not just what was changed.
        QSettings(path, QSettings::IniFormat).setValue("rectTool/defaultStrokeColor", "#00FF00");

        ScreenshotToolSettings s = ScreenshotToolSettings::load(path);
        s.mosaicBrushSize = 99; // saved as held: the range applies when loading
        s.cursorColorHex = true;
        s.lastSaveSuffix = "jpg";
        s.save(path);

        const QSettings file(path, QSettings::IniFormat);
        QCOMPARE(file.allKeys().size(), 24);
        // The colour was stored as #00FF00 but is held as a QColor, so saving writes its
        // normalised lower-case form.
        QCOMPARE(file.value("rectTool/defaultStrokeColor").toString(), QStringLiteral("#00ff00"));
        QCOMPARE(file.value("ellipseTool/defaultStrokeColor").toString(), QStringLiteral("#ef4444"));
        QCOMPARE(file.value("mosaicTool/brushSize").toInt(), 99);
        QCOMPARE(file.value("cursor/colorFormat").toString(), QStringLiteral("hex"));
        QCOMPARE(file.value("export/lastSaveSuffix").toString(), QStringLiteral("jpg"));
        // The family was not in the file; loading filled in the default, and saving writes that
        // actual name.
        QCOMPARE(file.value("textTool/fontFamily").toString(), defaultUiFontFamily());

        // The file holds 99, and loading brings it down to the brush limit of 40.
        QCOMPARE(ScreenshotToolSettings::load(path).mosaicBrushSize, 40);
    }

    void everyFieldSurvivesARoundTrip()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("screenshot.ini");
        // The values below must lie within the limits that loading applies, or they would come
        // back changed. They should also differ from the defaults, as a width of 4 does from 2,
        // since a key lost on the way would otherwise go unnoticed.
        ScreenshotToolSettings s;
        s.rectStrokeWidth = 4;
        s.rectStrokeColor = QColor("#eab308");
        s.ellipseStrokeWidth = 6;
        s.ellipseStrokeColor = QColor("#84cc16");
        s.arrowStrokeWidth = 8;
        s.arrowStrokeColor = QColor("#22c55e");
        s.textBold = false;
        s.textHighlight = true;
        s.textFontFamily = "DejaVu Serif";
        s.textFontSize = 24;
        s.textColor = QColor("#0ea5e9");
        s.serialFontSize = 20;
        s.serialFillColor = QColor("#6b7280");
        s.mosaicShapeMode = 1;
        s.mosaicBrushSize = 18;
        s.mosaicEffectMode = 0;
        s.mosaicBlurStrength = 12;
        s.eraserShapeMode = 1;
        s.eraserBrushSize = 4;
        s.penStrokeWidth = 3;
        s.penStrokeColor = QColor("#123456");
        s.lastSaveDirectory = dir.path();
        s.lastSaveSuffix = "bmp";
        s.cursorColorHex = true;
        s.save(path);

        const ScreenshotToolSettings back = ScreenshotToolSettings::load(path);
        // A new field belongs in this list and in the table of field(), or its round trip stays
        // untested.
        for (const char* name :
             {"rectStrokeWidth", "rectStrokeColor", "ellipseStrokeWidth", "arrowStrokeWidth", "penStrokeWidth",
              "penStrokeColor", "textBold", "textHighlight", "textFontFamily", "textFontSize", "textColor",
              "serialFontSize", "serialFillColor", "mosaicShapeMode", "mosaicBrushSize", "mosaicEffectMode",
              "mosaicBlurStrength", "eraserShapeMode", "eraserBrushSize", "lastSaveDirectory", "lastSaveSuffix",
              "cursorColorHex"})
            QCOMPARE(field(back, name), field(s, name));
        // These two colours have no entry in field(), so they are compared directly.
        QCOMPARE(back.ellipseStrokeColor, s.ellipseStrokeColor);
        QCOMPARE(back.arrowStrokeColor, s.arrowStrokeColor);
    }

    void processRecordLoadsOnceFromTheSettingsFile()
    {
        QTemporaryDir root;
        // Has to come before the first screenshotToolSettings() call, which settles what the
        // process works with from then on.
        qputenv("OPALYN_CI_TEST_APP_ROOT", root.path().toUtf8());
        const QString path = root.path() + "/config/screenshot.ini";
        // QSettings needs a place for its file, and the temporary folder starts out empty. 30 lies
        // within the text size limits and differs from the default of 16, so reading it back
        // proves that this file was used.
        QVERIFY(QDir().mkpath(root.path() + "/config"));
        QSettings(path, QSettings::IniFormat).setValue("textTool/fontSize", 30);

        QCOMPARE(screenshotToolSettings().textFontSize, 30);
        // The accessor gives access to the shared record itself, so these assignments last beyond
        // the statement and are what the save below writes.
        screenshotToolSettings().lastSaveDirectory = root.path();
        screenshotToolSettings().lastSaveSuffix = "jpg";
        saveScreenshotToolSettings();
        {
            const QSettings file(path, QSettings::IniFormat);
            // Only the text size was in the file before, so the other 23 keys come from the save.
            QCOMPARE(file.allKeys().size(), 24);
            QCOMPARE(file.value("export/lastSaveDirectory").toString(), root.path());
            QCOMPARE(file.value("export/lastSaveSuffix").toString(), QStringLiteral("jpg"));
            QCOMPARE(file.value("textTool/fontSize").toInt(), 30);
        }

        // Loaded once: another program's later change is not seen.
        QSettings(path, QSettings::IniFormat).setValue("textTool/fontSize", 12);
        // The 30 must come from memory, as the file now says 12.
        QCOMPARE(screenshotToolSettings().textFontSize, 30);
        qunsetenv("OPALYN_CI_TEST_APP_ROOT");
    }
};

QTEST_MAIN(tst_ScreenshotToolSettings)
#include "tst_ScreenshotToolSettings.moc"
