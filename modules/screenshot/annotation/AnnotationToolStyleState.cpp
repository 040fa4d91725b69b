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

#include <QGraphicsProxyWidget>

AnnotationToolStyleState::AnnotationToolStyleState(SelectAreaRectItem* item)
    : m_item(item)
{
}

bool AnnotationToolStyleState::showRule(bool wanted) const
{
    return wanted && !m_item->longScreenshotModeActive && !m_item->floatingToolbarModeActive;
}

bool AnnotationToolStyleState::showBubble(const char* operation, const char* proxyName, QGraphicsProxyWidget* proxy,
                                          bool wanted)
{
    // The bubbles are made by the tool-bar host; a tool without one is still chosen or targeted.
    if (!proxy) {
        qWarning().noquote() << QStringLiteral("[Screenshot] %1 aborted: %2 is null")
                                    .arg(QLatin1String(operation), QLatin1String(proxyName));
        return false;
    }
    proxy->setVisible(showRule(wanted));
    return true;
}

#define LM_STROKE_VISIBILITY(Fn, active, target, proxy)                                                   \
    void AnnotationToolStyleState::Fn(bool visible)                                                        \
    {                                                                                                      \
        if (m_item->toolBarsDestroyed())                                                                   \
            return;                                                                                        \
        AnnotationToolStyle& s = m_item->toolStyle;                                                        \
        s.active = visible;                                                                                \
        if (showBubble(#Fn, #proxy, s.proxy, s.active || s.target))                                        \
            m_item->updateToolBar();                                                                       \
    }

LM_STROKE_VISIBILITY(setRectToolBarVisibleForRectTool, rectToolActive, rectTarget, rectToolBarProxyWidget)
LM_STROKE_VISIBILITY(setEllipseToolBarVisibleForEllipseTool, ellipseToolActive, ellipseTarget, ellipseToolBarProxyWidget)
LM_STROKE_VISIBILITY(setArrowToolBarVisibleForArrowTool, arrowToolActive, arrowTarget, arrowToolBarProxyWidget)
LM_STROKE_VISIBILITY(setPenToolBarVisibleForPenTool, penToolActive, penTarget, penToolBarProxyWidget)
LM_STROKE_VISIBILITY(setTextToolBarVisibleForTextTool, textToolActive, textTarget, textToolBarProxyWidget)
LM_STROKE_VISIBILITY(setSerialToolBarVisibleForSerialTool, serialToolActive, serialTarget, serialToolBarProxyWidget)
LM_STROKE_VISIBILITY(setMosaicToolBarVisibleForMosaicTool, mosaicToolActive, mosaicTarget, mosaicToolBarProxyWidget)
#undef LM_STROKE_VISIBILITY

void AnnotationToolStyleState::setEraserToolBarVisibleForEraserTool(bool visible)
{
    if (m_item->toolBarsDestroyed())
        return;
    AnnotationToolStyle& s = m_item->toolStyle;
    s.eraserToolActive = visible;
    if (showBubble("setEraserToolBarVisibleForEraserTool", "eraserToolBarProxyWidget", s.eraserToolBarProxyWidget,
                   s.eraserToolActive))
        m_item->updateToolBar();
}

void AnnotationToolStyleState::setRectToolBarTarget(RectItem* item)
{
    if (m_item->toolBarsDestroyed())
        return;
    AnnotationToolStyle& s = m_item->toolStyle;
    s.rectTarget = item;
    if (item) {
        s.rectStrokeWidth = std::max(1, item->pen().width());
        s.rectStrokeColor = item->pen().color();
    }
    if (showBubble("setRectToolBarTarget", "rectToolBarProxyWidget", s.rectToolBarProxyWidget, s.rectToolActive || item))
        m_item->updateToolBar();
}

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
    if (showBubble("setEllipseToolBarTarget", "ellipseToolBarProxyWidget", s.ellipseToolBarProxyWidget,
                   s.ellipseToolActive || item))
        m_item->updateToolBar();
}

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
    if (showBubble("setArrowToolBarTarget", "arrowToolBarProxyWidget", s.arrowToolBarProxyWidget,
                   s.arrowToolActive || item))
        m_item->updateToolBar();
}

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
    if (showBubble("setPenToolBarTarget", "penToolBarProxyWidget", s.penToolBarProxyWidget, s.penToolActive || item))
        m_item->updateToolBar();
}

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
    if (showBubble("setTextToolBarTarget", "textToolBarProxyWidget", s.textToolBarProxyWidget, s.textToolActive || item))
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
        s.serialStyleCandidate = item;
    }
    if (showBubble("setSerialToolBarTarget", "serialToolBarProxyWidget", s.serialToolBarProxyWidget,
                   s.serialToolActive || item))
        m_item->updateToolBar();
}

void AnnotationToolStyleState::setMosaicToolBarTarget(MosaicRectItem* item)
{
    if (m_item->toolBarsDestroyed())
        return;
    AnnotationToolStyle& s = m_item->toolStyle;
    s.mosaicTarget = item;
    if (item) {
        s.mosaicBrushSize = std::clamp(item->tileSizeValue(), 4, 40);
        s.mosaicEffectMode = item->effectModeValue() == MosaicRectItem::Blur ? 1 : 0;
        s.mosaicBlurStrength = std::clamp(item->blurStrengthValue(), 2, 40);
    }
    if (showBubble("setMosaicToolBarTarget", "mosaicToolBarProxyWidget", s.mosaicToolBarProxyWidget,
                   s.mosaicToolActive || item))
        m_item->updateToolBar();
}

void AnnotationToolStyleState::syncToolBarState()
{
    if (!m_item->ownMainToolBar()) {
        qWarning() << "[Screenshot] syncToolBarState aborted: mainToolBar is null";
        return;
    }
    AnnotationToolStyle& s = m_item->toolStyle;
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

void AnnotationToolStyleState::detachToolBarTargetsKeepingVisible()
{
    AnnotationToolStyle& s = m_item->toolStyle;
    bool* flags[8] = {&s.rectToolActive,   &s.ellipseToolActive, &s.arrowToolActive,  &s.textToolActive,
                      &s.serialToolActive, &s.mosaicToolActive,  &s.eraserToolActive, &s.penToolActive};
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
    clearToolBarTargets();
    m_item->updateToolBar();
}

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
    QPen pen = item->pen();
    pen.setWidth(std::max(1, s.rectStrokeWidth));
    if (s.rectStrokeColor.isValid())
        pen.setColor(s.rectStrokeColor);
    item->setPen(pen);
}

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

void AnnotationToolStyleState::applyArrowStrokeTo(ArrowItem* item) const
{
    if (!item) {
        qWarning() << "[Screenshot] applyArrowStrokeTo aborted: arrowItem is null";
        return;
    }
    const AnnotationToolStyle& s = m_item->toolStyle;
    item->applyStrokeStyle(std::max(1, s.arrowStrokeWidth), s.arrowStrokeColor);
}

void AnnotationToolStyleState::applyTextStyleTo(TextItem* item) const
{
    if (!item) {
        qWarning() << "[Screenshot] applyTextStyleTo aborted: textItem is null";
        return;
    }
    const AnnotationToolStyle& s = m_item->toolStyle;
    item->applyTextStyle(s.textBold, s.textHighlight, s.textFontFamily, s.textFontSize, s.textColor);
}

void AnnotationToolStyleState::applySerialStyleTo(SerialNumberItem* item) const
{
    if (!item) {
        qWarning() << "[Screenshot] applySerialStyleTo aborted: item is null";
        return;
    }
    const AnnotationToolStyle& s = m_item->toolStyle;
    item->applyStyle(s.serialFontSize, s.serialFillColor);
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
    item->setTileSize(std::clamp(s.mosaicBrushSize, 1, 80));
    item->setEffectMode(s.mosaicEffectMode == 1 ? MosaicRectItem::Blur : MosaicRectItem::Pixelate);
    item->setBlurStrength(std::clamp(s.mosaicBlurStrength, 2, 64));
}

SerialNumberItem* AnnotationToolStyleState::resolveSerialStyleTarget() const
{
    const AnnotationToolStyle& s = m_item->toolStyle;
    QGraphicsScene* scene = m_item->scene();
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
        if (item && item->data(kItemKindKey).toInt() == int(AnnotationKind::Serial) && item->type() == SerialNumberItem::Type)
            return static_cast<SerialNumberItem*>(item);
        qWarning() << "[Screenshot] serial style resolve skipped: invalid selected item";
    }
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
    return !m_item->toolStyle.serialBlankClickSuppressUntil.hasExpired();
}

int AnnotationToolStyleState::mosaicShapeMode() const
{
    return m_item->toolStyle.mosaicShapeMode;
}

int AnnotationToolStyleState::mosaicBrushSize() const
{
    return std::clamp(m_item->toolStyle.mosaicBrushSize, 4, 40);
}

int AnnotationToolStyleState::eraserShapeMode() const
{
    return m_item->toolStyle.eraserShapeMode == 1 ? 1 : 0;
}

int AnnotationToolStyleState::eraserBrushSize() const
{
    return std::clamp(m_item->toolStyle.eraserBrushSize, 4, 40);
}
