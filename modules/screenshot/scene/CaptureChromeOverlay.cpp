/*
 * Creates the widgets that float over the capture as proxies in the scene, and works out where
 * each may stand. ensureCaptureChromeWidgets() has to run first, because the update and show
 * methods give up when their proxy is not in the scene. A changed selection goes through
 * updateSelectionSizeBadge(), which writes the text, looks for a free spot and then has the preset
 * bar placed against the badge. The state they share sits in the scene: aspectRatioToolBarOpen
 * tells whether the bar is wanted, currentAspectPreset which preset is shown.
 */
#include "CaptureChromeOverlay.h"

#include "CursorWidget.h"
#include "GraphicsScene.h"
#include "ScreenshotLanguage.h"
#include "SelectAreaAspectRatioToolBar.h"
#include "SelectAreaRectItem.h"

#include <ScreenshotStyle.h>
#include <velkit/VelkitSizeBadge.h>

#include <QCursor>
#include <QGraphicsPixmapItem>
#include <QGraphicsProxyWidget>
#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// The magnifier follows the cursor over everything on the scene; the aspect-ratio bar is 101.
constexpr qreal kMagnifierZ = 102;

// The index is the preset number. The 0 at the front stands for the free ratio; it is never turned
// into text or compared, since the lookups start at 1.
constexpr double kPresetRatios[] = {0, 16.0 / 9.0, 4.0 / 3.0, 1.0};

// A ratio as the simplest a:b of small terms (as 16:9 or 21:9, within half a percent), else as x:1.
QString ratioText(double ratio)
{
    // The smallest b that fits wins, which keeps the terms small. For 16/9, b = 1 rounds to 2:1
    // and b = 4 to 7:4, both off by more than half a percent, and so on until b = 9 gives 16:9.
    for (int b = 1; b <= 16; ++b) {
        const int a = qRound(ratio * b);
        if (a >= 1 && a <= 32 && std::abs(double(a) / b - ratio) <= ratio * 0.005)
            return QStringLiteral("%1:%2").arg(a).arg(b);
    }
    // Reached by ratios too extreme or too odd for small terms: 40 becomes 40.00:1 and 0.02
    // becomes 1:50.00, so the larger side is always the one with decimals.
    return ratio >= 1 ? QStringLiteral("%1:1").arg(ratio, 0, 'f', 2) : QStringLiteral("1:%1").arg(1 / ratio, 0, 'f', 2);
}

QString presetLabel(int preset, double ownRatio = 1.0)
{
    switch (preset) {
    case 1:
    case 2:
    case 3:
        return ratioText(kPresetRatios[preset]);
    case CaptureChromeOverlay::kOwnRatioPreset:
        return ratioText(ownRatio);
    default:
        return ScreenshotLanguage::trSettings("toolbar.aspectFree");
    }
}

// The badge's button is as wide as its widest name; the last two stand for the widest ratios a
// custom region can bring.
QStringList presetLabels()
{
    QStringList labels;
    for (int preset = 0; preset < 4; ++preset)
        labels << presetLabel(preset);
    labels << QStringLiteral("88:88") << QStringLiteral("8.88:1");
    return labels;
}

// The badge's "ratio" button: white text, and keyboard focus lights it like the mouse.
VelkitPillButton::Look ratioTriggerLook()
{
    VelkitPillButton::Look look;
    look.text = Qt::white;
    look.textInset = 8;
    look.focusShowsHover = true;
    return look;
}

// Adds a ratio button to the size badge. Clicks leave through a std::function because the class
// has no Q_OBJECT and so cannot declare a signal of its own.
class SelectAreaSizeBadgeWidget : public VelkitSizeBadge
{
public:
    explicit SelectAreaSizeBadgeWidget(QWidget* parent = nullptr)
        : VelkitSizeBadge(presetLabels(), 24, ratioTriggerLook(), parent)
        , ratioButton(presetButton())
    {
        setObjectName(QStringLiteral("SelectAreaSizeBadge"));
        sizeLabel()->setObjectName(QStringLiteral("SelectAreaSizeBadgeLabel"));
        ratioButton->setObjectName(QStringLiteral("SelectAreaAspectRatioButton"));
        ratioButton->setToolTip(ScreenshotLanguage::trSettings("toolbar.aspectRatio"));
        // The callback is looked up at the moment of the click, so it may be set after
        // construction. With the button as context, the connection ends together with the button.
        QObject::connect(ratioButton, &QPushButton::clicked, ratioButton, [this] {
            if (onRatioButtonClicked)
                onRatioButtonClicked(ratioButton->isChecked());
        });
    }

    void setRatioButtonVisible(bool visible)
    {
        if (!ratioButton) {
            qWarning() << "[Screenshot] setRatioButtonVisible aborted: ratio button is null";
            return;
        }
        ratioButton->setVisible(visible);
        // A hidden button is also unchecked, so it does not come back looking pressed with the bar
        // closed. setChecked() does not emit clicked, so the callback is not run.
        if (!visible)
            ratioButton->setChecked(false);
    }

    // ownRatio matters for kOwnRatioPreset alone; the other presets bring their own text.
    void setRatioPreset(int preset, double ownRatio)
    {
        presetId = preset;
        if (ratioButton) {
            ratioButton->setText(presetLabel(preset, ownRatio));
            ratioButton->update();
        }
    }

    QPushButton* ratioButton = nullptr;
    std::function<void(bool)> onRatioButtonClicked;
    int presetId = 0;
};

SelectAreaSizeBadgeWidget* badgeOf(const GraphicsScene* s)
{
    // Gives null both when there is no badge yet and when the widget is of another type, so
    // callers have one case to test.
    return dynamic_cast<SelectAreaSizeBadgeWidget*>(s->selectionSizeBadgeWidget);
}

// The badge and the preset bar are clicked, never typed into: a press on them leaves the
// keyboard focus where it was. Had one of them the focus, hiding the bar would pass it on to the
// next widget of the scene, the main tool bar's rectangle button, whose focus look is the look
// of the chosen tool.
void keepFocusAway(QGraphicsProxyWidget* proxy)
{
    proxy->setFocusPolicy(Qt::NoFocus);
}

bool inScene(const GraphicsScene* s, const QGraphicsItem* item)
{
    return item && item->scene() == s;
}

QRectF desktopArea(const GraphicsScene* s)
{
    // Until a desktop rectangle is set, the whole scene serves as the area to stay within.
    return s->desktopRect.isValid() ? QRectF(s->desktopRect) : s->sceneRect();
}

} // namespace

CaptureChromeOverlay::CaptureChromeOverlay(GraphicsScene* scene)
    : scene(scene)
{
}

void CaptureChromeOverlay::ensureCaptureChromeWidgets()
{
    GraphicsScene* s = scene;
    const QList<QGraphicsItem*> items = s->items();
    // The proxy is searched for among the items of the scene, which compares the pointer without
    // following it.
    if (!s->cursorProxyWidget || !items.contains(s->cursorProxyWidget)) {
        s->cursorProxyWidget = nullptr;
        if (!s->cursorWidget)
            s->cursorWidget = new CursorWidget(nullptr);
        s->cursorProxyWidget = s->addWidget(s->cursorWidget);
        s->cursorProxyWidget->setZValue(kMagnifierZ);
        // With the cached picture, moving the magnifier does not repaint its widget each time.
        s->cursorProxyWidget->setCacheMode(QGraphicsItem::DeviceCoordinateCache);
        // The magnifier sits close to the cursor; without buttons of its own, presses go through
        // to what lies below.
        s->cursorProxyWidget->setAcceptedMouseButtons(Qt::NoButton);
        s->cursorProxyWidget->hide();
    }
    if (!s->selectionSizeBadgeProxy || !items.contains(s->selectionSizeBadgeProxy)) {
        s->selectionSizeBadgeProxy = nullptr;
        if (!s->selectionSizeBadgeWidget) {
            auto* badge = new SelectAreaSizeBadgeWidget(nullptr);
            s->selectionSizeBadgeWidget = badge;
            s->selectionSizeBadgeLabel = badge->sizeLabel();
            // The check state of the button becomes the open flag, and the bar then follows the
            // flag. The lambda keeps this, so the overlay has to exist for as long as the badge
            // can be clicked.
            badge->onRatioButtonClicked = [this](bool open) {
                scene->aspectRatioToolBarOpen = open;
                updateSelectionAspectRatioToolBar();
            };
            applyCaptureStyleSheet(badge);
        }
        s->selectionSizeBadgeProxy = s->addWidget(s->selectionSizeBadgeWidget);
        keepFocusAway(s->selectionSizeBadgeProxy);
        s->selectionSizeBadgeProxy->setZValue(100);
        // The badge keeps its size on screen when the view is scaled; the bar gets the same flag.
        s->selectionSizeBadgeProxy->setFlag(QGraphicsItem::ItemIgnoresTransformations);
        s->selectionSizeBadgeProxy->setCacheMode(QGraphicsItem::NoCache);
        s->selectionSizeBadgeProxy->hide();
    }
    // The bar comes last because of this early return: a step added below it is skipped whenever
    // the bar is already in the scene.
    if (inScene(s, s->aspectRatioToolBarProxy))
        return;
    s->aspectRatioToolBarProxy = nullptr;
    if (!s->aspectRatioToolBar) {
        s->aspectRatioToolBar = new SelectAreaAspectRatioToolBar(nullptr);
        applyCaptureStyleSheet(s->aspectRatioToolBar);
        // Applying the preset refreshes the badge, and that places the bar again while the flag is
        // still set. So the flag is cleared afterwards, and the last call is the one that hides
        // the bar.
        QObject::connect(s->aspectRatioToolBar, &SelectAreaAspectRatioToolBar::presetSelected, s, [this](int preset) {
            applySelectionAspectPreset(preset);
            scene->aspectRatioToolBarOpen = false;
            uncheckRatioTrigger();
            updateSelectionAspectRatioToolBar();
        });
    }
    s->aspectRatioToolBarProxy = s->addWidget(s->aspectRatioToolBar);
    keepFocusAway(s->aspectRatioToolBarProxy);
    s->aspectRatioToolBarProxy->setZValue(101);
    s->aspectRatioToolBarProxy->setFlag(QGraphicsItem::ItemIgnoresTransformations);
    s->aspectRatioToolBarProxy->setCacheMode(QGraphicsItem::NoCache);
    s->aspectRatioToolBarProxy->hide();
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
    // right() and bottom() of a QRect are the last pixels inside it: a desktop 1920 wide from 0
    // gives R = 1919.
    const int L = d.left(), T = d.top(), R = d.right(), B = d.bottom();
    const int o = s->cursorProxyOffset;
    const int px = globalPos.x(), py = globalPos.y();
    int x = px + o, y = py + o;
    // The place below and right of the cursor is preferred; if it crosses an edge, the opposite
    // side is tried. With R = 1919, B = 1079, offset 20 and a size of 200 by 150, a cursor at
    // 1900,1000 would reach 2120, so the magnifier goes to 1680,830.
    if (px + o + w > R || py + o + h > B) {
        const int ax = px - o - w, ay = py - o - h;
        if (ax >= L && ay >= T) {
            x = ax;
            y = ay;
        } else if (ax >= L) {
            // There is room on the left but not above. If below does not fit either, the magnifier
            // goes to the top left corner of the desktop, else to the left and below.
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
            // There is no room on the left, but the right side fits and so does the space above.
            x = px + o;
            y = ay;
        }
    }
    // The nudge comes after the choice of side and before the clamp, so it cannot push the
    // magnifier off the desktop.
    x += s->cursorNudgeX;
    y += s->cursorNudgeY;
    // std::clamp is undefined when its upper bound is below the lower one, which happens with a
    // magnifier wider than the desktop; it is then pinned to the left edge. The next line does the
    // same for the height.
    x = R - w < L ? L : std::clamp(x, L, R - w);
    y = B - h < T ? T : std::clamp(y, T, B - h);
    // The global position is used as a scene position unchanged, so the scene has to share the
    // coordinates of the desktop.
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
    if (!inScene(s, proxy) || !s->selectionSizeBadgeWidget || !s->selectionSizeBadgeLabel) {
        qWarning() << "[Screenshot] updateSelectionSizeBadge aborted: selectionSizeBadge proxy/widget/label is null";
        return;
    }
    // Clears the flag as well as hiding the bar; otherwise the next update would bring it back.
    const auto hideBar = [s] {
        s->aspectRatioToolBarOpen = false;
        if (s->aspectRatioToolBarProxy)
            s->aspectRatioToolBarProxy->hide();
    };
    SelectAreaRectItem* selection = s->selectAreaRectItem;
    // A default QRect ends one pixel before it starts, so the left and right test below catches it
    // like any other empty rectangle.
    const QRect global = selection ? selection->selectedGlobalRect() : QRect();
    // The image-editing canvas shows the picture alone.
    if (!selection || !selection->hasSelection() || global.left() > global.right() || global.top() > global.bottom()
        || s->imageEditPresentationActive) {
        proxy->hide();
        hideBar();
        return;
    }
    const bool longShot = s->longScreenshotActive;
    if (longShot)
        hideBar();
    // A selection at 100,50 of 800 by 600 reads "100,50  800*600".
    s->selectionSizeBadgeLabel->setText(
        QStringLiteral("%1,%2  %3*%4").arg(global.left()).arg(global.top()).arg(global.width()).arg(global.height()));
    s->selectionSizeBadgeLabel->adjustSize();
    if (SelectAreaSizeBadgeWidget* badge = badgeOf(s)) {
        // The ratio cannot be changed during a long screenshot, and applySelectionAspectPreset()
        // refuses it too, so the button goes away.
        badge->setRatioButtonVisible(!longShot);
        if (!longShot)
            badge->setRatioPreset(s->currentAspectPreset, selection->aspectRatio());
    }
    // The text and the button change the width, so the badge is resized before its size is read
    // for the placement.
    s->selectionSizeBadgeWidget->adjustSize();
    s->selectionSizeBadgeWidget->update();

    const QRectF sel = selection->sceneSelectionRect();
    const QRectF d = desktopArea(s);
    const qreal w = s->selectionSizeBadgeWidget->width();
    const qreal h = s->selectionSizeBadgeWidget->height();
    const QList<QRectF> chrome = selection->annotationChromeSceneRects();
    QRectF u;
    // A union without area is replaced instead of extended, so empty rectangles at the start of
    // the list do not stretch it.
    for (const QRectF& r : chrome)
        u = u.width() > 0 && u.height() > 0 ? (u | r) : r;
    const bool hasChrome = u.width() > 0 && u.height() > 0;

    // The order is the preference: above the selection, then above, left and right of the
    // annotation chrome, then inside the top left corner, below the selection, and inside the
    // bottom left corner. For a selection starting at y = 50 and a badge 24 high, the first try is
    // y = 22.
    QList<QPointF> candidates{{sel.x(), sel.y() - h - 4}};
    if (hasChrome)
        candidates += {{sel.x(), u.top() - h - 6}, {u.left() - w - 6, u.top()}, {u.left() + u.width() + 6, u.top()}};
    candidates += {{sel.x() + 4, sel.y() + 4}, {sel.x(), sel.y() + sel.height() + 4}, {sel.x() + 4, sel.y() + sel.height() - h - 4}};

    const QRectF inner = d.adjusted(8, 8, -8, -8);
    const auto clashes = [&chrome](const QRectF& badge) {
        // Growing the badge by 6 keeps that much space between it and the chrome.
        const QRectF grown = badge.adjusted(-6, -6, 6, 6);
        return std::any_of(chrome.cbegin(), chrome.cend(), [&grown](const QRectF& r) { return grown.intersects(r); });
    };
    QPointF chosen;
    bool found = false;
    for (QPointF c : std::as_const(candidates)) {
        // A candidate is pulled within the 8 pixel margin before it is tested. Above a selection
        // at the very top, y = -28 turns into 8, so the badge lies over the selection instead of
        // the candidate being dropped.
        c.setX(std::max(d.x() + 8, std::min(d.x() + d.width() - w - 8, c.x())));
        c.setY(std::max(d.y() + 8, std::min(d.y() + d.height() - h - 8, c.y())));
        const QRectF badge(c, QSizeF(w, h));
        if (inner.contains(badge) && !clashes(badge)) {
            chosen = c;
            found = true;
            break;
        }
    }
    if (!found) {
        // Reached when no candidate passed. The badge goes back above the selection and, if it
        // would touch the chrome, moves to its right, or to its left where the right has no room.
        // The result is not tested again, so there is a position in every case.
        const qreal y = std::max(d.y() + 8, std::min(d.y() + d.height() - h - 8, sel.y() - h - 4));
        qreal x = sel.x();
        if (hasChrome && QRectF(QPointF(x, y), QSizeF(w, h)).adjusted(-6, -6, 6, 6).intersects(u)) {
            x = u.left() + u.width() + 6;
            if (x + w > d.x() + d.width() - 8)
                x = u.left() - w - 6;
        }
        chosen = QPointF(std::max(d.x() + 8, std::min(d.x() + d.width() - w - 8, x)), y);
    }
    proxy->setPos(chosen);
    if (!proxy->isVisible())
        proxy->show();
    if (longShot) {
        if (s->aspectRatioToolBarProxy)
            s->aspectRatioToolBarProxy->hide();
    } else {
        // The bar hangs on the badge, so it can be placed only after the badge has its final
        // position.
        updateSelectionAspectRatioToolBar();
    }
}

void CaptureChromeOverlay::updateSelectionAspectRatioToolBar()
{
    GraphicsScene* s = scene;
    QGraphicsProxyWidget* proxy = s ? s->aspectRatioToolBarProxy : nullptr;
    if (!s || !inScene(s, proxy) || !s->aspectRatioToolBar || !s->selectionSizeBadgeProxy || !s->selectionSizeBadgeWidget)
        return;
    const SelectAreaRectItem* selection = s->selectAreaRectItem;
    // The open flag alone does not show the bar; it also needs a visible badge and a selection.
    // The flag is left as it is here.
    if (!s->aspectRatioToolBarOpen || !s->selectionSizeBadgeProxy->isVisible() || s->longScreenshotActive || !selection
        || !selection->hasSelection()) {
        proxy->hide();
        return;
    }
    SelectAreaSizeBadgeWidget* badge = badgeOf(s);
    if (!badge) {
        qWarning() << "[Screenshot] updateSelectionAspectRatioToolBar aborted: size badge widget type mismatch";
        proxy->hide();
        return;
    }
    SelectAreaAspectRatioToolBar* bar = s->aspectRatioToolBar;
    bar->setCurrentPreset(s->currentAspectPreset);
    bar->adjustSize();
    const QRectF d = desktopArea(s);
    const QRect trigger = badge->ratioButton ? badge->ratioButton->geometry() : QRect();
    // The middle of the button in scene coordinates, or the top left corner of the badge when
    // there is no button.
    const QPointF anchor = s->selectionSizeBadgeProxy->mapToScene(
        badge->ratioButton ? QPointF(trigger.left() + trigger.width() / 2, trigger.top() + trigger.height() / 2) : QPointF());
    const qreal bw = bar->width();
    const qreal bh = bar->height();
    const QPointF b = s->selectionSizeBadgeProxy->pos();
    const qreal x = std::max(d.x() + 8, std::min(d.x() + d.width() - bw - 8, anchor.x() - bw / 2));
    qreal y;
    SelectAreaAspectRatioToolBar::ArrowPlacement placement;
    // The bar goes above the badge if it fits there with its gap, else below. A bar 40 high needs
    // 42.88: a badge at y = 60 leaves 52 and the bar goes to 17.12, while at y = 40 only 32 are
    // left and it goes below.
    if (b.y() - d.y() - 8 >= bh + 2.88) {
        y = std::max(b.y() - bh - 2.88, d.y() + 8);
        placement = SelectAreaAspectRatioToolBar::ArrowPlacement::ArrowBottom;
    } else {
        y = std::min(d.y() + d.height() - bh - 8, b.y() + badge->height() + 2.88);
        placement = SelectAreaAspectRatioToolBar::ArrowPlacement::ArrowTop;
    }
    bar->setArrowPlacement(placement);
    // The clamp may have moved the bar sideways, so the tip is measured from its final left edge.
    // With the button at 60 and a bar 200 wide, x is 8 instead of -40 and the tip stands at 52.
    bar->setArrowTipX(anchor.x() - x);
    proxy->setPos(x, y);
    if (!proxy->isVisible())
        proxy->show();
}

void CaptureChromeOverlay::applySelectionAspectPreset(int preset)
{
    GraphicsScene* s = scene;
    SelectAreaRectItem* selection = s->selectAreaRectItem;
    if (!selection || !selection->hasSelection() || s->longScreenshotActive)
        return;
    // The ratios repeat those of kPresetRatios, which the labels use; change both together, or the
    // button names another ratio than the one applied. kOwnRatioPreset ends in the default branch,
    // since it has no fixed ratio.
    switch (preset) {
    case 0:
        selection->applySelectionAspectRatio(false, 0);
        break;
    case 1:
        selection->applySelectionAspectRatio(true, 16.0 / 9.0);
        break;
    case 2:
        selection->applySelectionAspectRatio(true, 4.0 / 3.0);
        break;
    case 3:
        selection->applySelectionAspectRatio(true, 1.0);
        break;
    default:
        qWarning() << "[Screenshot] applySelectionAspectPreset ignored: unknown preset" << preset;
        return;
    }
    // Stored before the badge is refreshed, because the refresh reads it for the button text and
    // the bar.
    s->currentAspectPreset = preset;
    if (s->aspectRatioToolBar)
        s->aspectRatioToolBar->setCurrentPreset(preset);
    updateSelectionSizeBadge();
}

int CaptureChromeOverlay::presetForLockedRatio(double ratio)
{
    // The tolerance of half a percent lets sizes in whole pixels match: 1366 by 768 is 1.7786
    // against 1.7778 and counts as preset 1.
    for (int preset = 1; preset < 4; ++preset) {
        if (std::abs(ratio - kPresetRatios[preset]) <= kPresetRatios[preset] * 0.005)
            return preset;
    }
    return kOwnRatioPreset;
}

void CaptureChromeOverlay::dismissAspectRatioToolBar()
{
    // Unchecking the button from code emits no clicked signal, so the flag has to be cleared here
    // by hand.
    scene->aspectRatioToolBarOpen = false;
    uncheckRatioTrigger();
    updateSelectionAspectRatioToolBar();
}

void CaptureChromeOverlay::uncheckRatioTrigger()
{
    SelectAreaSizeBadgeWidget* badge = badgeOf(scene);
    if (badge && badge->ratioButton) {
        badge->ratioButton->setChecked(false);
        badge->ratioButton->update();
    }
}

void CaptureChromeOverlay::toggleCursorColorFormat()
{
    GraphicsScene* s = scene;
    if (!s->cursorWidget) {
        qWarning() << "[Screenshot] toggleCursorColorFormat aborted: cursorWidget is null";
        return;
    }
    s->cursorWidget->toggleColorFormat();
    // Refreshes the magnifier at once, so the new format does not wait for the next mouse move.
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
