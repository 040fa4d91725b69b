#include "OcrSessionController.h"

#include "GraphicsScene.h"
#include "ScreenshotLanguage.h"
#include "ScreenshotNonModal.h"
#include "SelectAreaRectItem.h"

#include <platform/DescriptorReserve.h>

#include <QDebug>
#include <QPixmap>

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

void OcrSessionController::route(Present present, const char* ownerWarning, const char* sceneWarning)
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
