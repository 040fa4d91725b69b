#include "OcrSessionController.h"

#include "GraphicsScene.h"
#include "ScreenshotLanguage.h"
#include "ScreenshotNonModal.h"
#include "SelectAreaRectItem.h"

#include <platform/DescriptorReserve.h>

#include <QDebug>
#include <QPixmap>
#include <QRegion>

namespace {

// What a result window needs to open and start: on X11 its pixel buffer arrives as a file
// descriptor, and its engine reads its library and models one file at a time.
constexpr int kRecognitionWindowDescriptors = 2;

// Tells the user that no result window opened, and why.
void showStartFailure(const char* reasonKey, bool outOfDescriptors)
{
    ScreenshotNonModal::showStartFailure(ScreenshotLanguage::trSettings("recognition.startFailedTitle"),
                                         ScreenshotLanguage::trSettings(reasonKey), outOfDescriptors);
}

} // namespace

OcrSessionController::OcrSessionController(SelectAreaRectItem* owner)
    : QObject(nullptr)
    , m_owner(owner)
{
}

QList<QRect> OcrSessionController::windowsInCapture(const QList<QRectF>& windows, const QRectF& selection,
                                                   const QSize& imageSize)
{
    QList<QRect> parts;
    if (selection.isEmpty() || imageSize.isEmpty())
        return parts;
    const double sx = imageSize.width() / selection.width();
    const double sy = imageSize.height() / selection.height();
    const QRect image(QPoint(0, 0), imageSize);
    QRegion above;
    for (const QRectF& window : windows) {
        const QRectF inside = window.intersected(selection).translated(-selection.topLeft());
        const QRect pixels = QRectF(inside.x() * sx, inside.y() * sy, inside.width() * sx, inside.height() * sy)
                                 .toAlignedRect()
                                 .intersected(image);
        const QRegion visible = QRegion(pixels).subtracted(above);
        above += pixels;
        if (!visible.isEmpty())
            parts.append(visible.boundingRect());
    }
    return parts;
}

void OcrSessionController::route(Present present, const char* ownerWarning, const char* sceneWarning,
                                 bool withWindows)
{
    if (!m_owner) {
        qWarning().noquote() << ownerWarning;
        showStartFailure("recognition.imageInvalid", false);
        return;
    }
    auto* scene = qobject_cast<GraphicsScene*>(m_owner->scene());
    if (!scene) {
        qWarning().noquote() << sceneWarning;
        showStartFailure("recognition.imageInvalid", false);
        return;
    }
    // From here a failure ends the capture too: the overlay would hide the message.
    const QPixmap pixmap = m_owner->effectiveCapturePixmap();
    if (pixmap.isNull()) {
        qWarning() << "[Screenshot] recognition aborted: capture pixmap is null";
        scene->requestEndCaptureSession();
        showStartFailure("recognition.imageInvalid", false);
        return;
    }
    // With no descriptor left a new window would hang the program, and a new thread's event loop
    // would end it (see DescriptorReserve).
    if (!DescriptorReserve::enoughFor(kRecognitionWindowDescriptors, DescriptorReserve::imageWorkThreads() + 1)) {
        qWarning() << "[Screenshot] recognition aborted: too many open files";
        scene->requestEndCaptureSession();
        showStartFailure("recognition.tooManyFiles", true);
        return;
    }
    // Handed over before the session ends: the overlay closes right after this event.
    if (withWindows) {
        // The windows show only in a capture of the frozen desktop as it is.
        const bool plain = !m_owner->longScreenshotActive && m_owner->stitchService.parts.isEmpty()
            && !(scene->imageEditPresentationActive && scene->imageEditCanvasRotation != 0);
        const QList<QRect> windows = plain ? windowsInCapture(scene->captureWindowFrames(),
                                                              m_owner->selectedGlobalRect(), pixmap.size())
                                           : QList<QRect>();
        scene->presentOcrResultWindow(pixmap, windows);
    } else {
        (scene->*present)(pixmap);
    }
    scene->requestEndCaptureSession();
}

void OcrSessionController::handleOcrRequested()
{
    route(nullptr, "[Screenshot] OCR aborted: owner is null", "[Screenshot] OCR aborted: scene is null", true);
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
