#pragma once

#include <QColor>
#include <QList>
#include <QString>

// The annotation tools' remembered choices, the save dialogs' last folder and format, and the
// magnifier's colour read-out. One process-wide record: loaded on first use, written back whole.
struct ScreenshotToolSettings
{
    int rectStrokeWidth = 2;
    QColor rectStrokeColor = QColor(0xef, 0x44, 0x44);
    int ellipseStrokeWidth = 2;
    QColor ellipseStrokeColor = QColor(0xef, 0x44, 0x44);
    int arrowStrokeWidth = 2;
    QColor arrowStrokeColor = QColor(0xef, 0x44, 0x44);
    bool textBold = false; // checked = bold
    bool textHighlight = false;
    QString textFontFamily;
    int textFontSize = 16;
    QColor textColor = QColor(0xef, 0x44, 0x44);
    int serialFontSize = 16;
    QColor serialFillColor = QColor(0xef, 0x44, 0x44);
    int mosaicShapeMode = 0;   // 0 rectangle, 1 free-hand brush
    int mosaicBrushSize = 10;  // pixels
    int mosaicEffectMode = 1;  // 0 pixelation, 1 blur
    int mosaicBlurStrength = 8;
    int eraserShapeMode = 0;
    int eraserBrushSize = 10;
    int penStrokeWidth = 2;
    QColor penStrokeColor = QColor(0xef, 0x44, 0x44);
    QString lastSaveDirectory;
    QString lastSaveSuffix = QStringLiteral("png");
    bool cursorColorHex = false;

    // The record as an INI file holds it, with the range and format rules applied.
    // The largest font size the text and marker option bars offer; a stored size above it (a
    // hand-edited file) is taken as this, so the text stays drawable and its field readable.
    static constexpr int kLargestFontSize = 32;

    static ScreenshotToolSettings load(const QString& iniPath);
    // Writes every key, values as they are.
    void save(const QString& iniPath) const;
};

struct ScreenshotPaletteColor
{
    QString hex;  // #rrggbb
    const char* nameKey; // language key of the colour button's tooltip
};

// The process-wide record, loaded from the settings file on the first call of either function.
ScreenshotToolSettings& screenshotToolSettings();
void saveScreenshotToolSettings();

// The six colours of the option bars' colour pickers; the first is every colour field's default.
const QList<ScreenshotPaletteColor>& screenshotAnnotationPalette();
