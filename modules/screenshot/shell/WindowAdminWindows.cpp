// WindowAdmin: the windows a capture leaves behind (result windows, pin windows) and their
// cascading.

#include "WindowAdmin.h"

#include "BarcodeEngine.h"
#include "BarcodeResultPanel.h"
#include "FormulaResultPanel.h"
#include "OcrEngine.h"
#include "OcrResultPanel.h"
#include "TableResultPanel.h"
#include "PinImageWindow.h"
#include "ImageEditWindow.h"
#include "GraphicsScene.h"
#include "ResultWindowCascade.h"
#include "WindowOpeningSize.h"

#include <platform/ProcessHeap.h>

#include <QDebug>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <QThreadPool>
#include <QTimer>

namespace {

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

// The available area of the screen that holds most of a frame.
QRect availableAreaAround(const QRect& frame)
{
    const QScreen* screen = QGuiApplication::screenAt(frame.center());
    return screen ? screen->availableGeometry() : WindowOpeningSize::availableAreaUnderPointer();
}

// Moves a cascaded window back inside its screen once the window manager has framed it. A
// window is placed before it is mapped, when its title bar and borders are not known yet; they
// are when it is first exposed.
class FramedPlacementCheck : public QObject
{
public:
    explicit FramedPlacementCheck(QWidget* window)
        : QObject(window)
        , m_window(window)
    {
        window->windowHandle()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && m_window->windowHandle() == watched
            && m_window->windowHandle()->isExposed()) {
            watched->removeEventFilter(this);
            const QRect frame = m_window->frameGeometry();
            const QPoint inside = ResultWindowCascade::place(frame, 0, availableAreaAround(frame));
            if (inside != frame.topLeft())
                m_window->move(inside);
            deleteLater();
        }
        return false;
    }

private:
    QWidget* m_window;
};

} // namespace

// One window per request, deleted on close; the list keeps the open ones in opening order for
// the cascade and for the teardown. Recognition starts before the first show.
template <typename Window, typename... Extra>
Window* WindowAdmin::openResultWindow(QList<QPointer<Window>>& windows, const QPixmap& capture, QWidget* opener,
                                      const char* kind, const Extra&... extra)
{
    auto* window = new Window(nullptr);
    window->setAttribute(Qt::WA_DeleteOnClose);
    // A pin stays on top of every ordinary window, so a result window opened from it would open
    // behind it (behind the whole screen, for a pin of the whole screen). Window managers differ
    // on the layer of a transient (openbox keeps it in its own), so the window shares the pin's
    // stay-on-top layer and is transient for the pin, which keeps it above the pin, for as long
    // as the pin is open. Then it stacks like any other program's window again.
    if (opener && opener->windowHandle()) {
        window->setWindowFlag(Qt::WindowStaysOnTopHint, true);
        window->winId();
        if (window->windowHandle())
            window->windowHandle()->setTransientParent(opener->windowHandle());
        connect(opener, &QObject::destroyed, window, [window] {
            // Through the native window, which changes its state in place; a widget given new
            // flags is hidden and shown again.
            const Qt::WindowFlags flags = window->windowFlags() & ~Qt::WindowStaysOnTopHint;
            window->overrideWindowFlags(flags);
            if (window->windowHandle())
                window->windowHandle()->setFlags(flags);
        });
    }
    connect(window, &QObject::destroyed, this, [this, &windows](QObject* gone) {
        compact(windows, gone);
        releaseRecognitionMemoryWhenIdle();
    });
    windows.append(window);
    window->startWithCapture(capture, extra...);
    addCaptureActionsTo(window);
    window->show();
    window->raise();
    window->activateWindow();
    cascadeResultWindow(window, int(windows.size()) - 1);
    qInfo() << "[Screenshot]" << kind << "result window shown" << "size=" << window->size()
            << "openCount=" << windows.size() << "captureNull=" << boolText(capture.isNull());
    return window;
}

void WindowAdmin::releaseRecognitionMemoryWhenIdle()
{
    if (!m_ocrWindows.isEmpty() || !m_tableWindows.isEmpty() || !m_formulaWindows.isEmpty()
        || !m_barcodeWindows.isEmpty())
        return;
    // The engines keep their working buffers for the next call, and the heap keeps what a large
    // capture's recognition freed. With no window left to show a result, both go back. On the
    // pool: the engines' locks wait for a run that a closed window left going.
    QThreadPool::globalInstance()->start([] {
        ProcessHeap::returnFreedMemory([] {
            OcrEngine::instance()->releaseIdleMemory();
            BarcodeEngine::instance()->releaseIdleMemory();
        });
        qDebug() << "[Screenshot] recognition memory given back";
    });
}

void WindowAdmin::showOcrResultWindow(const QPixmap& capture, const QList<QRect>& windows)
{
    openResultWindow(m_ocrWindows, capture, nullptr, "OCR", windows);
}

void WindowAdmin::showTableResultWindow(const QPixmap& capture)
{
    openResultWindow(m_tableWindows, capture, nullptr, "table");
}

void WindowAdmin::showFormulaResultWindow(const QPixmap& capture)
{
    openResultWindow(m_formulaWindows, capture, nullptr, "formula");
}

void WindowAdmin::showBarcodeResultWindow(const QPixmap& capture)
{
    openResultWindow(m_barcodeWindows, capture, nullptr, "barcode");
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
        const QRect frame = guard->frameGeometry();
        guard->move(ResultWindowCascade::place(frame, index, availableAreaAround(frame)));
        if (guard->windowHandle() && !guard->windowHandle()->isExposed())
            new FramedPlacementCheck(guard);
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
    // The result windows a pin opens come above it.
    connect(window, &PinImageWindow::ocrRequested, this,
            [this, window](const QPixmap& pixmap) { openResultWindow(m_ocrWindows, pixmap, window, "OCR", QList<QRect>()); });
    connect(window, &PinImageWindow::tableOcrRequested, this,
            [this, window](const QPixmap& pixmap) { openResultWindow(m_tableWindows, pixmap, window, "table"); });
    connect(window, &PinImageWindow::barcodeOcrRequested, this,
            [this, window](const QPixmap& pixmap) { openResultWindow(m_barcodeWindows, pixmap, window, "barcode"); });
    connect(window, &PinImageWindow::formulaOcrRequested, this,
            [this, window](const QPixmap& pixmap) { openResultWindow(m_formulaWindows, pixmap, window, "formula"); });
    m_pinWindows.append(window);
    window->startWithCapture(capture, globalRect);
    addCaptureActionsTo(window);
    window->show();
    window->raise();
    window->activateWindow();
    qDebug() << "[Screenshot] pin window shown" << "size=" << window->size() << "globalRect=" << globalRect;
}

void WindowAdmin::showImageEditWindow()
{
    if (!m_scene) {
        qWarning() << "[Screenshot] showImageEditWindow aborted: scene is null";
        return;
    }
    if (m_imageEditScheduled) {
        qWarning() << "[Screenshot] showImageEditWindow ignored: already scheduled";
        return;
    }
    m_imageEditScheduled = true;
    qInfo() << "[Screenshot] image edit deferred until overlay click stack unwinds";
    const QPointer<WindowAdmin> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self) {
            qWarning() << "[Screenshot] finishShowImageEditWindow aborted: WindowAdmin destroyed";
            return;
        }
        self->m_imageEditScheduled = false;
        self->finishShowImageEditWindow();
    });
}

void WindowAdmin::finishShowImageEditWindow()
{
    if (!m_scene) {
        qWarning() << "[Screenshot] finishShowImageEditWindow aborted: scene is null";
        discardCaptureOverlayView();
        return;
    }
    auto* window = new ImageEditWindow(m_scene.get(), nullptr);
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    addCaptureActionsTo(window);
    connect(window, &QObject::destroyed, this, [this](QObject* gone) { compact(m_imageEditWindows, gone); });
    m_imageEditWindows.append(window);

    // From here the window owns the scene; the next capture starts on a new one. The scene's
    // signals still reach this object: a copy in the window shows its toast.
    m_scene->detachFromCaptureOverlay();
    window->adoptOwnedScene(m_scene.release());
    discardCaptureOverlayView();
    scheduleSpareCaptureOverlay();

    window->show();
    window->raise();
    window->activateWindow();
    const auto open = std::count_if(m_imageEditWindows.cbegin(), m_imageEditWindows.cend(),
                                    [](const QPointer<ImageEditWindow>& w) { return !w.isNull(); });
    qInfo() << "[Screenshot] image edit window shown as standalone" << "size=" << window->size()
            << "openCount=" << open;
}

void WindowAdmin::closeImageEditWindows()
{
    for (const QPointer<ImageEditWindow>& window : std::as_const(m_imageEditWindows)) {
        if (!window)
            continue;
        window->prepareForSessionDestroy();
        window->hide();
        window->deleteLater();
    }
    compact(m_imageEditWindows, nullptr);
}
