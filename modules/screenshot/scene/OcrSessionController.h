#pragma once

#include <QList>
#include <QObject>
#include <QRect>
#include <QRectF>
#include <QSize>

class GraphicsScene;
class QPixmap;
class SelectAreaRectItem;

// Hands a recognition request of the capture selection on: takes the capture the selection
// would copy, asks the scene to present the matching result window, and ends the capture
// session. Nothing is recognised here; the result window does that.
class OcrSessionController : public QObject
{
    Q_OBJECT

public:
    explicit OcrSessionController(SelectAreaRectItem* owner);

    void handleOcrRequested();
    void handleTableOcrRequested();
    void handleFormulaOcrRequested();
    void handleBarcodeOcrRequested();

    bool consumeEscape();
    void teardown();
    bool isActive() const { return false; }
    bool isBusy() const { return false; }
    double resultPanelHeight() const { return 0.0; }
    void updatePlacement() {}

    // What the text recogniser needs of the windows under a selection: their visible parts
    // inside it, in pixels of its image (imageSize for a selection of that scene size), topmost
    // first. windows are scene rectangles, topmost first; a window wholly covered by the ones
    // above it, or outside the selection, is left out.
    static QList<QRect> windowsInCapture(const QList<QRectF>& windows, const QRectF& selection,
                                         const QSize& imageSize);

private:
    using Present = void (GraphicsScene::*)(const QPixmap&);
    void route(Present present, const char* ownerWarning, const char* sceneWarning, bool withWindows = false);

    SelectAreaRectItem* m_owner = nullptr;
};
