#pragma once

#include <QColor>
#include <QDeadlineTimer>
#include <QString>

class QGraphicsProxyWidget;
class RectToolBar;
class TextToolBar;
class SerialToolBar;
class MosaicToolBar;
class RectItem;
class EllipseItem;
class ArrowItem;
class TextItem;
class SerialNumberItem;
class MosaicRectItem;
class PathItem;

// What each annotation tool is doing on one selection: its option bubble's proxy, the item the
// bubble edits (its target), whether the tool is chosen, and the style new items receive.
struct AnnotationToolStyle
{
    RectToolBar* rectToolBar = nullptr;
    QGraphicsProxyWidget* rectToolBarProxyWidget = nullptr;
    RectItem* rectTarget = nullptr;
    bool rectToolActive = false;
    int rectStrokeWidth = 2;
    QColor rectStrokeColor = QColor(0xef, 0x44, 0x44);

    RectToolBar* ellipseToolBar = nullptr;
    QGraphicsProxyWidget* ellipseToolBarProxyWidget = nullptr;
    EllipseItem* ellipseTarget = nullptr;
    bool ellipseToolActive = false;
    int ellipseStrokeWidth = 2;
    QColor ellipseStrokeColor = QColor(0xef, 0x44, 0x44);

    RectToolBar* arrowToolBar = nullptr;
    QGraphicsProxyWidget* arrowToolBarProxyWidget = nullptr;
    ArrowItem* arrowTarget = nullptr;
    bool arrowToolActive = false;
    int arrowStrokeWidth = 2;
    QColor arrowStrokeColor = QColor(0xef, 0x44, 0x44);

    TextToolBar* textToolBar = nullptr;
    QGraphicsProxyWidget* textToolBarProxyWidget = nullptr;
    TextItem* textTarget = nullptr;
    bool textToolActive = false;
    bool textBold = false; // checked = bold
    bool textHighlight = false;
    QString textFontFamily;
    int textFontSize = 16;
    QColor textColor = QColor(0xef, 0x44, 0x44);

    SerialToolBar* serialToolBar = nullptr;
    QGraphicsProxyWidget* serialToolBarProxyWidget = nullptr;
    SerialNumberItem* serialTarget = nullptr;
    SerialNumberItem* serialStyleCandidate = nullptr;
    // A blank press right after a text or marker style change places nothing (monotonic clock).
    QDeadlineTimer serialBlankClickSuppressUntil = QDeadlineTimer(0);
    bool serialToolActive = false;
    int serialFontSize = 16;
    QColor serialFillColor = QColor(0xef, 0x44, 0x44);

    MosaicToolBar* mosaicToolBar = nullptr;
    QGraphicsProxyWidget* mosaicToolBarProxyWidget = nullptr;
    MosaicRectItem* mosaicTarget = nullptr;
    bool mosaicToolActive = false;
    int mosaicShapeMode = 0; // 1 brush
    int mosaicBrushSize = 10;
    int mosaicEffectMode = 1; // 1 blur, else pixelate
    int mosaicBlurStrength = 8;

    MosaicToolBar* eraserToolBar = nullptr;
    QGraphicsProxyWidget* eraserToolBarProxyWidget = nullptr;
    bool eraserToolActive = false;
    int eraserShapeMode = 0;
    int eraserBrushSize = 10;

    RectToolBar* penToolBar = nullptr;
    QGraphicsProxyWidget* penToolBarProxyWidget = nullptr;
    PathItem* penTarget = nullptr;
    bool penToolActive = false;
    int penStrokeWidth = 2;
    QColor penStrokeColor = QColor(0xef, 0x44, 0x44);
};
