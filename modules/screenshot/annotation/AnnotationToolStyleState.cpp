/*
 * Keeps the annotation tools of one selection in step: main tool bar buttons, option bubbles, and
 * the style shared with the annotation items. The state lives in the selection's toolStyle, and
 * this class reads and writes it through m_item. Choosing a tool or picking an item to edit
 * changes that state, then goes through showBubble, which finds the tool's row in a table, updates
 * the button, creates the bubble if needed, shows or hides it and loads the style. Style flows
 * from an item into the state when the item becomes a target, and from the state onto an item
 * through the apply methods.
 */
#include "AnnotationToolStyleState.h"

#include "ArrowItem.h"
#include "EllipseItem.h"
#include "GraphicsScene.h"
#include "MosaicRectItem.h"
#include "PathItem.h"
#include "RectItem.h"
#include "SelectAreaRectItem.h"
#include "SerialNumberItem.h"
#include "TextItem.h"
#include "MainToolBar.h"
#include "MosaicToolBar.h"
#include "RectToolBar.h"
#include "SerialToolBar.h"
#include "TextToolBar.h"

#include <QGraphicsProxyWidget>

// Only the pointer is kept. The methods use m_item without a null check, so the selection must
// exist for as long as this object is used.
AnnotationToolStyleState::AnnotationToolStyleState(SelectAreaRectItem* item)
    : m_item(item)
{
}

bool AnnotationToolStyleState::showRule(bool wanted) const
{
    // A wanted bubble still stays hidden during a long screenshot or in floating tool bar mode.
    // The tool's flag and target are untouched by this, so the bubble can come back once the mode
    // ends.
    return wanted && !m_item->longScreenshotActive && !m_item->floatingToolbarModeActive;
}

namespace {

// What each tool's bubble needs from the selection: its main-tool-bar button, how to create
// it, where it lives and how it shows the current style.
struct ToolBubble
{
    // Member pointers let showBubble run the same steps for all tools; the two plain function
    // pointers cover what differs in bubble type and style fields. load dereferences the bubble,
    // so it may run only after the bubble is known to exist.
    void (MainToolBar::*checkedVisual)(bool);
    void (SelectAreaRectItem::*ensure)();
    QGraphicsProxyWidget* AnnotationToolStyle::*proxy;
    QWidget* (*bubble)(const AnnotationToolStyle&);
    void (*load)(SelectAreaRectItem*);
};

// Looks up a tool's row by using its enumerator as the index, without a range check. The rows must
// therefore stay in the order of the Tool enumerators; adding or moving a tool means changing
// both.
const ToolBubble& toolBubble(AnnotationToolStyleState::Tool tool)
{
    using S = AnnotationToolStyle;
    static const ToolBubble table[] = {
        {&MainToolBar::setRectButtonCheckedVisual, &SelectAreaRectItem::ensureRectToolBarCreated,
         &S::rectToolBarProxyWidget, [](const S& s) -> QWidget* { return s.rectToolBar; },
         [](SelectAreaRectItem* it) { it->toolStyle.rectToolBar->setCurrentStroke(it->toolStyle.rectStrokeWidth, it->toolStyle.rectStrokeColor); }},
        {&MainToolBar::setEllipseButtonCheckedVisual, &SelectAreaRectItem::ensureEllipseToolBarCreated,
         &S::ellipseToolBarProxyWidget, [](const S& s) -> QWidget* { return s.ellipseToolBar; },
         [](SelectAreaRectItem* it) { it->toolStyle.ellipseToolBar->setCurrentStroke(it->toolStyle.ellipseStrokeWidth, it->toolStyle.ellipseStrokeColor); }},
        {&MainToolBar::setArrowButtonCheckedVisual, &SelectAreaRectItem::ensureArrowToolBarCreated,
         &S::arrowToolBarProxyWidget, [](const S& s) -> QWidget* { return s.arrowToolBar; },
         [](SelectAreaRectItem* it) { it->toolStyle.arrowToolBar->setCurrentStroke(it->toolStyle.arrowStrokeWidth, it->toolStyle.arrowStrokeColor); }},
        {&MainToolBar::setTextButtonCheckedVisual, &SelectAreaRectItem::ensureTextToolBarCreated,
         &S::textToolBarProxyWidget, [](const S& s) -> QWidget* { return s.textToolBar; },
         [](SelectAreaRectItem* it) {
             const S& s = it->toolStyle;
             // The font family is not passed to the bubble; it stays in the style and reaches
             // items through applyTextStyleTo.
             s.textToolBar->setCurrentStyle(s.textBold, s.textHighlight, s.textFontSize, s.textColor);
         }},
        {&MainToolBar::setSerialButtonCheckedVisual, &SelectAreaRectItem::ensureSerialToolBarCreated,
         &S::serialToolBarProxyWidget, [](const S& s) -> QWidget* { return s.serialToolBar; },
         [](SelectAreaRectItem* it) { it->toolStyle.serialToolBar->setCurrentStyle(it->toolStyle.serialFontSize, it->toolStyle.serialFillColor); }},
        {&MainToolBar::setMosaicButtonCheckedVisual, &SelectAreaRectItem::ensureMosaicToolBarCreated,
         &S::mosaicToolBarProxyWidget, [](const S& s) -> QWidget* { return s.mosaicToolBar; },
         [](SelectAreaRectItem* it) {
             const S& s = it->toolStyle;
             s.mosaicToolBar->setCurrentConfig(s.mosaicShapeMode, s.mosaicBrushSize, s.mosaicEffectMode, s.mosaicBlurStrength);
         }},
        {&MainToolBar::setEraserButtonCheckedVisual, &SelectAreaRectItem::ensureEraserToolBarCreated,
         &S::eraserToolBarProxyWidget, [](const S& s) -> QWidget* { return s.eraserToolBar; },
         [](SelectAreaRectItem* it) {
             const S& s = it->toolStyle;
             // The eraser's style has no effect mode or strength, so fixed values fill the last
             // two arguments of the bubble type it shares with the mosaic tool.
             s.eraserToolBar->setCurrentConfig(s.eraserShapeMode, s.eraserBrushSize, 0, 12);
             // The cast gives null when the selection is in no scene or in one of another type;
             // the clear button then keeps its present state.
             if (auto* scene = dynamic_cast<GraphicsScene*>(it->scene())) {
                 s.eraserToolBar->setClearEnabled(scene->hasUndoableItems());
                 // The line above sets the state as of now, and this connection follows later
                 // changes. Loading runs again whenever the bubble is refreshed, so without
                 // UniqueConnection the same slot would be connected several times.
                 QObject::connect(scene, &GraphicsScene::undoAvailabilityChanged, s.eraserToolBar,
                                  &MosaicToolBar::setClearEnabled, Qt::UniqueConnection);
             }
         }},
        {&MainToolBar::setPenButtonCheckedVisual, &SelectAreaRectItem::ensurePenToolBarCreated,
         &S::penToolBarProxyWidget, [](const S& s) -> QWidget* { return s.penToolBar; },
         [](SelectAreaRectItem* it) { it->toolStyle.penToolBar->setCurrentStroke(it->toolStyle.penStrokeWidth, it->toolStyle.penStrokeColor); }},
    };
    return table[int(tool)];
}

} // namespace

// Shared path for a tool's button and bubble. Returns false only when the proxy or bubble is
// missing, and callers then skip updateToolBar. Since a bubble is created only when wanted, hiding
// one that was never made also ends in false.
bool AnnotationToolStyleState::showBubble(const char* operation, const char* proxyName, Tool tool, bool wanted,
                                          bool loadWhenHidden)
{
    const ToolBubble& entry = toolBubble(tool);
    // The button follows wanted, not the show rule: during a long screenshot the chosen tool stays
    // checked although its bubble is hidden.
    if (MainToolBar* bar = m_item->mainToolBar())
        (bar->*entry.checkedVisual)(wanted);
    const bool show = showRule(wanted);
    // Must run before the proxy is read below, because it may be what fills that field. It tests
    // wanted rather than show, so a bubble hidden by a mode still exists and can be loaded.
    if (wanted)
        (m_item->*entry.ensure)();
    AnnotationToolStyle& s = m_item->toolStyle;
    QGraphicsProxyWidget* proxy = s.*entry.proxy;
    if (!proxy || !entry.bubble(s)) {
        qWarning().noquote() << QStringLiteral("[Screenshot] %1 aborted: %2 is null")
                                    .arg(QLatin1String(operation), QLatin1String(proxyName));
        return false;
    }
    if (proxy->isVisible() != show)
        proxy->setVisible(show);
    // The target setters pass true for loadWhenHidden so that a hidden bubble also takes over the
    // newly copied style; the visibility setters load only what is shown.
    if (show || loadWhenHidden)
        entry.load(m_item);
    return true;
}

// Body shared by the tools that have both a flag and a target. The bubble is wanted if either is
// set: with visible false but a target still present, the flag goes off while the button stays
// checked and the bubble stays up. After the tool bars are destroyed the call does nothing, so
// neither the flag changes nor a bubble is requested again.
#define LM_STROKE_VISIBILITY(Fn, tool, active, target, proxy)                                             \
    void AnnotationToolStyleState::Fn(bool visible)                                                        \
    {                                                                                                      \
        if (m_item->toolBarsDestroyed())                                                                   \
            return;                                                                                        \
        AnnotationToolStyle& s = m_item->toolStyle;                                                        \
        s.active = visible;                                                                                \
        if (showBubble(#Fn, #proxy, tool, s.active || s.target, false))                                    \
            m_item->updateToolBar();                                                                       \
    }

// The field names are pasted after "s." and the function and proxy names become the log text, so
// an expansion must name fields that belong to the same tool as its Tool value.
LM_STROKE_VISIBILITY(setRectToolBarVisibleForRectTool, Tool::Rect, rectToolActive, rectTarget, rectToolBarProxyWidget)
LM_STROKE_VISIBILITY(setEllipseToolBarVisibleForEllipseTool, Tool::Ellipse, ellipseToolActive, ellipseTarget, ellipseToolBarProxyWidget)
LM_STROKE_VISIBILITY(setArrowToolBarVisibleForArrowTool, Tool::Arrow, arrowToolActive, arrowTarget, arrowToolBarProxyWidget)
LM_STROKE_VISIBILITY(setPenToolBarVisibleForPenTool, Tool::Pen, penToolActive, penTarget, penToolBarProxyWidget)
LM_STROKE_VISIBILITY(setTextToolBarVisibleForTextTool, Tool::Text, textToolActive, textTarget, textToolBarProxyWidget)
LM_STROKE_VISIBILITY(setSerialToolBarVisibleForSerialTool, Tool::Serial, serialToolActive, serialTarget, serialToolBarProxyWidget)
LM_STROKE_VISIBILITY(setMosaicToolBarVisibleForMosaicTool, Tool::Mosaic, mosaicToolActive, mosaicTarget, mosaicToolBarProxyWidget)
#undef LM_STROKE_VISIBILITY

void AnnotationToolStyleState::setEraserToolBarVisibleForEraserTool(bool visible)
{
    // Written out rather than expanded from the macro because the eraser edits no item: with no
    // target, the flag alone decides whether the bubble is wanted.
    if (m_item->toolBarsDestroyed())
        return;
    AnnotationToolStyle& s = m_item->toolStyle;
    s.eraserToolActive = visible;
    if (showBubble("setEraserToolBarVisibleForEraserTool", "eraserToolBarProxyWidget", Tool::Eraser,
                   s.eraserToolActive, false))
        m_item->updateToolBar();
}

// Makes an item the one the bubble edits and adopts its stroke as the current style, which new
// rectangles then receive too. Null drops the target but keeps the last style, and the bubble
// remains wanted if the tool is active. The style must be copied before showBubble, which loads it
// into the bubble.
void AnnotationToolStyleState::setRectToolBarTarget(RectItem* item)
{
    if (m_item->toolBarsDestroyed())
        return;
    AnnotationToolStyle& s = m_item->toolStyle;
    s.rectTarget = item;
    if (item) {
        // A pen width of 0 is valid in Qt and means a one-pixel cosmetic line, so it is stored as
        // 1.
        s.rectStrokeWidth = std::max(1, item->pen().width());
        s.rectStrokeColor = item->pen().color();
    }
    if (showBubble("setRectToolBarTarget", "rectToolBarProxyWidget", Tool::Rect, s.rectToolActive || item, true))
        m_item->updateToolBar();
}

// Works as setRectToolBarTarget does, on the ellipse's own fields, so the two tools can hold
// different strokes.
void AnnotationToolStyleState::setEllipseToolBarTarget(EllipseItem* item)
{
    if (m_item->toolBarsDestroyed())
        return;
    AnnotationToolStyle& s = m_item->toolStyle;
    s.ellipseTarget = item;
    if (item) {
        s.ellipseStrokeWidth = std::max(1, item->pen().width());
        s.ellipseStrokeColor = item->pen().color();
    }
    if (showBubble("setEllipseToolBarTarget", "ellipseToolBarProxyWidget", Tool::Ellipse, s.ellipseToolActive || item,
                   true))
        m_item->updateToolBar();
}

// The arrow's pen supplies width and colour here, while applyArrowStrokeTo writes them back
// through applyStrokeStyle instead of setPen.
void AnnotationToolStyleState::setArrowToolBarTarget(ArrowItem* item)
{
    if (m_item->toolBarsDestroyed())
        return;
    AnnotationToolStyle& s = m_item->toolStyle;
    s.arrowTarget = item;
    if (item) {
        s.arrowStrokeWidth = std::max(1, item->pen().width());
        s.arrowStrokeColor = item->pen().color();
    }
    if (showBubble("setArrowToolBarTarget", "arrowToolBarProxyWidget", Tool::Arrow, s.arrowToolActive || item, true))
        m_item->updateToolBar();
}

// The target is a finished path; its stroke becomes the style for the next one drawn. Null leaves
// that style as it was.
void AnnotationToolStyleState::setPenToolBarTarget(PathItem* item)
{
    if (m_item->toolBarsDestroyed())
        return;
    AnnotationToolStyle& s = m_item->toolStyle;
    s.penTarget = item;
    if (item) {
        s.penStrokeWidth = std::max(1, item->pen().width());
        s.penStrokeColor = item->pen().color();
    }
    if (showBubble("setPenToolBarTarget", "penToolBarProxyWidget", Tool::Pen, s.penToolActive || item, true))
        m_item->updateToolBar();
}

// Copies all five text properties, including the font family that the bubble is not given. Leaving
// one out would make a later applyTextStyleTo overwrite the item with a value from an earlier
// text.
void AnnotationToolStyleState::setTextToolBarTarget(TextItem* item)
{
    if (m_item->toolBarsDestroyed())
        return;
    AnnotationToolStyle& s = m_item->toolStyle;
    s.textTarget = item;
    if (item) {
        s.textBold = item->isBold();
        s.textHighlight = item->isHighlighted();
        s.textFontFamily = item->fontFamily();
        s.textFontSize = item->fontSize();
        s.textColor = item->textColor();
    }
    if (showBubble("setTextToolBarTarget", "textToolBarProxyWidget", Tool::Text, s.textToolActive || item, true))
        m_item->updateToolBar();
}

void AnnotationToolStyleState::setSerialToolBarTarget(SerialNumberItem* item)
{
    if (m_item->toolBarsDestroyed())
        return;
    AnnotationToolStyle& s = m_item->toolStyle;
    s.serialTarget = item;
    if (item) {
        s.serialFontSize = item->fontSize();
        s.serialFillColor = item->fillColor();
        // Set only for a real marker, so clearing the target with null leaves the last one as
        // candidate. resolveSerialStyleTarget can then still find the marker a style change is
        // meant for.
        s.serialStyleCandidate = item;
    }
    if (showBubble("setSerialToolBarTarget", "serialToolBarProxyWidget", Tool::Serial, s.serialToolActive || item,
                   true))
        m_item->updateToolBar();
}

// Takes over tile size, effect and strength from the item. The shape mode is not read from it and
// keeps the value chosen for the tool.
void AnnotationToolStyleState::setMosaicToolBarTarget(MosaicRectItem* item)
{
    if (m_item->toolBarsDestroyed())
        return;
    AnnotationToolStyle& s = m_item->toolStyle;
    s.mosaicTarget = item;
    if (item) {
        // The item's tile size is kept in the brush size field, limited to 4 to 40: a tile size of
        // 60 is stored as 40, one of 2 as 4.
        s.mosaicBrushSize = std::clamp(item->tileSizeValue(), 4, 40);
        s.mosaicEffectMode = item->effectModeValue() == MosaicRectItem::Blur ? 1 : 0;
        s.mosaicBlurStrength = std::clamp(item->blurStrengthValue(), 2, 40);
    }
    if (showBubble("setMosaicToolBarTarget", "mosaicToolBarProxyWidget", Tool::Mosaic, s.mosaicToolActive || item,
                   true))
        m_item->updateToolBar();
}

// Replays the stored state through the normal setters, passing each its own current value, so
// buttons, bubbles and visibility are brought in line without changing the choice of tool or
// target. Useful after something outside the flags, such as a mode in showRule, has changed.
void AnnotationToolStyleState::syncToolBarState()
{
    if (!m_item->ownMainToolBar()) {
        qWarning() << "[Screenshot] syncToolBarState aborted: mainToolBar is null";
        return;
    }
    AnnotationToolStyle& s = m_item->toolStyle;
    // In each pair the first call settles the flag and the second loads the style even into a
    // hidden bubble, rereading it from the target if there is one. The eraser has no second call
    // because it has no target.
    setRectToolBarVisibleForRectTool(s.rectToolActive);
    setRectToolBarTarget(s.rectTarget);
    setEllipseToolBarVisibleForEllipseTool(s.ellipseToolActive);
    setEllipseToolBarTarget(s.ellipseTarget);
    setArrowToolBarVisibleForArrowTool(s.arrowToolActive);
    setArrowToolBarTarget(s.arrowTarget);
    setTextToolBarVisibleForTextTool(s.textToolActive);
    setTextToolBarTarget(s.textTarget);
    setSerialToolBarVisibleForSerialTool(s.serialToolActive);
    setSerialToolBarTarget(s.serialTarget);
    setMosaicToolBarVisibleForMosaicTool(s.mosaicToolActive);
    setMosaicToolBarTarget(s.mosaicTarget);
    setEraserToolBarVisibleForEraserTool(s.eraserToolActive);
    setPenToolBarVisibleForPenTool(s.penToolActive);
    setPenToolBarTarget(s.penTarget);
}

// Lets go of the edited items while leaving one tool chosen. A tool that was in use only through
// its target becomes active: with just a text target set and all flags off, keep is 3 and
// textToolActive turns true. If nothing was in use, keep stays -1 and all flags end up false.
// Proxies are neither shown nor hidden here.
void AnnotationToolStyleState::detachToolBarTargetsKeepingVisible()
{
    AnnotationToolStyle& s = m_item->toolStyle;
    // The two arrays must list the tools in the same order, since one index addresses both. That
    // order also sets the priority when several tools are in use.
    bool* flags[8] = {&s.rectToolActive,   &s.ellipseToolActive, &s.arrowToolActive,  &s.textToolActive,
                      &s.serialToolActive, &s.mosaicToolActive,  &s.eraserToolActive, &s.penToolActive};
    // Stored as plain bools, so the answers stay valid after the targets are cleared. The eraser's
    // slot is a constant false.
    const bool targeted[8] = {s.rectTarget != nullptr,   s.ellipseTarget != nullptr, s.arrowTarget != nullptr,
                              s.textTarget != nullptr,   s.serialTarget != nullptr,  s.mosaicTarget != nullptr,
                              false,                     s.penTarget != nullptr};
    int keep = -1;
    for (int i = 0; i < 8 && keep < 0; ++i) {
        if (*flags[i] || targeted[i])
            keep = i;
    }
    for (int i = 0; i < 8; ++i)
        *flags[i] = i == keep;
    // Done after the search above, which needs to know which tools had a target.
    clearToolBarTargets();
    if (MainToolBar* bar = m_item->mainToolBar()) {
        bar->setRectButtonCheckedVisual(s.rectToolActive);
        bar->setEllipseButtonCheckedVisual(s.ellipseToolActive);
        bar->setArrowButtonCheckedVisual(s.arrowToolActive);
        bar->setTextButtonCheckedVisual(s.textToolActive);
        bar->setSerialButtonCheckedVisual(s.serialToolActive);
        bar->setMosaicButtonCheckedVisual(s.mosaicToolActive);
        bar->setEraserButtonCheckedVisual(s.eraserToolActive);
        bar->setPenButtonCheckedVisual(s.penToolActive);
    }
    m_item->updateToolBar();
}

// Only forgets the pointers; the items stay in the scene, and buttons and bubbles are left for the
// caller to update. It drops the serial candidate too, which setSerialToolBarTarget(nullptr) does
// not, so a later style lookup has to search the scene.
void AnnotationToolStyleState::clearToolBarTargets()
{
    AnnotationToolStyle& s = m_item->toolStyle;
    s.rectTarget = nullptr;
    s.ellipseTarget = nullptr;
    s.arrowTarget = nullptr;
    s.textTarget = nullptr;
    s.serialTarget = nullptr;
    s.mosaicTarget = nullptr;
    s.penTarget = nullptr;
    s.serialStyleCandidate = nullptr;
}

// Returns the code of the first active tool in the order tested, or 100 if none is. Only the flags
// count: a tool whose bubble is up merely because of a target gives 100, and an active tool gives
// its code even while a mode hides the bubble.
int AnnotationToolStyleState::currentVisibleDrawToolType() const
{
    const AnnotationToolStyle& s = m_item->toolStyle;
    if (s.rectToolActive)
        return 103;
    if (s.ellipseToolActive)
        return 104;
    if (s.arrowToolActive)
        return 105;
    if (s.textToolActive)
        return 107;
    if (s.serialToolActive)
        return 108;
    if (s.mosaicToolActive)
        return 110;
    if (s.eraserToolActive)
        return 109;
    if (s.penToolActive)
        return 106;
    return 100;
}

void AnnotationToolStyleState::applyRectStrokeTo(RectItem* item) const
{
    if (!item) {
        qWarning() << "[Screenshot] applyRectStrokeTo aborted: rectItem is null";
        return;
    }
    const AnnotationToolStyle& s = m_item->toolStyle;
    // Starts from a copy of the item's pen so that properties other than width and colour, such as
    // the line style, survive.
    QPen pen = item->pen();
    pen.setWidth(std::max(1, s.rectStrokeWidth));
    // An invalid stored colour leaves the item's own colour in place.
    if (s.rectStrokeColor.isValid())
        pen.setColor(s.rectStrokeColor);
    item->setPen(pen);
}

// Changes only width and colour on a copy of the ellipse's pen; the width is at least 1 and an
// invalid colour is skipped.
void AnnotationToolStyleState::applyEllipseStrokeTo(EllipseItem* item) const
{
    if (!item) {
        qWarning() << "[Screenshot] applyEllipseStrokeTo aborted: ellipseItem is null";
        return;
    }
    const AnnotationToolStyle& s = m_item->toolStyle;
    QPen pen = item->pen();
    pen.setWidth(std::max(1, s.ellipseStrokeWidth));
    if (s.ellipseStrokeColor.isValid())
        pen.setColor(s.ellipseStrokeColor);
    item->setPen(pen);
}

// Same rule for a path: its cap and join settings stay as they are because its own pen is edited
// and set again.
void AnnotationToolStyleState::applyPenStrokeTo(PathItem* item) const
{
    if (!item) {
        qWarning() << "[Screenshot] applyPenStrokeTo aborted: pathItem is null";
        return;
    }
    const AnnotationToolStyle& s = m_item->toolStyle;
    QPen pen = item->pen();
    pen.setWidth(std::max(1, s.penStrokeWidth));
    if (s.penStrokeColor.isValid())
        pen.setColor(s.penStrokeColor);
    item->setPen(pen);
}

// The arrow takes its stroke through a call of its own rather than a pen; the width is raised to
// at least 1 first.
void AnnotationToolStyleState::applyArrowStrokeTo(ArrowItem* item) const
{
    if (!item) {
        qWarning() << "[Screenshot] applyArrowStrokeTo aborted: arrowItem is null";
        return;
    }
    const AnnotationToolStyle& s = m_item->toolStyle;
    item->applyStrokeStyle(std::max(1, s.arrowStrokeWidth), s.arrowStrokeColor);
}

// Hands over the whole text style in one call, so the item never has to be styled property by
// property.
void AnnotationToolStyleState::applyTextStyleTo(TextItem* item) const
{
    if (!item) {
        qWarning() << "[Screenshot] applyTextStyleTo aborted: textItem is null";
        return;
    }
    const AnnotationToolStyle& s = m_item->toolStyle;
    item->applyTextStyle(s.textBold, s.textHighlight, s.textFontFamily, s.textFontSize, s.textColor);
}

// Besides the style, marks the marker as selected and hovered. Those are the two marks
// resolveSerialStyleTarget searches for when it has no usable stored pointer, so the next style
// change can find this marker again.
void AnnotationToolStyleState::applySerialStyleTo(SerialNumberItem* item) const
{
    if (!item) {
        qWarning() << "[Screenshot] applySerialStyleTo aborted: item is null";
        return;
    }
    const AnnotationToolStyle& s = m_item->toolStyle;
    item->applyStyle(s.serialFontSize, s.serialFillColor);
    // Must come before setSelected, because Qt ignores selecting an item that is not selectable.
    item->setFlag(QGraphicsItem::ItemIsSelectable, true);
    item->setSelected(true);
    item->setData(kItemHoverKey, 1);
    item->update();
}

void AnnotationToolStyleState::applyMosaicConfigTo(MosaicRectItem* item) const
{
    if (!item) {
        qWarning() << "[Screenshot] applyMosaicConfigTo aborted: item is null";
        return;
    }
    const AnnotationToolStyle& s = m_item->toolStyle;
    // The brush size field serves as tile size here: the default 10 gives tiles of 10. These
    // limits are wider than the ones used when reading from an item.
    item->setTileSize(std::clamp(s.mosaicBrushSize, 1, 80));
    item->setEffectMode(s.mosaicEffectMode == 1 ? MosaicRectItem::Blur : MosaicRectItem::Pixelate);
    item->setBlurStrength(std::clamp(s.mosaicBlurStrength, 2, 64));
}

// Finds the marker a style change applies to, trying in turn the target, the last candidate, a
// selected marker and the topmost hovered one. Returns null if none fits or there is no scene, so
// callers must check.
SerialNumberItem* AnnotationToolStyleState::resolveSerialStyleTarget() const
{
    const AnnotationToolStyle& s = m_item->toolStyle;
    QGraphicsScene* scene = m_item->scene();
    // Compares the pointer with the scene's item list without dereferencing it, so a marker that
    // has left the scene is passed over and the next choice is tried.
    const auto live = [scene](SerialNumberItem* marker) {
        return marker && scene && scene->items().contains(marker);
    };
    if (live(s.serialTarget))
        return s.serialTarget;
    if (live(s.serialStyleCandidate))
        return s.serialStyleCandidate;
    if (!scene) {
        qWarning() << "[Screenshot] serial style resolve aborted: scene is null";
        return nullptr;
    }
    for (QGraphicsItem* item : scene->selectedItems()) {
        // Both the kind tag and the type must match, since the static_cast below relies on the
        // type. Another selected item is logged and the search goes on.
        if (item && item->data(kItemKindKey).toInt() == int(AnnotationKind::Serial) && item->type() == SerialNumberItem::Type)
            return static_cast<SerialNumberItem*>(item);
        qWarning() << "[Screenshot] serial style resolve skipped: invalid selected item";
    }
    // Descending order visits the topmost items first, so of several hovered markers the one in
    // front wins.
    for (QGraphicsItem* item : scene->items(Qt::DescendingOrder)) {
        if (!item || item->data(kItemKindKey).toInt() != int(AnnotationKind::Serial))
            continue;
        if (item->data(kItemHoverKey).toInt() == 1 && item->type() == SerialNumberItem::Type)
            return static_cast<SerialNumberItem*>(item);
    }
    return nullptr;
}

bool AnnotationToolStyleState::shouldSuppressSerialBlankClick() const
{
    // The deadline starts out as QDeadlineTimer(0), which has already expired, so blank clicks are
    // not held back until a later deadline is stored.
    return !m_item->toolStyle.serialBlankClickSuppressUntil.hasExpired();
}

int AnnotationToolStyleState::mosaicShapeMode() const
{
    return m_item->toolStyle.mosaicShapeMode;
}

int AnnotationToolStyleState::mosaicBrushSize() const
{
    // Limits only the returned value; the stored size is unchanged. 10 stays 10, while 60 is
    // returned as 40.
    return std::clamp(m_item->toolStyle.mosaicBrushSize, 4, 40);
}

int AnnotationToolStyleState::eraserShapeMode() const
{
    // Any stored value other than 1 is reported as 0, so callers see just two modes.
    return m_item->toolStyle.eraserShapeMode == 1 ? 1 : 0;
}

int AnnotationToolStyleState::eraserBrushSize() const
{
    // Uses the same 4 to 40 range as the mosaic brush, on the eraser's separate size.
    return std::clamp(m_item->toolStyle.eraserBrushSize, 4, 40);
}
