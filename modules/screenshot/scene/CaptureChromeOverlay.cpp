#include "CaptureChromeOverlay.h"

#include "CursorWidget.h"
#include "GraphicsScene.h"
#include "SelectAreaRectItem.h"

#include <ScreenshotStyle.h>

#include <QCursor>
#include <QGraphicsPixmapItem>
#include <QGraphicsProxyWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace {

// A dark rounded pill behind the size text.
class SelectAreaSizeBadgeWidget : public QWidget
{
public:
    explicit SelectAreaSizeBadgeWidget(QWidget* parent = nullptr)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("SelectAreaSizeBadge"));
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_NoSystemBackground);
        setAutoFillBackground(false);
        setFixedHeight(32);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(6, 2, 6, 2);
        layout->setSpacing(8);
        sizeLabel = new QLabel(this);
        sizeLabel->setObjectName(QStringLiteral("SelectAreaSizeBadgeLabel"));
        sizeLabel->setAutoFillBackground(false);
        sizeLabel->setAttribute(Qt::WA_TranslucentBackground);
        sizeLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
        sizeLabel->setFixedHeight(24);
        layout->addWidget(sizeLabel);
    }

    QLabel* sizeLabel = nullptr;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 0xa6));
        p.drawRoundedRect(rect(), 5, 5);
    }
};

} // namespace

CaptureChromeOverlay::CaptureChromeOverlay(GraphicsScene* scene)
    : scene(scene)
{
}

void CaptureChromeOverlay::ensureCaptureChromeWidgets()
{
    GraphicsScene* s = scene;
    const QList<QGraphicsItem*> items = s->items();
    if (!s->cursorProxyWidget || !items.contains(s->cursorProxyWidget)) {
        s->cursorProxyWidget = nullptr;
        if (!s->cursorWidget)
            s->cursorWidget = new CursorWidget(nullptr);
        s->cursorProxyWidget = s->addWidget(s->cursorWidget);
        s->cursorProxyWidget->setCacheMode(QGraphicsItem::DeviceCoordinateCache);
        s->cursorProxyWidget->setAcceptedMouseButtons(Qt::NoButton);
        s->cursorProxyWidget->hide();
    }
    if (!s->selectionSizeBadgeProxy || !items.contains(s->selectionSizeBadgeProxy)) {
        s->selectionSizeBadgeProxy = nullptr;
        if (!s->selectionSizeBadgeWidget) {
            auto* badge = new SelectAreaSizeBadgeWidget(nullptr);
            s->selectionSizeBadgeWidget = badge;
            s->selectionSizeBadgeLabel = badge->sizeLabel;
            applyScreenshotStyleSheet(badge);
        }
        s->selectionSizeBadgeProxy = s->addWidget(s->selectionSizeBadgeWidget);
        s->selectionSizeBadgeProxy->setZValue(100);
        s->selectionSizeBadgeProxy->setFlag(QGraphicsItem::ItemIgnoresTransformations);
        s->selectionSizeBadgeProxy->setCacheMode(QGraphicsItem::NoCache);
        s->selectionSizeBadgeProxy->hide();
    }
}

void CaptureChromeOverlay::showCursorProxyWidget(const QPoint& globalPos)
{
    GraphicsScene* s = scene;
    QGraphicsProxyWidget* proxy = s->cursorProxyWidget;
    if (!proxy || proxy->scene() != s) {
        s->cursorProxyWidget = nullptr;
        qWarning() << "GraphicsScene: cursorProxyWidget null or not in scene, skip show";
        return;
    }
    if (s->longScreenshotActive || s->isAnnotationTextEditing() || s->imageEditPresentationActive) {
        if (proxy->isVisible())
            proxy->hide();
        return;
    }
    if (s->cursorWidget && s->desktopPixmapItem)
        s->cursorWidget->updateCursorInfo(s->desktopRect, s->desktopImage, globalPos);

    const int w = qRound(proxy->boundingRect().width());
    const int h = qRound(proxy->boundingRect().height());
    const QRect d = s->desktopRect;
    const int L = d.left(), T = d.top(), R = d.right(), B = d.bottom();
    const int o = s->cursorProxyOffset;
    const int px = globalPos.x(), py = globalPos.y();
    int x = px + o, y = py + o;
    if (px + o + w > R || py + o + h > B) {
        const int ax = px - o - w, ay = py - o - h;
        if (ax >= L && ay >= T) {
            x = ax;
            y = ay;
        } else if (ax >= L) {
            if (py + o + h > B) {
                x = L + o;
                y = T + o;
            } else {
                x = ax;
                y = py + o;
            }
        } else if (px + o + w > R || ay < T) {
            x = L + o;
            y = T + o;
        } else {
            x = px + o;
            y = ay;
        }
    }
    x += s->cursorNudgeX;
    y += s->cursorNudgeY;
    x = R - w < L ? L : std::clamp(x, L, R - w);
    y = B - h < T ? T : std::clamp(y, T, B - h);
    proxy->setPos(x, y);
    if (!proxy->isVisible())
        proxy->show();
}

void CaptureChromeOverlay::showCaptureCursorWidget()
{
    showCursorProxyWidget(QCursor::pos());
}

void CaptureChromeOverlay::hideCaptureCursorWidget()
{
    if (scene->cursorProxyWidget && scene->cursorProxyWidget->isVisible())
        scene->cursorProxyWidget->hide();
}

void CaptureChromeOverlay::updateSelectionSizeBadge()
{
    GraphicsScene* s = scene;
    QGraphicsProxyWidget* proxy = s->selectionSizeBadgeProxy;
    if (!proxy || proxy->scene() != s || !s->selectionSizeBadgeWidget || !s->selectionSizeBadgeLabel) {
        qWarning() << "[Screenshot] updateSelectionSizeBadge aborted: selectionSizeBadge proxy/widget/label is null";
        return;
    }
    SelectAreaRectItem* selection = s->selectAreaRectItem;
    if (!selection || !selection->hasSelection()) {
        proxy->hide();
        return;
    }
    const QRect global = selection->selectedGlobalRect();
    s->selectionSizeBadgeLabel->setText(
        QStringLiteral("%1,%2  %3*%4").arg(global.left()).arg(global.top()).arg(global.width()).arg(global.height()));
    s->selectionSizeBadgeLabel->adjustSize();
    s->selectionSizeBadgeWidget->adjustSize();
    s->selectionSizeBadgeWidget->update();

    const QRectF sel = selection->sceneSelectionRect();
    const QRectF d = s->desktopRect.isValid() ? QRectF(s->desktopRect) : s->sceneRect();
    const qreal w = s->selectionSizeBadgeWidget->width();
    const qreal h = s->selectionSizeBadgeWidget->height();
    const QRectF inner = d.adjusted(8, 8, -8, -8);
    const QPointF candidates[] = {
        {sel.x(), sel.y() - h - 4},
        {sel.x() + 4, sel.y() + 4},
        {sel.x(), sel.y() + sel.height() + 4},
        {sel.x() + 4, sel.y() + sel.height() - h - 4},
    };
    QPointF chosen;
    bool found = false;
    for (QPointF c : candidates) {
        c.setX(std::max(d.x() + 8, std::min(d.x() + d.width() - w - 8, c.x())));
        c.setY(std::max(d.y() + 8, std::min(d.y() + d.height() - h - 8, c.y())));
        if (inner.contains(QRectF(c, QSizeF(w, h)))) {
            chosen = c;
            found = true;
            break;
        }
    }
    if (!found) {
        chosen.setY(std::max(d.y() + 8, std::min(d.y() + d.height() - h - 8, sel.y() - h - 4)));
        chosen.setX(std::max(d.x() + 8, std::min(d.x() + d.width() - w - 8, sel.x())));
    }
    proxy->setPos(chosen);
    if (!proxy->isVisible())
        proxy->show();
}

void CaptureChromeOverlay::toggleCursorColorFormat()
{
    GraphicsScene* s = scene;
    if (!s->cursorWidget) {
        qWarning() << "[Screenshot] toggleCursorColorFormat aborted: cursorWidget is null";
        return;
    }
    s->cursorWidget->toggleColorFormat();
    if (s->desktopPixmapItem)
        s->cursorWidget->updateCursorInfo(s->desktopRect, s->desktopImage, QCursor::pos());
}

QString CaptureChromeOverlay::currentCursorColorText() const
{
    return scene->cursorWidget ? scene->cursorWidget->currentColorText() : QString();
}

void CaptureChromeOverlay::notifyCursorColorCopied()
{
    if (!scene->cursorWidget) {
        qWarning() << "[Screenshot] notifyCursorColorCopied aborted: cursorWidget is null";
        return;
    }
    scene->cursorWidget->showColorCopiedFeedback();
}
