#pragma once

#include <QObject>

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

private:
    using Present = void (GraphicsScene::*)(const QPixmap&);
    void route(Present present, const char* ownerWarning, const char* sceneWarning);

    SelectAreaRectItem* m_owner = nullptr;
};
