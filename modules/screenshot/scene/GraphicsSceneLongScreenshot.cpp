// The scene's side of the long screenshot: the overlay becomes see-through and click-through
// while the user scrolls the window under the selection, and Esc ends the capture.
#include "GraphicsScene.h"

#include "CaptureShadeItem.h"
#include "LongScreenshotSceneHooks.h"
#include "SelectAreaRectItem.h"

#include <ScreenshotTranslucency.h>
#include <platform/KeyboardInput.h>

#include <QGraphicsPixmapItem>
#include <QGraphicsProxyWidget>
#include <QGraphicsView>
#include <QBitmap>
#include <QPointer>
#include <QShortcut>
#include <QWindow>

void bindSelectAreaLongScreenshotHooks(GraphicsScene* scene, SelectAreaRectItem* item)
{
    if (!scene || !item) {
        qWarning() << "[Screenshot] bindSelectAreaLongScreenshotHooks aborted: scene/item is null";
        return;
    }
    LongScreenshotSceneHooks hooks;
    QPointer<GraphicsScene> guard(scene);
    hooks.longScreenshotActiveChanged = [guard](bool active, SelectAreaRectItem* changed) {
        if (guard)
            guard->setLongScreenshotActive(active, changed);
    };
    item->setLongScreenshotSceneHooks(std::move(hooks));
}

void GraphicsScene::applyLongScreenshotViewState(bool active)
{
    // Without a compositor what the overlay keeps (the frame, the chrome) lies over the live
    // screen: a translucent plate over the frozen desktop would show a dimmed patch of the page
    // as it was. The frozen desktop and its shade leave the overlay; the chrome lies on black.
    const bool opaqueChrome = active && !screenshotTranslucencyAvailable();
    if (desktopPixmapItem && items().contains(desktopPixmapItem) && opaqueChrome)
        desktopPixmapItem->hide();
    if (shadeItem && items().contains(shadeItem))
        shadeItem->setVisible(!opaqueChrome);
    setBackgroundBrush(opaqueChrome ? QBrush(Qt::black) : QBrush());
    for (QGraphicsView* view : views()) {
        if (!view) {
            qWarning() << "GraphicsScene: null view in views(), skip";
            continue;
        }
        view->setStyleSheet(QStringLiteral("background: transparent;"));
        view->viewport()->setStyleSheet(QStringLiteral("background: transparent;"));
        view->setAttribute(Qt::WA_TransparentForMouseEvents, active);
        view->viewport()->setAttribute(Qt::WA_TransparentForMouseEvents, active);
        // An X server without a compositor shows a transparent window as black, so the overlay
        // cuts the selection out of its shape instead: the window underneath shows there for
        // real, in every grab, and takes the pointer there too. Without a compositor the rest
        // goes as well, but for the selection's frame and the chrome on the scene: a frozen
        // desktop around a page that scrolls would show the page as it was.
        if (active && longScreenshotItem && !view->parentWidget()) {
            const auto inView = [view](const QRectF& scene) {
                return QRect(view->mapFromScene(scene.topLeft()), view->mapFromScene(scene.bottomRight())).normalized();
            };
            // The pixels that are grabbed, no more: the frame's two-pixel pen draws its outer
            // pixel row just outside them, all round.
            const QRect selected = longScreenshotItem->selectedGlobalRect();
            const QRect hole(view->mapFromScene(QPointF(selected.topLeft())), selected.size());
            QRegion shown(view->rect());
            if (!screenshotTranslucencyAvailable()) {
                shown = QRegion(hole.adjusted(-1, -1, 1, 1));
                for (QGraphicsItem* item : items()) {
                    auto* proxy = dynamic_cast<QGraphicsProxyWidget*>(item);
                    if (!proxy || !proxy->isVisible() || proxy->parentItem() || !proxy->widget())
                        continue;
                    // The pixels the widget paints, no more: a rounded plate leaves its corners to
                    // the live screen, not to a patch of the overlay.
                    const QRect box = inView(proxy->mapRectToScene(QRectF(QPointF(0, 0), proxy->widget()->size())));
                    QImage painted = proxy->widget()->grab().toImage();
                    if (painted.size() != box.size())
                        painted = painted.scaled(box.size());
                    const QRegion plate(QBitmap::fromImage(painted.createAlphaMask(Qt::ThresholdAlphaDither)));
                    shown += plate.translated(box.topLeft());
                }
            }
            view->setMask(shown.subtracted(QRegion(hole)));
        } else {
            view->clearMask();
        }
        if (QWindow* window = view->windowHandle()) {
            window->setFlag(Qt::WindowTransparentForInput, active);
            // The pointer goes through to the window underneath, but the overlay keeps the
            // keyboard focus it has: Esc must still reach it.
            if (active)
                KeyboardInput::keepKeyEvents(window);
        }
        view->activateWindow();
        view->setFocus(Qt::OtherFocusReason);
    }
}

void GraphicsScene::setLongScreenshotActive(bool active, SelectAreaRectItem* item)
{
    if (sceneDestroying)
        return;
    if (active) {
        longScreenshotActive = true;
        longScreenshotItem = item;
        if (cursorProxyWidget && cursorProxyWidget->isVisible())
            cursorProxyWidget->hide();
        selectAreaChangeEvent();
        applyLongScreenshotViewState(true);
        syncLongScreenshotEscapeShortcut();
        return;
    }
    if (item == longScreenshotItem) {
        longScreenshotActive = false;
        longScreenshotItem = nullptr;
    }
    syncLongScreenshotEscapeShortcut();
    if (desktopPixmapItem && items().contains(desktopPixmapItem))
        desktopPixmapItem->show();
    if (selectAreaRectItem && items().contains(selectAreaRectItem))
        selectAreaRectItem->show();
    applyLongScreenshotViewState(false);
    selectAreaChangeEvent();
}

void GraphicsScene::syncLongScreenshotEscapeShortcut()
{
    if (!longScreenshotActive) {
        if (longScreenshotEscShortcut) {
            longScreenshotEscShortcut->deleteLater();
            longScreenshotEscShortcut = nullptr;
        }
        return;
    }
    if (views().isEmpty() || !views().first()) {
        qWarning() << "[Screenshot] long Esc shortcut skipped: view is null";
        return;
    }
    if (longScreenshotEscShortcut)
        return;
    auto* shortcut = new QShortcut(QKeySequence(Qt::Key_Escape), views().first());
    shortcut->setContext(Qt::ApplicationShortcut);
    QPointer<GraphicsScene> guard(this);
    connect(shortcut, &QShortcut::activated, this, [guard] {
        if (!guard || !guard->longScreenshotActive)
            return;
        if (guard->longScreenshotItem && guard->longScreenshotItem->longAutoScrollActive) {
            qDebug() << "[Screenshot] Esc ignored during long auto-scroll";
            return;
        }
        qDebug() << "[Screenshot] Esc ends capture session (long screenshot)";
        guard->requestEndCaptureSession();
    });
    longScreenshotEscShortcut = shortcut;
}

bool GraphicsScene::handleLongScreenshotWheel(QWheelEvent* event)
{
    if (!longScreenshotActive || !event || !longScreenshotItem)
        return false;
    return longScreenshotItem->handleWheelForLongScreenshot(event);
}
