// WindowAdmin: the windows a capture leaves behind (result windows, pin windows) and their
// cascading.

#include "WindowAdmin.h"

#include "BarcodeResultPanel.h"
#include "FormulaResultPanel.h"
#include "OcrResultPanel.h"
#include "TableResultPanel.h"
#include "PinImageWindow.h"

#include <QDebug>
#include <QTimer>

namespace {

constexpr int kCascadeStep = 32;

// Drops the entries whose window is gone; the others keep their order.
template <typename Window>
void compact(QList<QPointer<Window>>& windows, QObject* destroyed)
{
    windows.removeIf([destroyed](const QPointer<Window>& window) { return !window || window == destroyed; });
}

const char* boolText(bool value)
{
    return value ? "true" : "false";
}

} // namespace

// One window per request, deleted on close; the list keeps the open ones in opening order for
// the cascade and for the teardown. Recognition starts before the first show.
template <typename Window>
Window* WindowAdmin::openResultWindow(QList<QPointer<Window>>& windows, const QPixmap& capture, const char* kind)
{
    auto* window = new Window(nullptr);
    window->setAttribute(Qt::WA_DeleteOnClose);
    connect(window, &QObject::destroyed, this, [&windows](QObject* gone) { compact(windows, gone); });
    windows.append(window);
    window->startWithCapture(capture);
    addCaptureActionsTo(window);
    window->show();
    window->raise();
    window->activateWindow();
    cascadeResultWindow(window, int(windows.size()) - 1);
    qInfo() << "[Screenshot]" << kind << "result window shown" << "size=" << window->size()
            << "openCount=" << windows.size() << "captureNull=" << boolText(capture.isNull());
    return window;
}

void WindowAdmin::showOcrResultWindow(const QPixmap& capture)
{
    openResultWindow(m_ocrWindows, capture, "OCR");
}

void WindowAdmin::showTableResultWindow(const QPixmap& capture)
{
    openResultWindow(m_tableWindows, capture, "table");
}

void WindowAdmin::showFormulaResultWindow(const QPixmap& capture)
{
    openResultWindow(m_formulaWindows, capture, "formula");
}

void WindowAdmin::showBarcodeResultWindow(const QPixmap& capture)
{
    openResultWindow(m_barcodeWindows, capture, "barcode");
}

void WindowAdmin::cascadeResultWindow(QWidget* window, int index)
{
    if (!window) {
        qWarning() << "[Screenshot] cascadeResultWindow aborted: window is null";
        return;
    }
    if (index <= 0)
        return;
    const QPointer<QWidget> guard(window);
    // After the current event, once the window has placed itself.
    QTimer::singleShot(0, window, [guard, index] {
        if (!guard) {
            qWarning() << "[Screenshot] cascadeResultWindow aborted: window destroyed";
            return;
        }
        guard->move(guard->pos() + QPoint(kCascadeStep * index, kCascadeStep * index));
    });
}

void WindowAdmin::showPinImageWindow(const QPixmap& capture, const QRect& globalRect)
{
    if (capture.isNull()) {
        qWarning() << "[Screenshot] showPinImageWindow aborted: pixmap is null";
        return;
    }
    auto* window = new PinImageWindow(nullptr);
    window->setAttribute(Qt::WA_DeleteOnClose);
    connect(window, &QObject::destroyed, this, [this](QObject* gone) { compact(m_pinWindows, gone); });
    connect(window, &PinImageWindow::ocrRequested, this, &WindowAdmin::showOcrResultWindow);
    connect(window, &PinImageWindow::tableOcrRequested, this, &WindowAdmin::showTableResultWindow);
    connect(window, &PinImageWindow::barcodeOcrRequested, this, &WindowAdmin::showBarcodeResultWindow);
    connect(window, &PinImageWindow::formulaOcrRequested, this, &WindowAdmin::showFormulaResultWindow);
    m_pinWindows.append(window);
    window->startWithCapture(capture, globalRect);
    addCaptureActionsTo(window);
    window->show();
    window->raise();
    window->activateWindow();
    qDebug() << "[Screenshot] pin window shown" << "size=" << window->size() << "globalRect=" << globalRect;
}

// The image-editing window is not part of this build yet; the capture stays open instead of
// handing its scene to nothing.
void WindowAdmin::showImageEditWindow()
{
    if (!m_scene) {
        qWarning() << "[Screenshot] showImageEditWindow aborted: scene is null";
        return;
    }
    qWarning() << "[Screenshot] image edit window not available in this build; the capture stays open";
}
