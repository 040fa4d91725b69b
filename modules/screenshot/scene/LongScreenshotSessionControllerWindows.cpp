// The three windows of the long-screenshot mode: building, filling, placing and destroying them.
#include "LongScreenshotSessionController.h"

#include "GraphicsScene.h"
#include "LongScreenshotSizeBadgeWidget.h"
#include "LongScreenshotToolBarWidget.h"
#include "SelectAreaLongStitchConfig.h"
#include "SelectAreaRectItem.h"

#include <ScreenshotLanguage.h>
#include <ScreenshotStyle.h>
#include <ScreenshotTranslucency.h>

#include <QDir>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegion>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace {

// The widest the preview gets: a selection narrower than this makes the preview as narrow as
// itself, and the badge's short text can widen the panel up to this value.
constexpr int kPreviewWidth = 390;
// Caps the label's height only until there is a stitched image or when the screen geometry can't
// be resolved; a stitched image may use the whole room above the selection's bottom edge.
constexpr int kPreviewHeight = 260;
constexpr int kPreviewGap = 12;
// Keeps the preview panel off the screen edges. The tool bar and the end tip clamp against the
// plain available geometry and don't use it.
constexpr int kScreenInset = 8;
const QMargins kToolBarMargins(6, 2, 6, 2);

// Shows the size of the long image (the selection's before the first strip) in the badge with
// the text of key, and returns the badge width that text needs.
int showLongBadgeSize(SelectAreaRectItem* item, const char* key)
{
    QSize size = item->stitchService.stitchedImage.size();
    // A null image reports a size of 0 by 0, so until something has been stitched the badge counts
    // the selection itself, with negative extents clamped to 0.
    if (item->stitchService.stitchedImage.isNull()) {
        const QRect g = item->selectedGlobalRect();
        size = QSize(std::max(0, g.width()), std::max(0, g.height()));
    }
    QLabel* label = item->longSizeBadgeLabel;
    // Binding changes the label's text as well, so a caller that only wants the width still leaves
    // the text of its key in the badge.
    ScreenshotLanguage::bindWidgetTextArg2(label, key, QString::number(size.width()), QString::number(size.height()));
    // The style sheet's font has to be in effect before the size hint is read, or the width would
    // be measured with the default font.
    label->ensurePolished();
    const QMargins margins = item->longSizeBadgeHost->layout()->contentsMargins();
    return label->sizeHint().width() + margins.left() + margins.right();
}

// Without a compositor the preview panel is opaque, and what lies around the badge and the
// image would show black: the window is cut to those two.
void cutPreviewPanelToItsParts(SelectAreaRectItem* item)
{
    QWidget* panel = item->m_longPreviewPanel;
    // With translucency the uncovered parts simply show through, so no mask is needed.
    if (!panel || screenshotTranslucencyAvailable())
        return;
    // Runs a pending layout now; the region below is built from the children's positions and would
    // otherwise use the old ones.
    if (panel->layout())
        panel->layout()->activate();
    QRegion shown;
    for (QWidget* part : {static_cast<QWidget*>(item->longSizeBadgeHost), static_cast<QWidget*>(item->longPreviewLabel)}) {
        // Visibility is asked relative to the panel, so a part counts even while the panel itself
        // is hidden.
        if (part && part->isVisibleTo(panel))
            shown += QRect(part->mapTo(panel, QPoint(0, 0)), part->size());
    }
    // When neither part is shown, the mask set earlier stays as it is.
    if (!shown.isEmpty())
        panel->setMask(shown);
}

// Mixes two coordinate systems: selectionInView is in viewport coordinates, while availableArea
// and selectionBottomY are global. The fields may be used only when valid is true, since view can
// already be set on a failed lookup.
struct LongPreviewScreenGeom {
    bool valid = false;
    QGraphicsView* view = nullptr;
    QRect selectionInView;
    QRect availableArea;
    int selectionBottomY = 0;
};

// With several views on the scene only the first one counts, so all three windows are placed by
// the same view.
QGraphicsView* firstView(const QGraphicsItem* item)
{
    if (!item || !item->scene() || item->scene()->views().isEmpty())
        return nullptr;
    return item->scene()->views().first();
}

LongPreviewScreenGeom resolveLongPreviewScreenGeom(const QGraphicsRectItem* item)
{
    LongPreviewScreenGeom geom;
    QGraphicsView* view = firstView(item);
    if (!view || !view->viewport())
        return geom;
    const QRectF scene = item->mapRectToScene(item->rect().normalized());
    geom.view = view;
    // Built from two corner points, so both ends belong to the rectangle: corners at x 100 and 300
    // give right() 300 and width() 201. Positions derived from it must allow for that one pixel.
    geom.selectionInView = QRect(view->mapFromScene(scene.topLeft()), view->mapFromScene(scene.bottomRight())).normalized();
    const QRect& s = geom.selectionInView;
    const QPoint bottomCentre = view->viewport()->mapToGlobal(QPoint((s.left() + s.right()) / 2, s.bottom()));
    const QPoint centre = view->viewport()->mapToGlobal(QPoint((s.left() + s.right()) / 2, (s.top() + s.bottom()) / 2));
    // The centre decides the screen, because the bottom edge of a selection may lie on the border
    // to another screen or past the last one.
    QScreen* screen = QGuiApplication::screenAt(centre);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return geom;
    // A 1920 by 1040 area starting at 0, 0 becomes x 8 to 1911 and y 8 to 1031.
    geom.availableArea = screen->availableGeometry().adjusted(kScreenInset, kScreenInset, -kScreenInset, -kScreenInset);
    geom.selectionBottomY = bottomCentre.y();
    // Set last, so each early return above leaves the result marked as unusable.
    geom.valid = true;
    return geom;
}

// Qt shows tips only in active windows unless this attribute is set, and the tool bar is shown
// without being activated. Call it after the children exist, as it reaches only those present at
// the time.
void enableNativeToolTips(QWidget* root)
{
    if (!root) {
        qWarning() << "[Screenshot] enableNativeToolTips aborted: root is null";
        return;
    }
    root->setAttribute(Qt::WA_AlwaysShowToolTips);
    for (QWidget* child : root->findChildren<QWidget*>())
        child->setAttribute(Qt::WA_AlwaysShowToolTips);
}

QPushButton* makeToolButton(QWidget* parent, const char* objectName, const QIcon& icon, const char* tipKey)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(objectName));
    button->setText(QString());
    button->setIcon(icon);
    button->setIconSize(QSize(16, 16));
    button->setFixedSize(24, 24);
    // A click must not pull the keyboard focus away from the overlay.
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolTip(ScreenshotLanguage::trSettings(tipKey));
    return button;
}

// Turns a parentless widget into a frameless window on top of the others. With
// transparentForInput, clicks and wheel turns pass through to what lies beneath, as the preview
// and the end tip need; the tool bar has to receive its clicks. No parent deletes these windows,
// so destroyLongUiWidgets does.
QWidget* makeFloatingWindow(QWidget* widget, const char* objectName, bool transparentForInput)
{
    Qt::WindowFlags flags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
    if (transparentForInput)
        flags |= Qt::WindowTransparentForInput;
    widget->setWindowFlags(flags);
    widget->setObjectName(QString::fromLatin1(objectName));
    // The window manager shows this name; tests find the window by it.
    widget->setWindowTitle(widget->objectName());
    widget->setAttribute(Qt::WA_ShowWithoutActivating);
    applyTranslucentBackgroundIfAvailable(widget);
    widget->setAttribute(Qt::WA_StyledBackground);
    return widget;
}

// A window manager stacks a window that does not take the focus below the focused one, which is
// the overlay; as a transient of the overlay the window stays above it, however often it is
// hidden for a grab and shown again.
void keepAboveOverlay(QWidget* widget, const QGraphicsItem* item)
{
    QGraphicsView* view = firstView(item);
    // A view embedded in another widget is not a top-level overlay, so no transient link is made
    // for it.
    if (!widget || !view || view->parentWidget())
        return;
    // Forces the native window into being; before that windowHandle() returns null and there would
    // be nothing to link.
    widget->winId();
    if (QWindow* window = widget->windowHandle())
        window->setTransientParent(view->window()->windowHandle());
}

} // namespace

void LongScreenshotSessionController::ensureLongScreenshotToolBar()
{
    SelectAreaRectItem* item = m_owner;
    // The bar is built once per session; destroyLongUiWidgets clears this pointer, which lets the
    // next call build a new one.
    if (item->longScreenshotToolBar)
        return;
    auto* bar = new LongScreenshotToolBarWidget(nullptr);
    makeFloatingWindow(bar, "longScreenshotToolBar", false);
    bar->setFixedHeight(32);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(kToolBarMargins);
    layout->setSpacing(4);

    // On is the checked state of the button and Active the hovered one, so the running picture
    // stays while the mouse is over a checked button.
    QIcon autoIcon;
    autoIcon.addFile(QStringLiteral(":/resource/icons/toolbar/tool-autoscroll.png"), QSize(), QIcon::Normal, QIcon::Off);
    autoIcon.addFile(QStringLiteral(":/resource/icons/toolbar/tool-autoscroll-checked.png"), QSize(), QIcon::Normal, QIcon::On);
    autoIcon.addFile(QStringLiteral(":/resource/icons/toolbar/tool-autoscroll.png"), QSize(), QIcon::Active, QIcon::Off);
    autoIcon.addFile(QStringLiteral(":/resource/icons/toolbar/tool-autoscroll-checked.png"), QSize(), QIcon::Active, QIcon::On);
    QPushButton* autoButton = makeToolButton(bar, "longAutoScrollButton", autoIcon, "ui.autoScrollDown");
    autoButton->setCheckable(true);
    QPushButton* copyButton = makeToolButton(bar, "pushButton_19", QIcon(QStringLiteral(":/resource/icons/toolbar/tool-copy.png")),
                                             "tableOcr.copy");
    QPushButton* saveButton = makeToolButton(
        bar, "pushButton_21", QIcon(QStringLiteral(":/resource/icons/toolbar/tool-download.png")), "tableOcr.save");
    QPushButton* closeButton = makeToolButton(
        bar, "pushButton_20", QIcon(QStringLiteral(":/resource/icons/toolbar/tool-close.png")), "window.close");
    for (QPushButton* button : {autoButton, copyButton, saveButton, closeButton})
        layout->addWidget(button);

    // A child of the bar, so it goes when the bar is deleted. Being single-shot, each start gives
    // one runLongAutoScrollStep, and scrolling goes on only if the timer is started again.
    auto* timer = new QTimer(bar);
    timer->setSingleShot(true);
    // The lambdas hold raw pointers to the item or to this controller. Once the item's token has
    // expired they do nothing instead of touching a deleted object.
    const QWeakPointer<int> alive = item->layoutAliveToken();
    // The buttons act from the event loop: an action may end the session, which deletes this bar.
    QObject::connect(autoButton, &QPushButton::toggled, bar, [this, alive](bool checked) {
        if (!alive.isNull())
            setLongAutoScrollActive(checked);
    });
    QObject::connect(copyButton, &QPushButton::clicked, bar, [item, alive] {
        if (!alive.isNull())
            item->handleMainToolBarCopy();
    });
    QObject::connect(saveButton, &QPushButton::clicked, bar, [item, alive] {
        if (!alive.isNull())
            item->handleMainToolBarSave();
    });
    QObject::connect(closeButton, &QPushButton::clicked, bar, [item, alive] {
        if (!alive.isNull())
            item->handleMainToolBarClose();
    });
    QObject::connect(timer, &QTimer::timeout, bar, [this, alive] {
        if (!alive.isNull())
            runLongAutoScrollStep();
    });
    enableNativeToolTips(bar);
    applyCaptureStyleSheet(bar);
    keepAboveOverlay(bar, item);
    bar->hide();
    // Stored only after the bar is complete. The button and the timer belong to the bar, so these
    // three pointers are set together and must be cleared together.
    item->longScreenshotToolBar = bar;
    item->longAutoScrollButton = autoButton;
    item->longAutoScrollTimer = timer;
}

void LongScreenshotSessionController::ensureLongPreviewWidget()
{
    SelectAreaRectItem* item = m_owner;
    if (item->m_longPreviewPanel)
        return;
    // Takes no input, so the wheel still reaches the window beneath when the panel covers part of
    // the selection.
    auto* panel = makeFloatingWindow(new QWidget(nullptr), "longScreenshotPreviewPanel", true);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Pushes the badge to the right edge when the panel is wider than it.
    row->addStretch();
    auto* badge = new LongScreenshotSizeBadgeWidget(panel);
    badge->setObjectName(QStringLiteral("longScreenshotSizeBadgeHost"));
    badge->setAttribute(Qt::WA_TranslucentBackground);
    badge->setAttribute(Qt::WA_NoSystemBackground);
    badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    badge->setAutoFillBackground(false);
    // This height and the spacing of 4 make up the 36 pixels above the preview label.
    // updateLongPreview's height limit and the fallback height of 296 in updateLongPreviewPosition
    // (32 + 4 + 260) rely on them, so change them together.
    badge->setFixedHeight(32);
    auto* badgeLayout = new QHBoxLayout(badge);
    badgeLayout->setContentsMargins(6, 2, 6, 2);
    badgeLayout->setSpacing(0);
    auto* badgeLabel = new QLabel(badge);
    badgeLabel->setObjectName(QStringLiteral("longScreenshotSizeBadge"));
    badgeLabel->setAutoFillBackground(false);
    badgeLabel->setAttribute(Qt::WA_TranslucentBackground);
    badgeLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    badgeLabel->setFixedHeight(24);
    badgeLabel->setAlignment(Qt::AlignCenter);
    badgeLabel->setText(QStringLiteral("0*0"));
    ScreenshotLanguage::bindWidgetText(badgeLabel, "ui.thumbnailZero");
    badgeLayout->addWidget(badgeLabel);
    row->addWidget(badge, 0, Qt::AlignRight | Qt::AlignVCenter);
    layout->addLayout(row);

    auto* label = new QLabel(panel);
    label->setObjectName(QStringLiteral("longScreenshotPreviewLabel"));
    label->setAlignment(Qt::AlignCenter);
    label->setFixedSize(kPreviewWidth, kPreviewHeight);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The scroll hint has to wrap, as the label may be as narrow as the selection.
    label->setWordWrap(true);
    layout->addWidget(label, 0, Qt::AlignLeft);
    ScreenshotLanguage::bindWidgetTip(panel, "ui.thumbnail");
    // One binding per widget: the label's text is bound, so its tip is set once.
    label->setToolTip(ScreenshotLanguage::trSettings("ui.thumbnail"));
    // Applied once the children exist and before anything is measured, so the first size
    // calculation already sees the styled fonts.
    applyCaptureStyleSheet(panel);
    keepAboveOverlay(panel, item);
    panel->hide();
    // The panel owns the label, the badge and the badge's text, so the four pointers live and end
    // together; the first is the one that guards against building twice.
    item->m_longPreviewPanel = panel;
    item->longPreviewLabel = label;
    item->longSizeBadgeHost = badge;
    item->longSizeBadgeLabel = badgeLabel;
}

void LongScreenshotSessionController::ensureLongEndTip()
{
    SelectAreaRectItem* item = m_owner;
    if (item->longEndTip)
        return;
    auto* tip = makeFloatingWindow(new QWidget(nullptr), "longScreenshotEndTip", true);
    auto* layout = new QHBoxLayout(tip);
    layout->setContentsMargins(10, 6, 10, 6);
    layout->setSpacing(0);
    auto* label = new QLabel(tip);
    label->setObjectName(QStringLiteral("longScreenshotEndTipLabel"));
    label->setAlignment(Qt::AlignCenter);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(label);
    applyCaptureStyleSheet(tip);
    keepAboveOverlay(tip, item);
    tip->hide();
    item->longEndTip = tip;
    item->longEndTipLabel = label;
}

void LongScreenshotSessionController::updateLongScreenshotToolBarPosition()
{
    SelectAreaRectItem* item = m_owner;
    QWidget* bar = item->longScreenshotToolBar;
    if (item->toolBarsDestroyed() || !item->longScreenshotActive || !bar || !item->scene())
        return;
    QGraphicsView* view = firstView(item);
    if (!view) {
        qWarning() << "[Screenshot] updateLongScreenshotToolBarPosition aborted: view is null";
        return;
    }
    // The position is counted back from the bar's width, so the size must be settled first.
    bar->adjustSize();
    const QRectF r = item->rect().normalized();
    const QPointF corner = item->mapToScene(r.topLeft() + QPointF(r.width(), r.height()));
    const QPoint p = view->viewport()->mapToGlobal(view->mapFromScene(corner));
    // Right edges line up: with the selection's corner at x 1000 and a bar 120 wide, the bar
    // starts at 880, below the selection by the gap.
    QPoint pos(p.x() - bar->width(), p.y() + item->toolBarGap);
    // Below a selection that reaches the bottom of its screen the position lies on no screen;
    // the bar is then kept on the selection's screen rather than lost off it.
    QScreen* screen = QGuiApplication::screenAt(pos);
    if (!screen)
        screen = QGuiApplication::screenAt(p - QPoint(1, 1));
    // The upper limits come first and the lower ones last, so a bar larger than the screen keeps
    // its left and top edges visible. On a screen from 0 to 1919, a bar 120 wide starts at 1799 at
    // most.
    if (screen) {
        const QRect a = screen->availableGeometry();
        pos.setX(std::min(pos.x(), a.right() - bar->width()));
        pos.setY(std::min(pos.y(), a.bottom() - bar->height()));
        pos.setX(std::max(pos.x(), a.left()));
        pos.setY(std::max(pos.y(), a.top()));
    }
    bar->move(pos);
}

void LongScreenshotSessionController::updateLongPreview()
{
    SelectAreaRectItem* item = m_owner;
    QLabel* label = item->longPreviewLabel;
    if (!label) {
        qWarning() << "[Screenshot] updateLongPreview aborted: longPreviewLabel is null";
        return;
    }
    int preferredWidth = kPreviewWidth;
    int maxHeight = kPreviewHeight;
    const LongPreviewScreenGeom geom = resolveLongPreviewScreenGeom(item);
    if (geom.valid) {
        const int room = geom.selectionBottomY - geom.availableArea.top();
        // Leaves space for the badge row so that the panel fits above the selection's bottom edge.
        // With the bottom at 800 and the area's top at 8, room is 792 and the label may be 757
        // high; the panel is then 32 + 4 + 757 = 793 high and starts at 800 - 793 + 1 = 8. The
        // lower bound of 1 keeps the label from getting a zero or negative height.
        maxHeight = room < 37 ? 1 : room - 35;
        const int w = geom.selectionInView.width();
        // A selection 200 wide gives a preview 200 wide; one of 800, or an empty one, gives the
        // full 390.
        preferredWidth = w >= 1 && w <= kPreviewWidth - 1 ? w : kPreviewWidth;
    }
    const QImage& stitched = item->stitchService.stitchedImage;
    if (stitched.isNull()) {
        label->setFixedSize(preferredWidth, std::min(maxHeight, kPreviewHeight));
        label->setPixmap(QPixmap());
        ScreenshotLanguage::bindWidgetText(label, "ui.scrollToStitch");
    } else {
        // Unbound first, so a language change does not put the hint back over the image.
        label->setProperty("uiKey", QByteArray());
        label->setText(QString());
        const QSize viewport =
            SelectAreaLongStitchConfig::computeLongPreviewViewportSize(stitched.size(), preferredWidth, maxHeight);
        const QPixmap scaled = QPixmap::fromImage(stitched).scaled(viewport, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        // As large as the picture, not the viewport: a narrow picture in a wider label leaves
        // side columns that show black without a compositor.
        label->setFixedSize(scaled.size());
        label->setPixmap(scaled);
        if (viewport.width() < preferredWidth)
            qDebug() << "[Screenshot][LongPreview] shrink width for top space" << "viewport=" << viewport
                     << "preferredW=" << preferredWidth << "maxH=" << maxHeight << "stitch=" << stitched.size();
    }
    // Comes after the label has its final size, because the panel's width is taken from it. The
    // badge is refreshed separately since the positioning can return early, for example with the
    // panel hidden.
    updateLongPreviewPosition();
    updateLongSizeBadge();
}

void LongScreenshotSessionController::updateLongPreviewPosition()
{
    SelectAreaRectItem* item = m_owner;
    if (item->toolBarsDestroyed())
        return;
    QWidget* panel = item->m_longPreviewPanel;
    if (!panel) {
        qWarning() << "[Screenshot] long preview panel update skipped: m_owner->m_longPreviewPanel is null";
        return;
    }
    // Outside the mode, or once the item has left its scene, the panel is hidden rather than left
    // at its last place.
    if (!item->longScreenshotActive || !item->scene()) {
        panel->hide();
        return;
    }
    const LongPreviewScreenGeom geom = resolveLongPreviewScreenGeom(item);
    if (!geom.valid || !geom.view->viewport()) {
        qWarning() << "[Screenshot] updateLongPreviewPosition aborted: view viewport is null";
        panel->hide();
        return;
    }
    int w = item->longPreviewLabel ? item->longPreviewLabel->width() : 0;
    if (w <= 0) {
        w = std::min(geom.selectionInView.width(), kPreviewWidth);
        if (w <= 0)
            w = kPreviewWidth;
    }
    // A tall, narrow preview still leaves room for the badge's numbers.
    if (item->longSizeBadgeLabel && item->longSizeBadgeHost)
        w = std::max(w, std::min(kPreviewWidth, showLongBadgeSize(item, "ui.thumbnailSizeShort")));
    if (panel->minimumWidth() != w || panel->maximumWidth() != w)
        panel->setFixedWidth(w);
    // updateLongSizeBadge compares the long wording with this maximum, so it must be set before
    // that call.
    if (item->longSizeBadgeHost)
        item->longSizeBadgeHost->setMaximumWidth(w);
    panel->adjustSize();

    const QRect& s = geom.selectionInView;
    const QRect a = geom.availableArea;
    const int height = panel->geometry().isValid() ? panel->height() : 296;
    // Lines up the bottom edges: with the selection's bottom at 800 and a height of 296 the panel
    // covers y 505 to 800. A panel too tall for that starts at the top of the area instead.
    int y = geom.selectionBottomY - height + 1;
    y = std::max(y, a.top());
    QWidget* viewport = geom.view->viewport();
    const int xr = viewport->mapToGlobal(QPoint(s.right() + kPreviewGap, s.top())).x();
    const int xl = viewport->mapToGlobal(QPoint(s.left() - kPreviewGap, s.top())).x() - w;
    const int L = a.left(), R = a.right();
    int x = xr;
    // Right of the selection is preferred, then left. In an area from 8 to 1911 with w 200, a
    // selection from 900 to 1800 leaves no room on the right (1812 + 200 > 1912), so x is 900 - 12
    // - 200 = 688.
    if (xr >= L && xr + w <= R + 1)
        x = xr;
    else if (xl >= L && xl + w <= R + 1)
        x = xl;
    // When neither side fits, as with a selection across the whole screen, xr is pulled back into
    // the area (1712 in the same example) and the panel covers part of the selection.
    x = std::max(L, std::min(x, std::max(L, R - w + 1)));
    if (panel->pos() != QPoint(x, y))
        panel->move(x, y);
    if (panel->isHidden()) {
        // While a grab is running a hidden panel stays hidden, or it could end up in the picture.
        // It has already been moved, so its place is right when it is shown later.
        if (item->liveGrabDepth > 0)
            return;
        panel->show();
    }
    panel->raise();
    // Has to follow show(), because the badge is filled only while the panel is visible.
    updateLongSizeBadge();
}

void LongScreenshotSessionController::updateLongSizeBadge()
{
    SelectAreaRectItem* item = m_owner;
    if (!item->longSizeBadgeLabel || !item->longSizeBadgeHost) {
        qWarning() << "[Screenshot] updateLongSizeBadge aborted: badge label/widget is null";
        return;
    }
    if (item->longScreenshotActive && item->m_longPreviewPanel && item->m_longPreviewPanel->isVisible()) {
        // The panel is as wide as the preview: where the words do not fit, the numbers alone.
        if (showLongBadgeSize(item, "ui.thumbnailSize") > item->longSizeBadgeHost->maximumWidth())
            showLongBadgeSize(item, "ui.thumbnailSizeShort");
        item->longSizeBadgeHost->adjustSize();
        if (item->longSizeBadgeHost->isHidden())
            item->longSizeBadgeHost->show();
        // Done last, as the mask is cut from the badge's final size and visibility.
        cutPreviewPanelToItsParts(item);
        return;
    }
    item->longSizeBadgeHost->hide();
}

void LongScreenshotSessionController::showLongEndTip(const QString& text)
{
    SelectAreaRectItem* item = m_owner;
    // The tip belongs to the mode; outside it, or without text, not even the window is created.
    if (!item->longScreenshotActive || text.isEmpty())
        return;
    ensureLongEndTip();
    if (!item->longEndTip || !item->longEndTipLabel || !item->scene()) {
        qWarning() << "[Screenshot] showLongEndTip aborted: tip widget/label/scene is null";
        return;
    }
    // The text goes in first and the sizes follow from the inside out, because the placement below
    // uses the tip's width and height.
    item->longEndTipLabel->setText(text);
    item->longEndTipLabel->adjustSize();
    item->longEndTip->adjustSize();
    QGraphicsView* view = firstView(item);
    if (!view || !view->viewport()) {
        qWarning() << "[Screenshot] showLongEndTip aborted: view or viewport is null";
        return;
    }
    const QRectF scene = item->mapRectToScene(item->rect().normalized());
    const QRect s = QRect(view->mapFromScene(scene.topLeft()), view->mapFromScene(scene.bottomRight())).normalized();
    QWidget* tip = item->longEndTip;
    // Centred inside the selection, just above its lower edge: with the bottom at 800 and a tip 40
    // high, the tip starts at 800 - 40 - 12 = 748.
    QPoint pos = view->viewport()->mapToGlobal(
        QPoint((s.left() + s.right()) / 2 - tip->width() / 2, s.bottom() - tip->height() - kPreviewGap));
    QScreen* screen = QGuiApplication::screenAt(view->viewport()->mapToGlobal(s.center()));
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect a = screen->availableGeometry();
        // Keeps 4 pixels to the screen edges. The lower limit is applied last, so a tip too wide
        // for the screen still shows its beginning.
        pos.setX(std::max(a.left() + 4, std::min(pos.x(), a.right() - tip->width() - 4)));
        pos.setY(std::max(a.top() + 4, std::min(pos.y(), a.bottom() - tip->height() - 4)));
    }
    tip->move(pos);
    // During a grab the tip is filled and placed but not shown, for the same reason as the preview
    // panel.
    if (item->liveGrabDepth <= 0) {
        tip->show();
        tip->raise();
    }
}

// Deletes the three windows at once, not through the event loop, and clears each pointer into
// them. The ensure methods test these pointers, so a later session builds new windows. Calling it
// again, or with some windows never built, does nothing for those that are null.
void LongScreenshotSessionController::destroyLongUiWidgets()
{
    SelectAreaRectItem* item = m_owner;
    if (QWidget* panel = item->m_longPreviewPanel) {
        panel->hide();
        panel->disconnect();
        delete panel;
    }
    // The label and the badge were deleted with the panel as its children; left set, these
    // pointers would dangle and pass the null checks in the update methods.
    item->m_longPreviewPanel = nullptr;
    item->longPreviewLabel = nullptr;
    item->longSizeBadgeHost = nullptr;
    item->longSizeBadgeLabel = nullptr;
    if (QWidget* tip = item->longEndTip) {
        tip->hide();
        delete tip;
    }
    item->longEndTip = nullptr;
    item->longEndTipLabel = nullptr;
    if (QWidget* bar = item->longScreenshotToolBar) {
        bar->hide();
        bar->disconnect();
        delete bar;
    }
    item->longScreenshotToolBar = nullptr;
    item->longAutoScrollButton = nullptr;
    // The timer was a child of the bar, so a scroll step still waiting in it is dropped as well.
    item->longAutoScrollTimer = nullptr;
}
