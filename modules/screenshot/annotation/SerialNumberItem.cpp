/*
 * Draws a numbered circle with an optional text bubble to its right and lets that text be edited
 * in place. The marker paints circle and bubble; the invisible suffixBox only supplies the
 * bubble's rectangle and, by being shown or hidden, tells whether editing is on. The label child
 * holds, paints and edits the text, reporting changes back. updateLayout derives every rectangle
 * from font size, text and input-method preedit, and has to run after any of them changes. Clicks
 * open the editor through a queued call, and loss of focus closes it.
 */
#include "SerialNumberItem.h"

#include "OutsideSelectionShade.h"
#include "AnnotationSceneHost.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QGraphicsRectItem>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsTextItem>
#include <QGraphicsView>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QStyleOptionGraphicsItem>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

namespace {

const QColor kBubbleColor(42, 42, 42, 230);
const QColor kBubbleTextColor(QStringLiteral("#F8FAFC"));

void applySceneCursor(QGraphicsScene* scene, Qt::CursorShape shape)
{
    if (!scene) {
        qWarning() << "[Screenshot] SerialNumberItem: applySceneCursor aborted (scene null)";
        return;
    }
    for (QGraphicsView* view : scene->views()) {
        if (!view) {
            qWarning() << "[Screenshot] SerialNumberItem: null view in scene, skipped";
            continue;
        }
        // The viewport is a widget of its own and the one under the mouse, so it gets the shape as
        // well as the view.
        view->setCursor(shape);
        if (view->viewport())
            view->viewport()->setCursor(shape);
    }
}

} // namespace

// The marker's label: an editable text item that reports its edits to the marker.
class SerialEditableTextItem : public QGraphicsTextItem
{
public:
    SerialEditableTextItem(SerialNumberItem* marker)
        : QGraphicsTextItem(marker)
        , owner(marker)
    {
    }
    // Set to null by the marker's destructor, so every use checks it.
    SerialNumberItem* owner = nullptr;

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override
    {
        QStyleOptionGraphicsItem plain(*option);
        // Without these states the base class draws no dashed frame around the label.
        plain.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
        painter->save();
        painter->setClipRect(owner ? owner->textEditorClipRect() : boundingRect(), Qt::IntersectClip);
        // The caret is edit chrome: an exported image shows the label only.
        if (AnnotationSceneHost::isExportRendering(scene())) {
            const auto flags = textInteractionFlags();
            setTextInteractionFlags(Qt::NoTextInteraction);
            QGraphicsTextItem::paint(painter, &plain, widget);
            setTextInteractionFlags(flags);
        } else {
            QGraphicsTextItem::paint(painter, &plain, widget);
        }
        painter->restore();
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // Backspace and Delete are carried out by the marker, so they must not reach the base
        // class too and delete twice.
        if (owner && owner->handleEditDeleteKey(event->key())) {
            event->accept();
            return;
        }
        // The base class changes the text first; only then can the layout measure the new width.
        QGraphicsTextItem::keyPressEvent(event);
        if (owner)
            owner->refreshTextLayout();
    }
    void focusOutEvent(QFocusEvent* event) override
    {
        // The editor stays open while the mouse is over the serial tool bar or its size menu, so a
        // style can be chosen during editing.
        QGraphicsTextItem::focusOutEvent(event);
        if (owner && !owner->focusIsMovingToSerialToolBar())
            owner->hideTextEditor();
    }
    void inputMethodEvent(QInputMethodEvent* event) override
    {
        // Text still being composed is not part of toPlainText(), so the marker keeps it
        // separately for measuring. On commit the preedit is empty and the base class inserts the
        // final text before the layout is refreshed.
        if (owner)
            owner->setImePreedit(event ? event->preeditString() : QString());
        QGraphicsTextItem::inputMethodEvent(event);
        if (owner)
            owner->refreshTextLayout();
    }
};

SerialNumberItem::SerialNumberItem(int n, const QPointF& pos, QGraphicsItem* parent)
    : QGraphicsItem(parent)
    , number(n)
{
    setCacheMode(QGraphicsItem::NoCache);
    setData(kItemKindKey, int(AnnotationKind::Serial));
    // A graphics effect covers an item together with its children, so the label is shaded along
    // with the circle.
    OutsideSelectionShade::install(this);
    setPos(pos);
    setFlag(QGraphicsItem::ItemIsFocusable, true);
    setFlag(QGraphicsItem::ItemIsMovable, false);
    setFlag(QGraphicsItem::ItemIsSelectable, true);
    setAcceptHoverEvents(true);
    setAcceptedMouseButtons(Qt::LeftButton);
    // Has neither pen nor brush: it is geometry only, and paint draws the visible bubble from it.
    suffixBox = new QGraphicsRectItem(this);
    suffixBox->setPen(Qt::NoPen);
    suffixBox->setBrush(Qt::NoBrush);
    auto* label = new SerialEditableTextItem(this);
    suffixTextItem = label;
    // A single blank counts as empty in suffixTextIsEmpty, and beginTextEdit removes it.
    label->setPlainText(QStringLiteral(" "));
    label->setFlag(QGraphicsItem::ItemIsFocusable, true);
    label->setTextInteractionFlags(Qt::TextEditorInteraction);
    // With no document margin the text sits exactly where updateLayout puts it.
    label->document()->setDocumentMargin(0);
    QTextOption option = label->document()->defaultTextOption();
    // The label stays on one line, and the box grows wider instead.
    option.setWrapMode(QTextOption::NoWrap);
    label->document()->setDefaultTextOption(option);
    applySuffixTextStyle();
    updateLayout();
    hideTextEditor();
}

SerialNumberItem::~SerialNumberItem()
{
    // The base destructor deletes the children after this part of the marker is gone. Clearing
    // owner keeps late events of the label, such as a focus-out, from calling into it.
    if (auto* label = static_cast<SerialEditableTextItem*>(suffixTextItem))
        label->owner = nullptr;
    imePreedit.clear();
}

QGraphicsTextItem* SerialNumberItem::suffixItem() const
{
    return suffixTextItem;
}

QString SerialNumberItem::suffixText() const
{
    return suffixTextItem ? suffixTextItem->toPlainText() : QString();
}

QRectF SerialNumberItem::mappedBox() const
{
    // The box in the marker's coordinates, whose origin is the circle's centre.
    return suffixBox ? suffixBox->mapRectToParent(suffixBox->rect()) : QRectF();
}

void SerialNumberItem::updateLayout()
{
    // boundingRect comes from dragRect, so the scene must be told before that changes.
    prepareGeometryChange();
    // Font size 20 gives a radius of 13 and a height of 30; size 10 would give 6.5 and 20 and is
    // raised to 8 and 24.
    radius = std::max(8.0, 0.65 * m_fontSize);
    const double h = std::max(m_fontSize + 10, 24);
    QFont font;
    font.setPixelSize(m_fontSize);
    double w = h;
    if (suffixTextItem) {
        const QString text = suffixTextItem->toPlainText() + imePreedit;
        const double advance = text.isEmpty() ? 0 : QFontMetricsF(font).horizontalAdvance(text);
        // Adds 8 of padding on each side and another 8 while editing: a text 50 wide makes a box
        // of 66, or 74 in the editor. The box is never narrower than it is high.
        w = std::max(advance + 16 + (isTextEditorVisible() ? 8 : 0), h);
    }
    if (suffixBox) {
        suffixBox->setRect(0, 0, w, h);
        // Centres the box vertically on the circle and leaves 10 between them, 5 of which the
        // bubble's pointer takes up.
        suffixBox->setPos(radius + 10, -h / 2);
    }
    if (suffixTextItem) {
        suffixTextItem->setFont(font);
        suffixTextItem->document()->setDefaultFont(font);
        const double tw = std::max(w - 16, 1.0);
        suffixTextItem->setTextWidth(tw);
        suffixTextItem->document()->setPageSize(QSizeF(tw, h));
        // Both children share the marker's coordinates, so radius + 18 is the box's left edge plus
        // its padding of 8. The second term centres the line of text in the box.
        suffixTextItem->setPos(radius + 18, (h - QFontMetricsF(font).height()) / 2 - h / 2);
    }
    const QRectF c(-radius, -radius, 2 * radius, 2 * radius);
    const QRectF b = mappedBox();
    // The box counts here even while it is hidden or has no text. From this region textHitRect,
    // dragRect and boundingRect are widened in steps, and the dashed frame is drawn just inside
    // dragRect.
    regionRect = b.isNull() ? c : c.united(b);
    textHitRect = b.adjusted(-4, -2, 4, 2);
    dragRect = regionRect.adjusted(-6, -4, 6, 4);
}

void SerialNumberItem::refreshTextLayout()
{
    updateLayout();
    update();
}

QRectF SerialNumberItem::boundingRect() const
{
    return dragRect.adjusted(-2, -2, 2, 2);
}

QPainterPath SerialNumberItem::shape() const
{
    QPainterPath path;
    path.addEllipse(QRectF(-radius, -radius, 2 * radius, 2 * radius));
    // Without text and outside editing only the circle takes the mouse, not the empty space beside
    // it.
    if (!suffixTextIsEmpty() || isTextEditorVisible())
        path.addRect(mappedBox());
    return path;
}

void SerialNumberItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    const bool exporting = AnnotationSceneHost::isExportRendering(scene());
    // An export is drawn as if no editor were open, so an empty label leaves no bubble in the
    // image.
    const bool editing = isTextEditorVisible() && !exporting;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (suffixBox && (editing || !suffixTextIsEmpty())) {
        const QRectF b = mappedBox();
        QPainterPath bubble;
        bubble.addRoundedRect(b, 4, 4);
        QPainterPath pointer;
        pointer.moveTo(b.left() - 5, b.center().y());
        pointer.lineTo(b.left() + 1, b.center().y() - 6);
        pointer.lineTo(b.left() + 1, b.center().y() + 6);
        pointer.closeSubpath();
        // The pointer reaches 1 into the bubble; uniting them first keeps the translucent colour
        // even across the overlap.
        painter->fillPath(bubble.united(pointer), kBubbleColor);
        if (editing) {
            QPen dashed(Qt::white, 1, Qt::DashLine);
            // A cosmetic pen stays one pixel wide at any view scale.
            dashed.setCosmetic(true);
            painter->setPen(dashed);
            painter->setBrush(Qt::NoBrush);
            painter->drawRoundedRect(b.adjusted(4, 2.5, -4, -2.5), 3, 3);
        }
    }
    const QRectF c(-radius, -radius, 2 * radius, 2 * radius);
    painter->setPen(Qt::NoPen);
    painter->setBrush(m_fillColor);
    painter->drawEllipse(c);
    QFont font = painter->font();
    font.setWeight(QFont::Bold);
    font.setPixelSize(std::max(10, m_fontSize));
    painter->setFont(font);
    painter->setPen(numberColor);
    painter->drawText(c, Qt::AlignCenter, QString::number(number));
    // Frames the marker while it is selected or hovered. The move feedback alone does not bring up
    // the frame during editing, and an export leaves it out.
    if (!exporting && (isSelected() || data(kItemHoverKey).toInt() == 1 || (moveCursorFeedback && !editing))) {
        QPen outline(m_fillColor.isValid() ? m_fillColor : QColor(0xef, 0x44, 0x44), 1, Qt::DashLine);
        outline.setCosmetic(true);
        painter->setPen(outline);
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(dragRect.adjusted(0.5, 0.5, -0.5, -0.5));
    }
    painter->restore();
}

void SerialNumberItem::applyStyle(int fontSize, const QColor& fillColor)
{
    // Sizes up to 10 become 10, while 11 and above are kept.
    m_fontSize = fontSize < 11 ? 10 : fontSize;
    if (fillColor.isValid())
        m_fillColor = fillColor;
    updateLayout();
    applySuffixTextStyle();
    // Measures again because applySuffixTextStyle has set the text and font anew.
    updateLayout();
    if (suffixTextItem)
        suffixTextItem->update();
    update();
    qInfo() << "[Screenshot][SerialNumberItem] applyStyle fontSize=" << m_fontSize << "radius=" << radius
            << "fill=" << m_fillColor.name();
}

void SerialNumberItem::applySuffixTextStyle()
{
    if (!suffixTextItem) {
        qWarning() << "[Screenshot][SerialNumberItem] aborted: suffixTextItem is null";
        return;
    }
    QFont font;
    font.setPixelSize(m_fontSize);
    suffixTextItem->setFont(font);
    suffixTextItem->document()->setDefaultFont(font);
    suffixTextItem->setDefaultTextColor(kBubbleTextColor);
    // Sets the same text again, which resets the undo history and the caret. The caret therefore
    // goes to the end below, also when the style changes in the middle of editing.
    suffixTextItem->setPlainText(suffixTextItem->toPlainText());
    QTextCharFormat format;
    format.setFont(font);
    format.setProperty(QTextFormat::FontPixelSize, m_fontSize);
    format.setForeground(kBubbleTextColor);
    QTextCursor cursor(suffixTextItem->document());
    cursor.select(QTextCursor::Document);
    // The default font does not give existing characters their colour and size, so the format is
    // merged into them. The block format does the same for an empty label, which has no characters
    // to carry it.
    cursor.mergeCharFormat(format);
    cursor.mergeBlockCharFormat(format);
    cursor.clearSelection();
    cursor.movePosition(QTextCursor::End);
    suffixTextItem->setTextCursor(cursor);
}

bool SerialNumberItem::isTextEditorVisible() const
{
    // The box's visibility is the editing state. The result is false as long as the marker is in
    // no scene, as in the constructor, or is itself hidden.
    return suffixBox && scene() && suffixBox->scene() == scene() && suffixBox->isVisible();
}

bool SerialNumberItem::suffixTextIsEmpty() const
{
    return !suffixTextItem || suffixTextItem->toPlainText().trimmed().isEmpty();
}

QRectF SerialNumberItem::textEditorClipRect() const
{
    if (!suffixBox || !suffixTextItem)
        return QRectF();
    // The inset of 8 matches the padding in updateLayout, so long text cannot run over the
    // bubble's edge. The label clips in its own coordinates, hence the mapping.
    const QRectF inset = suffixBox->rect().adjusted(8, 5, -8, -5);
    return suffixTextItem->mapRectFromItem(suffixBox, inset);
}

bool SerialNumberItem::isInteractionSafe() const
{
    QGraphicsScene* s = scene();
    if (!s)
        return false;
    const QList<QGraphicsItem*> all = s->items();
    // True only when the marker and those of its two children that exist are all listed by the
    // scene.
    return all.contains(const_cast<SerialNumberItem*>(this)) && (!suffixBox || all.contains(suffixBox))
        && (!suffixTextItem || all.contains(suffixTextItem));
}

bool SerialNumberItem::hitTestCircle(const QPointF& p) const
{
    // Compares squares, which spares the root; p is relative to the centre.
    return p.x() * p.x() + p.y() * p.y() <= radius * radius;
}

bool SerialNumberItem::hitTestRegion(const QPointF& scenePoint) const
{
    // Uses the wider dragRect, so points up to 6 beside the region still count; hitTestDragLocal
    // keeps to regionRect.
    return dragRect.contains(mapFromScene(scenePoint));
}

bool SerialNumberItem::hitTestDragLocal(const QPointF& p) const
{
    // While editing, the text area belongs to the caret and selection, so a drag can start only
    // outside it.
    if (isTextEditorVisible() && textHitRect.contains(p))
        return false;
    return regionRect.contains(p);
}

bool SerialNumberItem::hitTestDragRegion(const QPointF& scenePoint) const
{
    return hitTestDragLocal(mapFromScene(scenePoint));
}

void SerialNumberItem::scheduleBeginTextEdit()
{
    AnnotationSceneHost* s = AnnotationSceneHost::of(scene());
    if (!scene()) {
        qWarning() << "[Screenshot][SerialNumberItem] scheduleBeginTextEdit aborted: scene is null";
        return;
    }
    // The zero timer runs after the current mouse event is done. The scene is its context object,
    // so a scene destroyed before then cancels the call.
    QPointer<QGraphicsScene> guard(scene());
    SerialNumberItem* marker = this;
    QTimer::singleShot(0, scene(), [guard, marker, s]() {
        // The marker is only compared until it is found among the scene's items again.
        if (!guard || !guard->items().contains(marker))
            return;
        if (s && s->isCreatingDrawItem())
            return;
        if (marker->type() == SerialNumberItem::Type)
            marker->beginTextEdit();
    });
}

void SerialNumberItem::beginTextEdit()
{
    if (!suffixTextItem) {
        qWarning() << "[Screenshot][SerialNumberItem] aborted: suffixTextItem is null";
        return;
    }
    // Comes first because it switches editing on: updateLayout below reads it and adds the extra
    // width.
    if (suffixBox)
        suffixBox->setVisible(true);
    // hideTextEditor took these flags away.
    suffixTextItem->setTextInteractionFlags(Qt::TextEditorInteraction);
    suffixTextItem->setFlag(QGraphicsItem::ItemIsFocusable, true);
    if (QGraphicsScene* s = scene()) {
        for (QGraphicsView* view : s->views()) {
            if (!view) {
                qWarning() << "[Screenshot][SerialNumberItem] beginTextEdit skipped: view is null";
                continue;
            }
            // Keys reach the scene's focus item only through a view that has the focus itself.
            view->setFocus();
        }
        s->setFocusItem(suffixTextItem);
    } else {
        qWarning() << "[Screenshot][SerialNumberItem] beginTextEdit aborted: scene is null";
    }
    suffixTextItem->setFocus();
    // Drops the placeholder blank so that typing starts in an empty label. Setting text moves the
    // caret, so it is put at the end afterwards.
    if (suffixTextItem->toPlainText().trimmed().isEmpty())
        suffixTextItem->setPlainText(QString());
    QTextCursor cursor = suffixTextItem->textCursor();
    cursor.movePosition(QTextCursor::End);
    suffixTextItem->setTextCursor(cursor);
    updateLayout();
    update();
    clearMoveCursorFeedback();
}

void SerialNumberItem::hideTextEditor()
{
    // Unfinished composition must not keep widening the box after the editor closes.
    imePreedit.clear();
    if (!suffixTextItem) {
        qWarning() << "[Screenshot][SerialNumberItem] aborted: suffixTextItem is null";
        return;
    }
    // Hides only the box, which ends editing; the label is a separate child and stays visible,
    // with paint drawing its bubble as long as there is text.
    if (suffixBox)
        suffixBox->setVisible(false);
    suffixTextItem->setTextInteractionFlags(Qt::NoTextInteraction);
    QTextCursor cursor = suffixTextItem->textCursor();
    cursor.clearSelection();
    suffixTextItem->setTextCursor(cursor);
    // Has to follow the hiding, so the box loses the 8 it had for editing.
    updateLayout();
    update();
}

bool SerialNumberItem::handleEditDeleteKey(int key)
{
    // False hands the key on to the text item; true means it was used, even if there was nothing
    // to delete.
    if (!isTextEditorVisible() || (key != Qt::Key_Backspace && key != Qt::Key_Delete) || !suffixTextItem)
        return false;
    QTextCursor cursor = suffixTextItem->textCursor();
    if (cursor.hasSelection())
        cursor.removeSelectedText();
    else if (key == Qt::Key_Backspace)
        cursor.deletePreviousChar();
    else
        cursor.deleteChar();
    // textCursor() returns a copy, so the caret moves only when the copy is set back.
    suffixTextItem->setTextCursor(cursor);
    updateLayout();
    update();
    return true;
}

bool SerialNumberItem::focusIsMovingToSerialToolBar() const
{
    // Looks at what lies under the mouse, not at the widget gaining focus. Walking up the parents
    // makes a button inside the bar count as the bar.
    for (QWidget* w = QApplication::widgetAt(QCursor::pos()); w; w = w->parentWidget()) {
        if (w->objectName() == QLatin1String("screenshotSerialToolBar")
            || w->objectName() == QLatin1String("screenshotSerialSizeMenu"))
            return true;
    }
    return false;
}

void SerialNumberItem::clearMoveCursorFeedback()
{
    moveCursorFeedback = false;
    unsetCursor();
    // A selected marker keeps its hover value and with it the frame.
    if (!isSelected())
        setData(kItemHoverKey, 2);
    update();
}

void SerialNumberItem::updateHoverCursor(const QPointF& localPoint)
{
    if (hitTestDragLocal(localPoint)) {
        moveCursorFeedback = true;
        setData(kItemHoverKey, 1);
        applySceneCursor(scene(), Qt::SizeAllCursor);
        update();
    } else {
        clearMoveCursorFeedback();
        applySceneCursor(scene(), Qt::ArrowCursor);
    }
}

void SerialNumberItem::edgeCheckEvent(MouseEventType type, const QPointF& scenePoint)
{
    const bool inside = hitTestDragRegion(scenePoint);
    if (type == MouseEventType::Release) {
        // The marker is movable only between a press inside the drag region and the release, so no
        // later event can move it by accident.
        setFlag(QGraphicsItem::ItemIsMovable, false);
        setData(kItemHoverKey, 2);
        moveCursorFeedback = false;
        unsetCursor();
    } else if (type == MouseEventType::Move) {
        setData(kItemHoverKey, inside ? 1 : 2);
        moveCursorFeedback = inside;
    } else if (type == MouseEventType::Press) {
        setFlag(QGraphicsItem::ItemIsMovable, inside);
        setData(kItemHoverKey, inside ? 1 : 2);
    }
    update();
}

QVariant SerialNumberItem::itemChange(GraphicsItemChange change, const QVariant& value)
{
    if (change == QGraphicsItem::ItemSelectedHasChanged) {
        if (value.toBool())
            setData(kItemHoverKey, 1);
        else if (data(kItemHoverKey).toInt() == 1 && !moveCursorFeedback)
            setData(kItemHoverKey, 2);
        update();
    }
    return QGraphicsItem::itemChange(change, value);
}

void SerialNumberItem::hoverEnterEvent(QGraphicsSceneHoverEvent* event)
{
    moveCursorFeedback = true;
    updateHoverCursor(event->pos());
    QGraphicsItem::hoverEnterEvent(event);
}

void SerialNumberItem::hoverMoveEvent(QGraphicsSceneHoverEvent* event)
{
    moveCursorFeedback = hitTestDragLocal(event->pos());
    updateHoverCursor(event->pos());
    QGraphicsItem::hoverMoveEvent(event);
}

void SerialNumberItem::hoverLeaveEvent(QGraphicsSceneHoverEvent* event)
{
    clearMoveCursorFeedback();
    applySceneCursor(scene(), Qt::ArrowCursor);
    QGraphicsItem::hoverLeaveEvent(event);
}

void SerialNumberItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    clickPending = false;
    if (flags() & QGraphicsItem::ItemIsSelectable)
        setSelected(true);
    // A press on the text area opens the editor and returns before the base handler, so it cannot
    // begin a drag.
    if (textHitRect.contains(event->pos())) {
        moveCursorFeedback = false;
        unsetCursor();
        setData(kItemHoverKey, 1);
        scheduleBeginTextEdit();
        update();
        event->accept();
        return;
    }
    // A press on the circle of a marker without text may become a click that opens the editor; the
    // release decides.
    if (!isTextEditorVisible() && suffixTextIsEmpty() && hitTestCircle(event->pos())) {
        pressPos = event->pos();
        clickPending = true;
    }
    QGraphicsItem::mousePressEvent(event);
}

void SerialNumberItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    // A move event farther than 4 from the press, in the marker's own coordinates, cancels the
    // click for good, even if the pointer comes back. Exactly 4 still counts as a click.
    if (clickPending && QLineF(event->pos(), pressPos).length() > 4)
        clickPending = false;
    QGraphicsItem::mouseMoveEvent(event);
}

void SerialNumberItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    if (clickPending && QLineF(event->pos(), pressPos).length() <= 4) {
        clickPending = false;
        clearMoveCursorFeedback();
        // Queued rather than called directly, so the editor takes the focus after this release has
        // been handled.
        scheduleBeginTextEdit();
        event->accept();
        return;
    }
    clickPending = false;
    QGraphicsItem::mouseReleaseEvent(event);
}
