/*
 * Moves the tools' remembered choices between an INI file and one in-memory record. load() starts
 * from the struct's defaults, lays each stored value over them and corrects it on the way in,
 * while save() writes the fields without checking them. Callers change the record through the
 * reference from screenshotToolSettings(), and nothing reaches the disk until
 * saveScreenshotToolSettings() runs. Since the corrections happen only on loading, an out-of-range
 * value set in memory stays in use until the next start.
 */
#include "ScreenshotToolSettings.h"

#include "CaptureExportPaths.h"

#include <velkit/VelkitStyle.h>

#include <platform/SettingsFile.h>

#include <QSettings>

namespace {

// Both bounds are inclusive: with 8 and 32, a stored 100 becomes 32 and a stored 3 becomes 8. Were
// low above high, low would win.
int clampedTo(int value, int low, int high)
{
    return qMax(low, qMin(high, value));
}

// The field serves as both default and result: a missing key gives back its own name, and text
// that is no colour leaves it as it was. name() has the form #rrggbb, so an alpha value does not
// survive a save and a load.
void readColor(const QSettings& settings, const QString& key, QColor& field)
{
    const QColor parsed = QColor::fromString(settings.value(key, field.name()).toString());
    if (parsed.isValid())
        field = parsed;
}

// Only a missing key gives the current value. Text that is no number converts to 0, so the
// caller's lower bound decides: a stroke width of "abc" loads as 1, not as the default 2.
int readInt(const QSettings& settings, const QString& key, int current)
{
    return settings.value(key, current).toInt();
}

// An empty name and both spellings of this one family stand for the interface font. The record's
// family is empty by default, so a missing key ends here too.
QString normalizedFontFamily(const QString& stored)
{
    const QString family = stored.trimmed();
    if (family.isEmpty() || family.compare(QLatin1String("Microsoft YaHei"), Qt::CaseInsensitive) == 0
        || family.compare(QStringLiteral("微软雅黑"), Qt::CaseInsensitive) == 0)
        return defaultUiFontFamily();
    return family;
}

// The result is one of jpg, bmp and png, whatever the file holds: "JPEG" becomes jpg, "BMP"
// becomes bmp, and "webp" or an empty text becomes png. Spaces are not trimmed, so " jpg" also
// becomes png.
QString normalizedSuffix(const QString& stored)
{
    const QString suffix = stored.toLower();
    if (suffix == QLatin1String("jpeg"))
        return QStringLiteral("jpg");
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("bmp"))
        return suffix;
    return QStringLiteral("png");
}

} // namespace

ScreenshotToolSettings ScreenshotToolSettings::load(const QString& iniPath)
{
    // A fresh record carries the defaults that each read below passes as its fallback, so an
    // absent or empty file yields a complete record.
    ScreenshotToolSettings s;
    const SettingsFile settings(iniPath);

    // Stroke widths have a lower bound only: 0 or -3 loads as 1, while a large width is kept.
    s.rectStrokeWidth = qMax(readInt(settings, QStringLiteral("rectTool/defaultStrokeWidth"), s.rectStrokeWidth), 1);
    readColor(settings, QStringLiteral("rectTool/defaultStrokeColor"), s.rectStrokeColor);
    s.ellipseStrokeWidth =
        qMax(readInt(settings, QStringLiteral("ellipseTool/defaultStrokeWidth"), s.ellipseStrokeWidth), 1);
    readColor(settings, QStringLiteral("ellipseTool/defaultStrokeColor"), s.ellipseStrokeColor);
    s.arrowStrokeWidth =
        qMax(readInt(settings, QStringLiteral("arrowTool/defaultStrokeWidth"), s.arrowStrokeWidth), 1);
    readColor(settings, QStringLiteral("arrowTool/defaultStrokeColor"), s.arrowStrokeColor);

    s.textBold = settings.value(QStringLiteral("textTool/bold"), s.textBold).toBool();
    s.textHighlight = settings.value(QStringLiteral("textTool/highlight"), s.textHighlight).toBool();
    s.textFontFamily =
        normalizedFontFamily(settings.value(QStringLiteral("textTool/fontFamily"), s.textFontFamily).toString());
    s.textFontSize = clampedTo(readInt(settings, QStringLiteral("textTool/fontSize"), s.textFontSize), 8, kLargestFontSize);
    readColor(settings, QStringLiteral("textTool/color"), s.textColor);

    // The smallest serial size is 10, where the text tool goes down to 8; both share the upper
    // limit.
    s.serialFontSize =
        clampedTo(readInt(settings, QStringLiteral("serialTool/fontSize"), s.serialFontSize), 10, kLargestFontSize);
    readColor(settings, QStringLiteral("serialTool/fillColor"), s.serialFillColor);

    s.mosaicShapeMode = readInt(settings, QStringLiteral("mosaicTool/shapeMode"), s.mosaicShapeMode);
    s.mosaicBrushSize = clampedTo(readInt(settings, QStringLiteral("mosaicTool/brushSize"), s.mosaicBrushSize), 4, 40);
    s.mosaicEffectMode = readInt(settings, QStringLiteral("mosaicTool/effectMode"), s.mosaicEffectMode);
    s.mosaicBlurStrength =
        clampedTo(readInt(settings, QStringLiteral("mosaicTool/blurStrength"), s.mosaicBlurStrength), 2, 40);
    s.eraserShapeMode = readInt(settings, QStringLiteral("eraserTool/shapeMode"), s.eraserShapeMode);
    s.eraserBrushSize = clampedTo(readInt(settings, QStringLiteral("eraserTool/brushSize"), s.eraserBrushSize), 4, 40);

    s.penStrokeWidth = qMax(readInt(settings, QStringLiteral("penTool/defaultStrokeWidth"), s.penStrokeWidth), 1);
    readColor(settings, QStringLiteral("penTool/defaultStrokeColor"), s.penStrokeColor);

    s.lastSaveDirectory = settings.value(QStringLiteral("export/lastSaveDirectory"), s.lastSaveDirectory).toString();
    s.lastSaveSuffix = normalizedSuffix(settings.value(QStringLiteral("export/lastSaveSuffix"), s.lastSaveSuffix).toString());
    // Only "rgb", in any case and with spaces around it, selects the RGB read-out, and a missing
    // key counts as "rgb". Any other text, not just the "hex" that save() writes, turns the
    // hexadecimal one on.
    s.cursorColorHex = settings.value(QStringLiteral("cursor/colorFormat"), QStringLiteral("rgb"))
                           .toString()
                           .trimmed()
                           .toLower()
                       != QLatin1String("rgb");
    return s;
}

// The key names must match those in load() letter for letter, or a choice is written but never
// read back.
void ScreenshotToolSettings::save(const QString& iniPath) const
{
    SettingsFile settings(iniPath);
    settings.setValue(QStringLiteral("rectTool/defaultStrokeWidth"), rectStrokeWidth);
    settings.setValue(QStringLiteral("rectTool/defaultStrokeColor"), rectStrokeColor.name());
    settings.setValue(QStringLiteral("ellipseTool/defaultStrokeWidth"), ellipseStrokeWidth);
    settings.setValue(QStringLiteral("ellipseTool/defaultStrokeColor"), ellipseStrokeColor.name());
    settings.setValue(QStringLiteral("arrowTool/defaultStrokeWidth"), arrowStrokeWidth);
    settings.setValue(QStringLiteral("arrowTool/defaultStrokeColor"), arrowStrokeColor.name());
    settings.setValue(QStringLiteral("textTool/bold"), textBold);
    settings.setValue(QStringLiteral("textTool/highlight"), textHighlight);
    settings.setValue(QStringLiteral("textTool/fontFamily"), textFontFamily);
    settings.setValue(QStringLiteral("textTool/fontSize"), textFontSize);
    settings.setValue(QStringLiteral("textTool/color"), textColor.name());
    settings.setValue(QStringLiteral("serialTool/fontSize"), serialFontSize);
    settings.setValue(QStringLiteral("serialTool/fillColor"), serialFillColor.name());
    settings.setValue(QStringLiteral("mosaicTool/shapeMode"), mosaicShapeMode);
    settings.setValue(QStringLiteral("mosaicTool/brushSize"), mosaicBrushSize);
    settings.setValue(QStringLiteral("mosaicTool/effectMode"), mosaicEffectMode);
    settings.setValue(QStringLiteral("mosaicTool/blurStrength"), mosaicBlurStrength);
    settings.setValue(QStringLiteral("eraserTool/shapeMode"), eraserShapeMode);
    settings.setValue(QStringLiteral("eraserTool/brushSize"), eraserBrushSize);
    settings.setValue(QStringLiteral("penTool/defaultStrokeWidth"), penStrokeWidth);
    settings.setValue(QStringLiteral("penTool/defaultStrokeColor"), penStrokeColor.name());
    settings.setValue(QStringLiteral("export/lastSaveDirectory"), lastSaveDirectory);
    settings.setValue(QStringLiteral("export/lastSaveSuffix"), lastSaveSuffix);
    settings.setValue(QStringLiteral("cursor/colorFormat"), cursorColorHex ? QStringLiteral("hex") : QStringLiteral("rgb"));
}

ScreenshotToolSettings& screenshotToolSettings()
{
    // Loaded once, so later edits to the file by hand are not seen, and the next save overwrites
    // the keys listed in save().
    static ScreenshotToolSettings settings = ScreenshotToolSettings::load(screenshotSettingsPath());
    return settings;
}

void saveScreenshotToolSettings()
{
    // If this is the first use of the record, the argumentless call loads it first, so what is
    // written is the file's own content with the load rules applied.
    screenshotToolSettings().save(screenshotSettingsPath());
}

const QList<ScreenshotPaletteColor>& screenshotAnnotationPalette()
{
    // Built once and never changed, so callers may keep the returned reference.
    static const QList<ScreenshotPaletteColor> palette = {
        {QStringLiteral("#ef4444"), "toolbar.colorRed"},   {QStringLiteral("#eab308"), "toolbar.colorYellow"},
        {QStringLiteral("#84cc16"), "toolbar.colorLime"},  {QStringLiteral("#22c55e"), "toolbar.colorGreen"},
        {QStringLiteral("#0ea5e9"), "toolbar.colorCyan"},  {QStringLiteral("#6b7280"), "toolbar.colorGray"},
    };
    return palette;
}
