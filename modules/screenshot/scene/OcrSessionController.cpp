#include "OcrSessionController.h"

#include "GraphicsScene.h"
#include "SelectAreaRectItem.h"

#include <QDebug>
#include <QPixmap>

OcrSessionController::OcrSessionController(SelectAreaRectItem* owner)
    : QObject(nullptr)
    , m_owner(owner)
{
}

void OcrSessionController::route(Present present, const char* ownerWarning, const char* sceneWarning)
{
    if (!m_owner) {
        qWarning().noquote() << ownerWarning;
        return;
    }
    auto* scene = qobject_cast<GraphicsScene*>(m_owner->scene());
    if (!scene) {
        qWarning().noquote() << sceneWarning;
        return;
    }
    const QPixmap pixmap = m_owner->effectiveCapturePixmap();
    if (pixmap.isNull()) {
        qWarning() << "[Screenshot] recognition aborted: capture pixmap is null";
        return;
    }
    // Handed over before the session ends: the overlay closes right after this event.
    (scene->*present)(pixmap);
    scene->requestEndCaptureSession();
}

void OcrSessionController::handleOcrRequested()
{
    route(&GraphicsScene::presentOcrResultWindow, "[Screenshot] OCR aborted: owner is null",
          "[Screenshot] OCR aborted: scene is null");
}

void OcrSessionController::handleTableOcrRequested()
{
    route(&GraphicsScene::presentTableResultWindow, "[Screenshot] table OCR aborted: owner is null",
          "[Screenshot] table OCR aborted: scene is null");
}

void OcrSessionController::handleFormulaOcrRequested()
{
    route(&GraphicsScene::presentFormulaResultWindow, "[Screenshot] formula OCR aborted: owner is null",
          "[Screenshot] formula OCR aborted: scene is null");
}

void OcrSessionController::handleBarcodeOcrRequested()
{
    route(&GraphicsScene::presentBarcodeResultWindow, "[Screenshot] barcode OCR aborted: owner is null",
          "[Screenshot] barcode OCR aborted: scene is null");
}

bool OcrSessionController::consumeEscape()
{
    return false;
}

void OcrSessionController::teardown()
{
}
