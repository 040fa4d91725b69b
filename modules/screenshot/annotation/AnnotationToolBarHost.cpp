/*
 * Builds the selection's main toolbar and its option bubbles on first use, wires their signals and
 * tears them down again. A style signal first changes the item's toolStyle, then the stored
 * settings, which are saved, and last the target annotation, so a later step reads what an earlier
 * one wrote. The bars live in proxy widgets that are children of the selection item. Slots hold a
 * weak reference to the item's lifetime token and do nothing once it has expired;
 * destroyToolBarsNow resets it before taking anything apart.
 */
#include "AnnotationToolBarHost.h"

#include "ArrowItem.h"
#include "EllipseItem.h"
#include "GraphicsScene.h"
#include "MainToolBar.h"
#include "MosaicRectItem.h"
#include "MosaicToolBar.h"
#include "PathItem.h"
#include "RectItem.h"
#include "RectToolBar.h"
#include "ScreenshotLanguage.h"
#include "ScreenshotNonModal.h"
#include "ScreenshotStyle.h"
#include "ScreenshotToolSettings.h"
#include "SelectAreaRectItem.h"
#include "SerialNumberItem.h"
#include "SerialToolBar.h"
#include "TextItem.h"
#include "TextToolBar.h"

#include <QDeadlineTimer>
#include <QGraphicsProxyWidget>
#include <QGraphicsView>
#include <QPointer>
#include <QTimer>

namespace {

// Passed to connectLayoutChanged as a plain int to pick the bubble and its proxy.
enum LayoutTool { TextTool, SerialTool, MosaicTool, EraserTool };

// A style change right before a blank press must not drop a new text or marker there.
void suppressBlankClicks(AnnotationToolStyle& s)
{
    // Each call replaces the old deadline, so the 400 ms count from the latest style change.
    s.serialBlankClickSuppressUntil = QDeadlineTimer(400);
}

// The proxy becomes a child of the selection item, so it moves with it and is deleted with it. The
// bar must have no parent widget, or Qt refuses to embed it; that is why the bars are constructed
// with nullptr. It stays hidden until the layout code shows it.
template <typename Bar>
void embed(SelectAreaRectItem* item, Bar* bar, QGraphicsProxyWidget*& proxy)
{
    // A widget never shown has Qt's default size; the proxy takes the bar's own.
    bar->adjustSize();
    proxy = new QGraphicsProxyWidget(item);
    proxy->setWidget(bar);
    proxy->hide();
}

// Frees a bar and its proxy at once instead of waiting for the event loop. Both parameters are
// references to the owner's fields, so the bar field is null afterwards, and a second call or a
// bar that was not created does no harm.
template <typename Bar>
void destroyProxyWidgetNow(QGraphicsProxyWidget*& proxy, Bar*& bar)
{
    // A proxy deletes the widget it holds. Detaching the bar first hands ownership back, so the
    // delete below is the one that frees it.
    if (proxy && bar && proxy->widget() == bar)
        proxy->setWidget(nullptr);
    if (bar) {
        bar->hide();
        bar->setParent(nullptr);
        delete bar;
        bar = nullptr;
    }
    if (proxy)
        destroyGraphicsItem(proxy, nullptr);
}

// The null receiver and slot match every connection of the signal. Dropping them before a rebind
// keeps one click from running the same handler twice.
void disconnectStrokeSignals(RectToolBar* bar)
{
    QObject::disconnect(bar, &RectToolBar::strokeWidthSelected, nullptr, nullptr);
    QObject::disconnect(bar, &RectToolBar::strokeColorSelected, nullptr, nullptr);
}

void disconnectTextSignals(TextToolBar* bar)
{
    QObject::disconnect(bar, &TextToolBar::boldToggled, nullptr, nullptr);
    QObject::disconnect(bar, &TextToolBar::highlightToggled, nullptr, nullptr);
    QObject::disconnect(bar, &TextToolBar::fontSizeSelected, nullptr, nullptr);
    QObject::disconnect(bar, &TextToolBar::textColorSelected, nullptr, nullptr);
}

void disconnectSerialSignals(SerialToolBar* bar)
{
    QObject::disconnect(bar, &SerialToolBar::fontSizeSelected, nullptr, nullptr);
    QObject::disconnect(bar, &SerialToolBar::backgroundColorSelected, nullptr, nullptr);
}

// Serves the mosaic and the eraser bubble, which share a class. layoutChanged is left out on
// purpose of the rebind: it is connected once, when the bubble is created, and must survive.
void disconnectMosaicSignals(MosaicToolBar* bar)
{
    QObject::disconnect(bar, &MosaicToolBar::shapeModeChanged, nullptr, nullptr);
    QObject::disconnect(bar, &MosaicToolBar::brushSizeChanged, nullptr, nullptr);
    QObject::disconnect(bar, &MosaicToolBar::effectModeChanged, nullptr, nullptr);
    QObject::disconnect(bar, &MosaicToolBar::blurStrengthChanged, nullptr, nullptr);
    QObject::disconnect(bar, &MosaicToolBar::clearRequested, nullptr, nullptr);
}

} // namespace

AnnotationToolBarHost::AnnotationToolBarHost(SelectAreaRectItem* item)
    : m_item(item)
{
}

// Does nothing when the main toolbar exists, so the bubble creators can call it freely. The field
// is filled before the bar is embedded and connected, and state and position are brought up to
// date at the end.
void AnnotationToolBarHost::ensureToolBarsCreated()
{
    if (m_item->mainToolBarWidget())
        return;
    auto* bar = new MainToolBar(nullptr);
    m_item->ownMainToolBarField() = bar;
    embed(m_item, bar, m_item->mainToolBarProxyField());
    SelectAreaRectItem* item = m_item;
    // The slots keep a weak reference, since a strong one would hold the token alive and defeat
    // the check.
    const QWeakPointer<int> token = item->lifetimeToken().toWeakRef();
    // Wraps an action so that it runs while the token lives, with the item put before the signal's
    // own arguments: longScreenshotToggled(true) ends up as action(item, true). The item pointer
    // is not touched once the token has expired.
    const auto guarded = [item, token](auto action) {
        return [item, token, action](auto... args) {
            if (token.toStrongRef())
                action(item, args...);
        };
    };
    // Looked up when the button is pressed, not when it is connected, so the slot uses the scene
    // the item is on at that time and skips the call if that is not a GraphicsScene.
    const auto scene = [](SelectAreaRectItem* it) { return dynamic_cast<GraphicsScene*>(it->scene()); };
    QObject::connect(bar, &MainToolBar::closeRequested, bar,
                     guarded([](SelectAreaRectItem* it) { it->handleMainToolBarClose(); }));
    QObject::connect(bar, &MainToolBar::copySelectionRequested, bar,
                     guarded([](SelectAreaRectItem* it) { it->handleMainToolBarCopy(); }));
    QObject::connect(bar, &MainToolBar::saveSelectionRequested, bar,
                     guarded([](SelectAreaRectItem* it) { it->handleMainToolBarSave(); }));
    QObject::connect(bar, &MainToolBar::undoRequested, bar, guarded([scene](SelectAreaRectItem* it) {
                         if (GraphicsScene* s = scene(it))
                             s->undoLastDrawItem();
                     }));
    QObject::connect(bar, &MainToolBar::longScreenshotToggled, bar,
                     guarded([](SelectAreaRectItem* it, bool on) { it->handleMainToolBarLongScreenshot(on); }));
    QObject::connect(bar, &MainToolBar::recordToggled, bar,
                     guarded([](SelectAreaRectItem* it, bool on) { it->handleMainToolBarRecord(on); }));
    QObject::connect(bar, &MainToolBar::ocrRequested, bar,
                     guarded([](SelectAreaRectItem* it) { it->handleMainToolBarOcr(); }));
    QObject::connect(bar, &MainToolBar::tableOcrRequested, bar,
                     guarded([](SelectAreaRectItem* it) { it->handleMainToolBarTableOcr(); }));
    QObject::connect(bar, &MainToolBar::barcodeOcrRequested, bar,
                     guarded([](SelectAreaRectItem* it) { it->handleMainToolBarBarcodeOcr(); }));
    QObject::connect(bar, &MainToolBar::formulaOcrRequested, bar,
                     guarded([](SelectAreaRectItem* it) { it->handleMainToolBarFormulaOcr(); }));
    QObject::connect(bar, &MainToolBar::pinRequested, bar,
                     guarded([](SelectAreaRectItem* it) { it->handleMainToolBarPin(); }));
    QObject::connect(bar, &MainToolBar::imageEditRequested, bar,
                     guarded([](SelectAreaRectItem* it) { it->handleMainToolBarImageEdit(); }));
    QObject::connect(bar, &MainToolBar::drawModeRequested, bar,
                     guarded([scene](SelectAreaRectItem* it, int mode, int drawType) {
                         if (GraphicsScene* s = scene(it))
                             s->requestDrawMode(mode, drawType);
                     }));
    m_item->syncToolBarState();
    m_item->updateToolBar();
}

// Generates one creator per bubble. The field is set before bind() runs, because the bind
// functions read the bars from toolStyle and skip or reject a null one. The early return means
// that bind and load run once per bubble from here, which keeps layoutChanged from being connected
// twice. load is a single macro argument, so two calls are joined by a comma operator inside
// parentheses.
#define LM_ENSURE_BUBBLE(Fn, field, Type, ctorArgs, name, bind, load)                                              \
    void AnnotationToolBarHost::Fn()                                                                              \
    {                                                                                                             \
        AnnotationToolStyle& s = m_item->toolStyle;                                                               \
        if (s.field)                                                                                              \
            return;                                                                                               \
        ensureToolBarsCreated();                                                                                  \
        s.field = new Type ctorArgs;                                                                              \
        s.field->setTopArrowVisible(true);                                                                        \
        if (name[0]) {                                                                                            \
            s.field->setObjectName(QLatin1String(name));                                                          \
            applyCaptureStyleSheet(s.field);                                                                   \
        }                                                                                                         \
        embed(m_item, s.field, s.field##ProxyWidget);                                                             \
        bind();                                                                                                   \
        load;                                                                                                     \
    }

// The rectangle, ellipse, arrow, pen and text bubbles share bindRectToolBarSignals, which wires
// whichever of them exist; serial, mosaic and eraser have binders of their own. The load argument
// then shows the current tool style in the new bubble. The eraser passes fixed values, 0 and 12,
// where the mosaic bubble gets its effect mode and blur strength.
LM_ENSURE_BUBBLE(ensureRectToolBarCreated, rectToolBar, RectToolBar, (nullptr), "", bindRectToolBarSignals,
                 s.rectToolBar->setCurrentStroke(s.rectStrokeWidth, s.rectStrokeColor))
LM_ENSURE_BUBBLE(ensureEllipseToolBarCreated, ellipseToolBar, RectToolBar, (nullptr), "screenshotEllipseToolBar",
                 bindRectToolBarSignals, s.ellipseToolBar->setCurrentStroke(s.ellipseStrokeWidth, s.ellipseStrokeColor))
LM_ENSURE_BUBBLE(ensureArrowToolBarCreated, arrowToolBar, RectToolBar, (nullptr), "screenshotArrowToolBar",
                 bindRectToolBarSignals, s.arrowToolBar->setCurrentStroke(s.arrowStrokeWidth, s.arrowStrokeColor))
LM_ENSURE_BUBBLE(ensurePenToolBarCreated, penToolBar, RectToolBar, (nullptr), "screenshotPenToolBar",
                 bindRectToolBarSignals, s.penToolBar->setCurrentStroke(s.penStrokeWidth, s.penStrokeColor))
LM_ENSURE_BUBBLE(ensureTextToolBarCreated, textToolBar, TextToolBar, (nullptr), "", bindRectToolBarSignals,
                 (s.textToolBar->setCurrentStyle(s.textBold, s.textHighlight, s.textFontSize, s.textColor),
                  connectLayoutChanged(TextTool)))
LM_ENSURE_BUBBLE(ensureSerialToolBarCreated, serialToolBar, SerialToolBar, (nullptr), "",
                 bindSerialToolBarCallbacks,
                 (s.serialToolBar->setCurrentStyle(s.serialFontSize, s.serialFillColor),
                  connectLayoutChanged(SerialTool)))
LM_ENSURE_BUBBLE(ensureMosaicToolBarCreated, mosaicToolBar, MosaicToolBar, (nullptr, true), "",
                 bindMosaicToolBarCallbacks,
                 (connectLayoutChanged(MosaicTool),
                  s.mosaicToolBar->setCurrentConfig(s.mosaicShapeMode, s.mosaicBrushSize, s.mosaicEffectMode,
                                                    s.mosaicBlurStrength)))
LM_ENSURE_BUBBLE(ensureEraserToolBarCreated, eraserToolBar, MosaicToolBar, (nullptr, false),
                 "screenshotEraserToolBar", bindEraserToolBarCallbacks,
                 (connectLayoutChanged(EraserTool),
                  s.eraserToolBar->setCurrentConfig(s.eraserShapeMode, s.eraserBrushSize, 0, 12)))
#undef LM_ENSURE_BUBBLE

void AnnotationToolBarHost::connectLayoutChanged(int tool)
{
    AnnotationToolStyle& s = m_item->toolStyle;
    // A value other than the first three falls through to the eraser, here and in the lambda
    // below.
    OptionBubbleBar* bar = tool == TextTool     ? static_cast<OptionBubbleBar*>(s.textToolBar)
                           : tool == SerialTool ? static_cast<OptionBubbleBar*>(s.serialToolBar)
                           : tool == MosaicTool ? static_cast<OptionBubbleBar*>(s.mosaicToolBar)
                                                : static_cast<OptionBubbleBar*>(s.eraserToolBar);
    SelectAreaRectItem* item = m_item;
    // The bubble and proxy are fetched again on every signal rather than captured, so the slot
    // sees the current fields and copes with null ones. With the bar as context object, the
    // connection ends when the bar is deleted.
    QObject::connect(bar, &OptionBubbleBar::layoutChanged, bar, [item, tool] {
        AnnotationToolStyle& st = item->toolStyle;
        QWidget* bubble = tool == TextTool     ? static_cast<QWidget*>(st.textToolBar)
                          : tool == SerialTool ? static_cast<QWidget*>(st.serialToolBar)
                          : tool == MosaicTool ? static_cast<QWidget*>(st.mosaicToolBar)
                                               : static_cast<QWidget*>(st.eraserToolBar);
        QGraphicsProxyWidget* proxy = tool == TextTool     ? st.textToolBarProxyWidget
                                      : tool == SerialTool ? st.serialToolBarProxyWidget
                                      : tool == MosaicTool ? st.mosaicToolBarProxyWidget
                                                           : st.eraserToolBarProxyWidget;
        if (bubble)
            bubble->adjustSize();
        // The proxy keeps a geometry of its own, so it is given the bubble's new size before
        // updateToolBar places the bars.
        if (proxy && bubble)
            proxy->resize(QSizeF(bubble->sizeHint()));
        if (tool == TextTool)
            suppressBlankClicks(st);
        item->updateToolBar();
    });
}

// Runs again whenever one of the five bubbles it serves is created. It goes over all that exist by
// then, and each is disconnected first, so bubbles wired earlier do not collect duplicate
// handlers.
void AnnotationToolBarHost::bindRectToolBarSignals()
{
    AnnotationToolStyle& s = m_item->toolStyle;
    SelectAreaRectItem* item = m_item;
    const QWeakPointer<int> token = item->lifetimeToken().toWeakRef();
    // One row per stroke tool. The pointers to members name the width and colour fields in the
    // tool style and in the stored settings, so a single pair of handlers below serves four tools;
    // restyle holds what differs between them.
    struct Stroke
    {
        RectToolBar* bar;
        int AnnotationToolStyle::*width;
        QColor AnnotationToolStyle::*color;
        int ScreenshotToolSettings::*storedWidth;
        QColor ScreenshotToolSettings::*storedColor;
        void (*restyle)(SelectAreaRectItem*, bool widthChanged);
    };
    const Stroke strokes[] = {
        {s.rectToolBar, &AnnotationToolStyle::rectStrokeWidth, &AnnotationToolStyle::rectStrokeColor,
         &ScreenshotToolSettings::rectStrokeWidth, &ScreenshotToolSettings::rectStrokeColor,
         [](SelectAreaRectItem* it, bool) {
             if (it->toolStyle.rectTarget)
                 it->applyRectStrokeTo(it->toolStyle.rectTarget);
         }},
        {s.ellipseToolBar, &AnnotationToolStyle::ellipseStrokeWidth, &AnnotationToolStyle::ellipseStrokeColor,
         &ScreenshotToolSettings::ellipseStrokeWidth, &ScreenshotToolSettings::ellipseStrokeColor,
         [](SelectAreaRectItem* it, bool widthChanged) {
             if (EllipseItem* target = it->toolStyle.ellipseTarget) {
                 // Starts from the item's own pen and changes one property. Picking width 6 for a
                 // red ellipse leaves it red, even if the tool's current colour is another.
                 QPen pen = target->pen();
                 if (widthChanged)
                     pen.setWidth(it->toolStyle.ellipseStrokeWidth);
                 else
                     pen.setColor(it->toolStyle.ellipseStrokeColor);
                 target->setPen(pen);
                 target->update();
             }
         }},
        {s.arrowToolBar, &AnnotationToolStyle::arrowStrokeWidth, &AnnotationToolStyle::arrowStrokeColor,
         &ScreenshotToolSettings::arrowStrokeWidth, &ScreenshotToolSettings::arrowStrokeColor,
         [](SelectAreaRectItem* it, bool) {
             if (ArrowItem* target = it->toolStyle.arrowTarget) {
                 // Unlike the ellipse and the pen stroke, an arrow takes both width and colour
                 // from the tool style, whichever of them changed.
                 target->applyStrokeStyle(it->toolStyle.arrowStrokeWidth, it->toolStyle.arrowStrokeColor);
                 target->update();
             }
         }},
        {s.penToolBar, &AnnotationToolStyle::penStrokeWidth, &AnnotationToolStyle::penStrokeColor,
         &ScreenshotToolSettings::penStrokeWidth, &ScreenshotToolSettings::penStrokeColor,
         [](SelectAreaRectItem* it, bool widthChanged) {
             if (PathItem* target = it->toolStyle.penTarget) {
                 QPen pen = target->pen();
                 if (widthChanged)
                     pen.setWidth(it->toolStyle.penStrokeWidth);
                 else
                     pen.setColor(it->toolStyle.penStrokeColor);
                 target->setPen(pen);
                 target->update();
             }
         }},
    };
    for (const Stroke& stroke : strokes) {
        // A bubble that has not been opened yet is null here; its creator calls this function
        // again once it exists.
        if (!stroke.bar)
            continue;
        disconnectStrokeSignals(stroke.bar);
        // The row is captured by value, because the strokes array is gone by the time a signal
        // arrives.
        QObject::connect(stroke.bar, &RectToolBar::strokeWidthSelected, stroke.bar,
                         [item, token, stroke](int width) {
                             if (!token.toStrongRef())
                                 return;
                             // The thinnest stroke is 1: received values of 0 or 1 give 1, while 2
                             // and above pass unchanged.
                             item->toolStyle.*stroke.width = width < 2 ? 1 : width;
                             screenshotToolSettings().*stroke.storedWidth = item->toolStyle.*stroke.width;
                             saveScreenshotToolSettings();
                             // Comes last, since restyle takes the new value from toolStyle rather
                             // than from an argument.
                             stroke.restyle(item, true);
                         },
                         Qt::DirectConnection);
        QObject::connect(stroke.bar, &RectToolBar::strokeColorSelected, stroke.bar,
                         [item, token, stroke](const QColor& color) {
                             // An invalid colour is dropped before it can reach the tool style or
                             // the saved settings.
                             if (!token.toStrongRef() || !color.isValid())
                                 return;
                             item->toolStyle.*stroke.color = color;
                             screenshotToolSettings().*stroke.storedColor = color;
                             saveScreenshotToolSettings();
                             stroke.restyle(item, false);
                         },
                         Qt::DirectConnection);
    }
    if (TextToolBar* bar = s.textToolBar) {
        disconnectTextSignals(bar);
        // Builds a slot from a small change function. The change writes its value into the tool
        // style and returns whether to go on; false, as for an invalid colour, ends the slot with
        // nothing saved or applied. Otherwise commitText does the rest for all four text signals.
        const auto commit = [this, item, token](auto change) {
            return [this, item, token, change](auto value) {
                if (!token.toStrongRef())
                    return;
                if (!change(item->toolStyle, value))
                    return;
                commitText();
            };
        };
        QObject::connect(bar, &TextToolBar::boldToggled, bar, commit([](AnnotationToolStyle& st, bool b) {
                             st.textBold = b;
                             return true;
                         }),
                         Qt::DirectConnection);
        QObject::connect(bar, &TextToolBar::highlightToggled, bar, commit([](AnnotationToolStyle& st, bool h) {
                             st.textHighlight = h;
                             return true;
                         }),
                         Qt::DirectConnection);
        QObject::connect(bar, &TextToolBar::fontSizeSelected, bar, commit([](AnnotationToolStyle& st, int size) {
                             // The smallest text size is 8: a received 6 becomes 8, and 14 stays
                             // 14.
                             st.textFontSize = size <= 8 ? 8 : size;
                             return true;
                         }),
                         Qt::DirectConnection);
        QObject::connect(bar, &TextToolBar::textColorSelected, bar,
                         commit([](AnnotationToolStyle& st, const QColor& c) {
                             if (!c.isValid())
                                 return false;
                             st.textColor = c;
                             return true;
                         }),
                         Qt::DirectConnection);
    }
}

// Saves the whole text style, not just the field that changed, and then applies it to the target.
// Expects toolStyle to hold the new value already. Without a target the style still becomes the
// default for later texts.
void AnnotationToolBarHost::commitText()
{
    AnnotationToolStyle& s = m_item->toolStyle;
    ScreenshotToolSettings& stored = screenshotToolSettings();
    stored.textBold = s.textBold;
    stored.textHighlight = s.textHighlight;
    stored.textFontFamily = s.textFontFamily;
    stored.textFontSize = s.textFontSize;
    stored.textColor = s.textColor;
    saveScreenshotToolSettings();
    suppressBlankClicks(s);
    TextItem* target = s.textTarget;
    // Asked before the style is applied, and remembered for afterwards. consumePendingEditResume
    // is reached when the target is not editing, so a pending resume is not used up by a text
    // still being typed in. A true result also implies that the target is not null.
    const bool typing = target && (target->isEditing() || target->consumePendingEditResume());
    m_item->applyTextStyleTo(target);
    if (typing) {
        // Clicking the bubble must not end the typing, so editing goes on and the selection marks
        // below are skipped.
        target->keepEditing();
        return;
    }
    if (target) {
        // Selection and hover value 1 are the marks by which currentToolBarTargetItem finds an
        // item, so the text stays the one the bubble acts on.
        target->setSelected(true);
        target->setData(kItemHoverKey, 1);
        target->update();
    }
}

// Both handlers store and save their value first and leave the marker itself to commitSerial. The
// bubble must exist already; the creator sets the field before calling this.
void AnnotationToolBarHost::bindSerialToolBarCallbacks()
{
    SerialToolBar* bar = m_item->toolStyle.serialToolBar;
    if (!bar) {
        qWarning() << "[Screenshot] bindSerialToolBarCallbacks aborted: serialToolBar is null";
        return;
    }
    disconnectSerialSignals(bar);
    const QWeakPointer<int> token = m_item->lifetimeToken().toWeakRef();
    QObject::connect(bar, &SerialToolBar::fontSizeSelected, bar, [this, token](int size) {
        if (!token.toStrongRef())
            return;
        // The smallest marker font size is 10: a received 7 becomes 10, and 16 stays 16.
        m_item->toolStyle.serialFontSize = size <= 10 ? 10 : size;
        screenshotToolSettings().serialFontSize = m_item->toolStyle.serialFontSize;
        saveScreenshotToolSettings();
        // The size as received goes along for the log message; the style applied is the limited
        // one in toolStyle.
        commitSerial(true, size);
    });
    QObject::connect(bar, &SerialToolBar::backgroundColorSelected, bar, [this, token](const QColor& color) {
        if (!token.toStrongRef() || !color.isValid())
            return;
        m_item->toolStyle.serialFillColor = color;
        screenshotToolSettings().serialFillColor = color;
        saveScreenshotToolSettings();
        commitSerial(false, 0);
    });
}

// Applies the current marker style to the marker that resolveSerialStyleTarget finds. A colour
// change passes false and 0, which skips the log. With no marker found, the new style remains as
// the default for later ones.
void AnnotationToolBarHost::commitSerial(bool sizeChanged, int receivedSize)
{
    AnnotationToolStyle& s = m_item->toolStyle;
    suppressBlankClicks(s);
    SerialNumberItem* marker = m_item->resolveSerialStyleTarget();
    if (marker) {
        // Remembering the marker in both fields keeps follow-up changes on the same one.
        s.serialTarget = marker;
        s.serialStyleCandidate = marker;
    }
    if (sizeChanged) {
        if (marker)
            qInfo() << "[Screenshot] serial fontSizeSelected apply" << receivedSize << "to item" << marker;
        else
            qWarning() << "[Screenshot] serial fontSizeSelected: no target item, only update default"
                       << s.serialFontSize;
    }
    m_item->applySerialStyleTo(marker);
}

// Handlers for the mosaic bubble. Shape and brush size also affect the brush cursor, so they go
// through applyWithCursor; effect mode and blur strength restyle regions and leave the cursor
// alone.
void AnnotationToolBarHost::bindMosaicToolBarCallbacks()
{
    MosaicToolBar* bar = m_item->toolStyle.mosaicToolBar;
    if (!bar) {
        qWarning() << "[Screenshot] bindMosaicToolBarCallbacks aborted: mosaicToolBar is null";
        return;
    }
    disconnectMosaicSignals(bar);
    SelectAreaRectItem* item = m_item;
    const QWeakPointer<int> token = item->lifetimeToken().toWeakRef();
    const auto applyWithCursor = [item] {
        item->applyMosaicConfigTo(item->toolStyle.mosaicTarget);
        if (auto* scene = dynamic_cast<GraphicsScene*>(item->scene())) {
            // The scene needs the new size before the refresh, or the cursor would be redrawn with
            // the old one.
            scene->setMosaicPenCursorBrushSize(item->toolStyle.mosaicBrushSize);
            scene->refreshMosaicPenCursorNow();
        }
    };
    QObject::connect(bar, &MosaicToolBar::shapeModeChanged, bar, [item, token, applyWithCursor](int mode) {
        if (!token.toStrongRef())
            return;
        item->toolStyle.mosaicShapeMode = mode;
        screenshotToolSettings().mosaicShapeMode = mode;
        saveScreenshotToolSettings();
        applyWithCursor();
    });
    QObject::connect(bar, &MosaicToolBar::brushSizeChanged, bar, [item, token, applyWithCursor](int size) {
        if (!token.toStrongRef())
            return;
        // Brush sizes are held between 4 and 40: 3 becomes 4, 17 stays 17, 60 becomes 40.
        item->toolStyle.mosaicBrushSize = size < 5 ? 4 : std::min(size, 40);
        screenshotToolSettings().mosaicBrushSize = item->toolStyle.mosaicBrushSize;
        saveScreenshotToolSettings();
        applyWithCursor();
    });
    QObject::connect(bar, &MosaicToolBar::effectModeChanged, bar, [item, token](int mode) {
        if (!token.toStrongRef())
            return;
        item->toolStyle.mosaicEffectMode = mode;
        screenshotToolSettings().mosaicEffectMode = mode;
        saveScreenshotToolSettings();
        item->applyMosaicConfigTo(item->toolStyle.mosaicTarget);
    });
    QObject::connect(bar, &MosaicToolBar::blurStrengthChanged, bar, [item, token](int strength) {
        if (!token.toStrongRef())
            return;
        AnnotationToolStyle& s = item->toolStyle;
        // Held between 2 and 40: a received 1 becomes 2, and 55 becomes 40.
        s.mosaicBlurStrength = strength < 3 ? 2 : std::min(strength, 40);
        // Choosing a strength also switches the effect mode to 1, in the tool style and in the
        // settings, so the strength takes effect whatever mode was set before.
        s.mosaicEffectMode = 1;
        screenshotToolSettings().mosaicBlurStrength = s.mosaicBlurStrength;
        screenshotToolSettings().mosaicEffectMode = 1;
        saveScreenshotToolSettings();
        // Finds the region to change in three steps: the bubble's target, then the selected
        // regions, then the topmost region that shows its edit handles. The first step that finds
        // something ends the search.
        if (s.mosaicTarget) {
            item->applyMosaicConfigTo(s.mosaicTarget);
            return;
        }
        QGraphicsScene* scene = item->scene();
        if (!scene)
            return;
        bool found = false;
        // Changes all selected regions, not just the first, and leaves the bubble's target unset.
        for (QGraphicsItem* selected : scene->selectedItems()) {
            if (selected && selected->type() == MosaicRectItem::Type) {
                item->applyMosaicConfigTo(static_cast<MosaicRectItem*>(selected));
                found = true;
            }
        }
        if (found)
            return;
        qWarning() << "[Screenshot] connect aborted: appliedFromSelection is null";
        // Descending order puts the topmost region first. It also becomes the bubble's target, so
        // the next strength change takes the short way above.
        for (QGraphicsItem* candidate : scene->items(Qt::DescendingOrder)) {
            if (candidate && candidate->data(kItemKindKey).toInt() == int(AnnotationKind::Mosaic)
                && candidate->type() == MosaicRectItem::Type
                && static_cast<MosaicRectItem*>(candidate)->hasVisibleEditHandles()) {
                auto* region = static_cast<MosaicRectItem*>(candidate);
                item->setMosaicToolBarTarget(region);
                item->applyMosaicConfigTo(region);
                break;
            }
        }
    });
}

// Handlers for the eraser bubble. Its settings concern the brush, so they refresh the cursor and
// restyle no item. The clear button is tied to the scene's undo state.
void AnnotationToolBarHost::bindEraserToolBarCallbacks()
{
    MosaicToolBar* bar = m_item->toolStyle.eraserToolBar;
    if (!bar) {
        qWarning() << "[Screenshot] bindEraserToolBarCallbacks aborted: eraserToolBar is null";
        return;
    }
    disconnectMosaicSignals(bar);
    SelectAreaRectItem* item = m_item;
    if (auto* scene = dynamic_cast<GraphicsScene*>(item->scene())) {
        // The earlier link is dropped before a new one is made, so repeated binding leaves one
        // connection.
        QObject::disconnect(scene, &GraphicsScene::undoAvailabilityChanged, bar, nullptr);
        // The signal reports later changes only, so the state at this moment has to be asked for.
        bar->setClearEnabled(scene->hasUndoableItems());
        QObject::connect(scene, &GraphicsScene::undoAvailabilityChanged, bar, &MosaicToolBar::setClearEnabled,
                         Qt::UniqueConnection);
    } else {
        // Without a capture scene there is nothing to clear, so the button is disabled.
        bar->setClearEnabled(false);
    }
    const QWeakPointer<int> token = item->lifetimeToken().toWeakRef();
    const auto refreshCursor = [item] {
        if (auto* scene = dynamic_cast<GraphicsScene*>(item->scene()))
            scene->refreshMosaicPenCursorNow();
    };
    QObject::connect(bar, &MosaicToolBar::shapeModeChanged, bar, [item, token, refreshCursor](int mode) {
        if (!token.toStrongRef())
            return;
        // Folds the mode to 0 or 1: 1 stays 1 and anything else, such as 2 or -1, becomes 0.
        item->toolStyle.eraserShapeMode = mode == 1 ? 1 : 0;
        screenshotToolSettings().eraserShapeMode = item->toolStyle.eraserShapeMode;
        saveScreenshotToolSettings();
        refreshCursor();
    });
    QObject::connect(bar, &MosaicToolBar::brushSizeChanged, bar, [item, token, refreshCursor](int size) {
        if (!token.toStrongRef())
            return;
        // The same limits as the mosaic brush, 4 to 40, kept in a setting of its own.
        item->toolStyle.eraserBrushSize = size < 5 ? 4 : std::min(size, 40);
        screenshotToolSettings().eraserBrushSize = item->toolStyle.eraserBrushSize;
        saveScreenshotToolSettings();
        refreshCursor();
    });
    QObject::connect(bar, &MosaicToolBar::clearRequested, bar, [this, token] {
        if (token.toStrongRef())
            clearAllAnnotations();
    });
}

// Asks for confirmation and then clears the drawn items. This happens in two delayed stages, a
// zero timer and the answer to the question, and what was valid at the click may be gone by
// either; the token and the QPointers are therefore checked again each time.
void AnnotationToolBarHost::clearAllAnnotations()
{
    auto* scene = dynamic_cast<GraphicsScene*>(m_item->scene());
    if (!scene) {
        qWarning() << "[Screenshot] connect aborted: gs is null";
        return;
    }
    const QWeakPointer<int> token = m_item->lifetimeToken().toWeakRef();
    const QPointer<GraphicsScene> guardedScene(scene);
    // The zero timer lets the button's click handler return before the question opens. With the
    // scene as context, the timer does not fire after the scene is destroyed.
    QTimer::singleShot(0, scene, [token, guardedScene] {
        if (!token.toStrongRef() || !guardedScene)
            return;
        QWidget* parent = nullptr;
        QList<QPointer<QGraphicsView>> views;
        for (QGraphicsView* view : guardedScene->views()) {
            if (!view) {
                qWarning() << "[Screenshot] long screenshot confirm: null view skipped";
                continue;
            }
            // The first view's window becomes the parent of the question; with no view it stays
            // null.
            if (!parent)
                parent = view->window();
            view->setAttribute(Qt::WA_TransparentForMouseEvents, true);
            views.append(view);
        }
        // The question is non-modal: the overlay takes no clicks until it is answered.
        ScreenshotNonModal::askYesNo(parent, ScreenshotLanguage::trSettings("toolbar.clear"),
                                     ScreenshotLanguage::trSettings("toolbar.clearQuestion"),
                                     [views, guardedScene](bool yes) {
                                         // Mouse input comes back for both answers; doing this for
                                         // yes alone would leave the overlay dead after a no. A
                                         // view closed in the meantime has a null QPointer and is
                                         // skipped.
                                         for (const QPointer<QGraphicsView>& view : views) {
                                             if (view)
                                                 view->setAttribute(Qt::WA_TransparentForMouseEvents, false);
                                         }
                                         if (yes && guardedScene)
                                             guardedScene->clearDrawItems();
                                     });
    });
}

// Cuts the style signals of the bubbles that exist. The main toolbar and layoutChanged are not
// covered: their connections use the bar as context and end when it is deleted.
void AnnotationToolBarHost::clearToolBarCallbacks()
{
    AnnotationToolStyle& s = m_item->toolStyle;
    for (RectToolBar* bar : {s.rectToolBar, s.ellipseToolBar, s.arrowToolBar}) {
        if (bar)
            disconnectStrokeSignals(bar);
    }
    if (s.textToolBar)
        disconnectTextSignals(s.textToolBar);
    if (s.penToolBar)
        disconnectStrokeSignals(s.penToolBar);
    if (s.serialToolBar)
        disconnectSerialSignals(s.serialToolBar);
    for (MosaicToolBar* bar : {s.mosaicToolBar, s.eraserToolBar}) {
        if (bar)
            disconnectMosaicSignals(bar);
    }
}

// Takes down the toolbars in a fixed order: make late slots harmless, cut the links from the
// scene, reset targets and tool flags, and delete the widgets last, because the earlier steps
// still use them. A second call returns at once. The caller may pass the scene; with null the
// item's own is used.
void AnnotationToolBarHost::destroyToolBarsNow(GraphicsScene* scene)
{
    if (m_item->toolBarsDestroyed())
        return;
    m_item->stopToolBarLayoutTimer();
    // From here on, slots that check the token return early, even if a signal arrives during the
    // steps below.
    m_item->lifetimeToken().reset();
    AnnotationToolStyle& s = m_item->toolStyle;
    if (!scene)
        scene = dynamic_cast<GraphicsScene*>(m_item->scene());
    // A reference to the item's field, so destroyProxyWidgetNow sets the field itself to null and
    // not a copy.
    MainToolBar*& bar = m_item->ownMainToolBarField();
    if (scene) {
        if (bar) {
            m_item->disconnectRecorderState();
            // These links start at the scene, which may outlive the bars, so they are cut here and
            // not left to the bars' deletion.
            QObject::disconnect(scene, &GraphicsScene::recorderStateChanged, bar, nullptr);
            QObject::disconnect(scene, &GraphicsScene::undoAvailabilityChanged, bar, nullptr);
        }
        if (s.eraserToolBar)
            QObject::disconnect(scene, &GraphicsScene::undoAvailabilityChanged, s.eraserToolBar, nullptr);
    }
    // Set before the rest of the teardown, so code reached from it that asks toolBarsDestroyed, as
    // updateToolBarsForTargetItem does, backs out.
    m_item->markToolBarsDestroyed();
    clearToolBarCallbacks();
    // Targets are forgotten while the bubbles still exist, before the fields they work on turn
    // null.
    m_item->clearToolBarTargets();
    // Going through pointers lets one loop reset the eight tool flags; a new tool's flag has to be
    // added to this list.
    for (bool* active : {&s.rectToolActive, &s.ellipseToolActive, &s.arrowToolActive, &s.textToolActive,
                         &s.serialToolActive, &s.mosaicToolActive, &s.eraserToolActive, &s.penToolActive})
        *active = false;
    m_item->leaveImageEditPresentation();
    // Each pair goes through the same helper, which accepts null, so bubbles that were never
    // opened need no check. A new bubble needs its own line here.
    destroyProxyWidgetNow(m_item->mainToolBarProxyField(), bar);
    destroyProxyWidgetNow(s.rectToolBarProxyWidget, s.rectToolBar);
    destroyProxyWidgetNow(s.ellipseToolBarProxyWidget, s.ellipseToolBar);
    destroyProxyWidgetNow(s.arrowToolBarProxyWidget, s.arrowToolBar);
    destroyProxyWidgetNow(s.textToolBarProxyWidget, s.textToolBar);
    destroyProxyWidgetNow(s.serialToolBarProxyWidget, s.serialToolBar);
    destroyProxyWidgetNow(s.mosaicToolBarProxyWidget, s.mosaicToolBar);
    destroyProxyWidgetNow(s.eraserToolBarProxyWidget, s.eraserToolBar);
    destroyProxyWidgetNow(s.penToolBarProxyWidget, s.penToolBar);
}
