/*
 * Holds an annotation's text twice: in a QTextEdit inside a proxy widget for typing, and in the
 * item's own document for display and export. beginTextEdit copies the item's text into the
 * editor, textChanged leads to updateSize, which measures the box and keeps it inside the
 * selection, and finishEditing copies the text back and hides the proxy. applyTextStyle writes the
 * style fields into both documents and rebuilds the item's HTML from the editor's text, so the
 * editor must hold the right text before it is called. The editor's key, input method and focus
 * events arrive through eventFilter.
 */
#include "TextItem.h"

#include "OutsideSelectionShade.h"
#include "AnnotationSceneHost.h"
#include "DestroyGraphicsItem.h"
#include "ScreenshotToolSettings.h"

#include <velkit/VelkitStyle.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QStyleOptionGraphicsItem>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <cmath>

namespace {

// applyTextStyle fills in %1 background, %2 text colour and %3 weight; the one value for %1 goes
// into both places.
const char* kEditorSheet =
    "QTextEdit{  background:%1;  border:none;  border-radius:3px;  color:%2;  font-weight:%3;  "
    "selection-background-color:#2563eb;  selection-color:#ffffff;  padding:0px;  margin:0px;}"
    "QTextEdit::viewport{background:%1;}";
// The text for %6 must already be escaped. All six values go in with a single arg() call, so a
// "%1" typed by the user is left as it is.
const char* kSpan = "<span style=\"font-family:'%1'; font-size:%2pt; font-weight:%3; color:%4; background-color:%5;\">%6</span>";

// Above the selection frame and every annotation while the text is edited again.
constexpr qreal kEditingZ = 100;

// `wrapWidth` 0: one line per line typed; otherwise lines wrap to boxes of that width.
void applyEqualTextPadding(QGraphicsTextItem* item, QTextEdit* edit, qreal wrapWidth = 0)
{
    // The wrapping mode prefers word boundaries but may break inside a word, so one long word
    // cannot stick out of the box.
    const QTextOption::WrapMode wrap = wrapWidth > 0 ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap;
    if (item) {
        // This margin of 6 on every side is the 12 that measuredTextSize adds to width and height;
        // the two must change together.
        item->document()->setDocumentMargin(6);
        QTextOption option = item->document()->defaultTextOption();
        option.setWrapMode(wrap);
        item->document()->setDefaultTextOption(option);
        item->setTextWidth(wrapWidth > 0 ? wrapWidth : -1);
    }
    if (edit) {
        edit->document()->setDocumentMargin(6);
        edit->setWordWrapMode(wrap);
        if (wrapWidth > 0) {
            edit->setLineWrapMode(QTextEdit::FixedPixelWidth);
            // The cast loses nothing for widths from keepInsideAnnotationBounds, which rounds them
            // down to whole numbers first.
            edit->setLineWrapColumnOrWidth(int(wrapWidth));
        } else {
            edit->setLineWrapMode(QTextEdit::NoWrap);
        }
    }
}

int weightOf(bool bold)
{
    return bold ? 700 : 400;
}

} // namespace

// Takes the widest line and the number of lines, then adds 12 for the margins, with 25 as the
// least for each side. Three lines, the widest 80, at a line spacing of 20 give 92 by 72. Empty
// text still splits into one part, so it gets the width of a space and the height of one line
// before the margins and the minimum apply.
QSizeF TextItem::measuredTextSize(const QFont& font, const QString& text)
{
    const QFontMetricsF metrics(font);
    const QStringList parts = text.split(QLatin1Char('\n'));
    double width = metrics.horizontalAdvance(QLatin1Char(' '));
    for (QString part : parts) {
        part.remove(QLatin1Char('\r'));
        width = std::max(width, metrics.horizontalAdvance(part));
    }
    const int lines = std::max(1, int(parts.size()));
    const double height = lines >= 2 ? lines * metrics.lineSpacing() : metrics.height();
    return QSizeF(std::max(width + 12, 25.0), std::max(height + 12, 25.0));
}

TextItem::TextItem(QPointF pos, QGraphicsItem* parent)
    : TextItem(pos, QString(), parent)
{
}

TextItem::TextItem(QPointF pos, const QString& text, QGraphicsItem* parent)
    : QGraphicsTextItem(parent)
    , initialPos(pos)
{
    setUp(text);
}

void TextItem::setUp(const QString& text)
{
    setPos(initialPos);
    setCacheMode(QGraphicsItem::NoCache);
    setAcceptedMouseButtons(Qt::AllButtons);
    setAcceptHoverEvents(true);
    setFlag(QGraphicsItem::ItemIsSelectable, true);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setData(kItemKindKey, int(AnnotationKind::Text));
    OutsideSelectionShade::install(this);
    setData(kItemUuidKey, QUuid::createUuid().toString());
    const QString stored = screenshotToolSettings().textFontFamily;
    const QString family = stored.isEmpty() ? defaultUiFontFamily() : stored;
    // Sets the style fields before the editor is created. The second call, after setPlainText,
    // passes them again to style the editor and build the item's HTML from its text.
    applyTextStyle(false, false, family, 16, QColor(0xef, 0x44, 0x44));

    textEdit = new QTextEdit();
    textEdit->setAcceptRichText(false);
    textEdit->setLineWrapMode(QTextEdit::NoWrap);
    textEdit->setWordWrapMode(QTextOption::NoWrap);
    textEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    textEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    textEdit->setCursorWidth(3);
    // Only a starting size: the later applyTextStyle call ends in updateSize, which replaces it.
    const QSize initial = measuredTextSize(textEdit->font(), textEdit->toPlainText()).toSize();
    textEdit->setMinimumSize(initial);
    textEdit->resize(initial);
    textEdit->setContentsMargins(0, 0, 0, 0);
    textEdit->setFrameStyle(QFrame::NoFrame);
    applyEqualTextPadding(nullptr, textEdit);

    textProxyWidget = new QGraphicsProxyWidget(this);
    // The proxy takes ownership of the editor here, which the destructor relies on.
    textProxyWidget->setWidget(textEdit);
    placeProxy();

    textEdit->setPlainText(text);
    applyTextStyle(bold, highlighted, m_fontFamily, m_fontSize, m_textColor);
    textProxyWidget->show();
    update();
    textEdit->setFocus();
    textEdit->moveCursor(QTextCursor::End);
    textEdit->installEventFilter(this);
    // Connected after the text is set, so the setPlainText above does not trigger updateSize; the
    // style call has already run it.
    connect(textEdit, &QTextEdit::textChanged, this, &TextItem::updateSize);
}

TextItem::~TextItem()
{
    if (textEdit) {
        // Filter and connections go first. Otherwise the clearFocus below would send a FocusOut
        // through eventFilter and run finishEditing on an item that is being destroyed.
        textEdit->removeEventFilter(this);
        disconnect(textEdit, nullptr, this, nullptr);
        if (QWidget::mouseGrabber() == textEdit)
            textEdit->releaseMouse();
        if (QWidget::keyboardGrabber() == textEdit)
            textEdit->releaseKeyboard();
        textEdit->clearFocus();
        textEdit->hide();
    }
    if (textProxyWidget) {
        textProxyWidget->clearFocus();
        textProxyWidget->hide();
        destroyGraphicsItem(textProxyWidget, nullptr); // owns the editor
    } else {
        // With no proxy nothing else owns the editor; deleting a null pointer does nothing.
        delete textEdit;
    }
    textProxyWidget = nullptr;
    textEdit = nullptr;
}

void TextItem::placeProxy()
{
    if (!textProxyWidget)
        return;
    textProxyWidget->setGeometry(QRectF(QPointF(0, 0), textBoxSize));
}

QTextCharFormat TextItem::makeTextCharFormat() const
{
    QTextCharFormat format;
    format.setFontFamilies({m_fontFamily});
    format.setFontPointSize(m_fontSize);
    format.setFontWeight(weightOf(bold));
    // With highlighting on, the chosen colour fills the box, so the letters turn white to stand
    // out from it.
    format.setForeground(highlighted ? QColor(Qt::white) : m_textColor);
    format.setBackground(Qt::NoBrush);
    return format;
}

// An empty family, a size of 0 or less or an invalid colour keeps the current value, while both
// flags are always taken over. Callers that only want the style applied again pass the fields
// themselves.
void TextItem::applyTextStyle(bool boldFlag, bool highlight, const QString& family, int size, const QColor& colour)
{
    bold = boldFlag;
    highlighted = highlight;
    if (!family.isEmpty())
        m_fontFamily = family;
    if (size > 0)
        m_fontSize = size;
    if (colour.isValid())
        m_textColor = colour;

    QFont itemFont = font();
    itemFont.setFamilies({m_fontFamily});
    itemFont.setPointSize(m_fontSize);
    itemFont.setWeight(QFont::Weight(weightOf(bold)));
    setFont(itemFont);
    QTextCursor all(document());
    all.select(QTextCursor::Document);
    all.mergeCharFormat(makeTextCharFormat());

    if (textEdit) {
        // Font and format changes can emit textChanged. Blocking it keeps updateSize from running
        // on a half-applied style; it is called once near the end instead.
        const QSignalBlocker blocker(textEdit);
        textEdit->setFont(itemFont);
        syncEditCharFormat();
    }
    setDefaultTextColor(highlighted ? QColor(Qt::white) : m_textColor);
    if (textEdit) {
        // With highlighting on and the colour #ef4444, the editor shows white text on red; with it
        // off, red text on white.
        const QColor base = highlighted ? m_textColor : QColor(Qt::white);
        const QColor text = highlighted ? QColor(Qt::white) : QColor(QStringLiteral("#111827"));
        const QColor windowText = highlighted ? QColor(Qt::white) : m_textColor;
        QPalette palette = textEdit->palette();
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            palette.setColor(group, QPalette::Base, base);
            palette.setColor(group, QPalette::Text, text);
            palette.setColor(group, QPalette::WindowText, windowText);
            palette.setColor(group, QPalette::Highlight, QColor(QStringLiteral("#2563eb")));
            palette.setColor(group, QPalette::HighlightedText, Qt::white);
        }
        textEdit->setPalette(palette);
        textEdit->setStyleSheet(QString::fromLatin1(kEditorSheet)
                                    .arg(base.name(), windowText.name(), bold ? QStringLiteral("bold")
                                                                              : QStringLiteral("normal")));
        textEdit->setCursorWidth(3);
        applyEqualTextPadding(nullptr, textEdit, m_wrapWidth);
    }
    // While there is an editor its text wins, and the item's own document is overwritten from it
    // below.
    const QString plain = textEdit ? textEdit->toPlainText() : toPlainText();
    // Escaping has to come before the line breaks are put in; the other way round the break tags
    // would be escaped too and show up as text.
    QString escaped = plain.toHtmlEscaped();
    escaped.replace(QLatin1Char('\n'), QStringLiteral("<br/>"));
    setHtml(QString::fromLatin1(kSpan).arg(m_fontFamily, QString::number(m_fontSize),
                                           bold ? QStringLiteral("bold") : QStringLiteral("normal"),
                                           highlighted ? QStringLiteral("#ffffff") : m_textColor.name(),
                                           QStringLiteral("transparent"), escaped));
    applyEqualTextPadding(this, textEdit, m_wrapWidth);
    if (textEdit) {
        updateSize();
        textEdit->viewport()->update();
    }
    update();
}

// Puts the format on the whole document through a separate cursor, then rebuilds the user's cursor
// and selection. It does nothing while the input method is composing; takeImeEvent queues another
// run for when that ends.
void TextItem::syncEditCharFormat()
{
    if (!textEdit) {
        qWarning() << "[Screenshot] syncEditCharFormat aborted: textEdit is null";
        return;
    }
    if (isImeComposing())
        return;
    const QSignalBlocker blocker(textEdit);
    const QTextCharFormat format = makeTextCharFormat();
    const QTextCursor user = textEdit->textCursor();
    QTextCursor all(textEdit->document());
    all.select(QTextCursor::Document);
    all.mergeCharFormat(format);
    // The count includes the closing paragraph separator: an empty document gives 1 and last is 0,
    // "abc" gives 4 and last is 3, the position after the "c".
    const int count = textEdit->document()->characterCount();
    const int last = count < 2 ? 0 : count - 1;
    QTextCursor restored(textEdit->document());
    const int anchor = std::clamp(user.anchor(), 0, last);
    const int position = std::clamp(user.position(), 0, last);
    // Setting the anchor first and then moving with KeepAnchor also preserves the direction of the
    // selection.
    restored.setPosition(anchor);
    if (anchor != position)
        restored.setPosition(position, QTextCursor::KeepAnchor);
    textEdit->setTextCursor(restored);
    // Covers what is typed next, which the merge over the existing text cannot reach.
    textEdit->setCurrentCharFormat(format);
    textEdit->mergeCurrentCharFormat(format);
}

void TextItem::updateSize()
{
    if (!textProxyWidget || !textEdit) {
        qWarning() << "[Screenshot] updateSize aborted: textEdit is null";
        return;
    }
    // The bounds follow the box: the scene's index hears of it while the old box still holds.
    prepareGeometryChange();
    if (!isImeComposing())
        syncEditCharFormat();
    // Preedit text is not in the document yet, so it is added for measuring and the box grows
    // during composition.
    textBoxSize = measuredTextSize(textEdit->font(), textEdit->toPlainText() + imePreedit);
    keepInsideAnnotationBounds();
    applyEqualTextPadding(this, textEdit, m_wrapWidth);
    const QSize rounded = textBoxSize.toSize();
    // The minimum goes first, because resize cannot go below the old one when the text has become
    // shorter.
    textEdit->setMinimumSize(rounded);
    textEdit->resize(rounded);
    placeProxy();
    update();
}

// Runs after textBoxSize has been measured and may change the wrap width, the box size and the
// item's position.
void TextItem::keepInsideAnnotationBounds()
{
    AnnotationSceneHost* host = AnnotationSceneHost::of(scene());
    const QRectF bounds = host ? host->annotationBounds() : QRectF();
    // With no host, or with a selection narrower or lower than the smallest text box, the text is
    // neither wrapped nor moved.
    if (bounds.width() < 25 || bounds.height() < 25) {
        m_wrapWidth = 0;
        return;
    }
    // Only what lies inside the selection is copied and saved: a text wider than it wraps to its
    // width, and a box reaching past an edge moves back in, so what shows is what is kept.
    const qreal wrapWidth = textBoxSize.width() > bounds.width() ? std::floor(bounds.width()) : 0;
    // The new wrap has to reach the editor before its document height is read below. With bounds
    // 300 wide, a box of 420 wraps at 300, and a height of 32 grows to 64 if the wrapped document
    // needs that.
    if (wrapWidth != m_wrapWidth) {
        m_wrapWidth = wrapWidth;
        applyEqualTextPadding(this, textEdit, m_wrapWidth);
    }
    if (m_wrapWidth > 0) {
        const qreal height = std::ceil(textEdit->document()->size().height());
        textBoxSize = QSizeF(m_wrapWidth, std::max(height, textBoxSize.height()));
    }
    QPointF at = pos();
    // With bounds from 100 to 400, a box 80 wide at 350 moves to 320. The left and top edges are
    // applied last, so a box taller than the bounds starts at their top and runs over the bottom.
    at.setX(std::max(bounds.left(), std::min(at.x(), bounds.right() - textBoxSize.width())));
    at.setY(std::max(bounds.top(), std::min(at.y(), bounds.bottom() - textBoxSize.height())));
    if (at != pos())
        setPos(at);
}

// Adds 6 around the text box, so a box of 100 by 40 spans -6 to 106 and -6 to 46. This makes room
// for the frames that paint draws up to 3.5 outside the box, and edgeCheckEvent uses the same area
// for hits.
QRectF TextItem::boundingRect() const
{
    QRectF r = QGraphicsTextItem::boundingRect();
    if (textBoxSize.width() > 0 && textBoxSize.height() > 0)
        r = r.united(QRectF(-6, -6, textBoxSize.width() + 12, textBoxSize.height() + 12));
    return r;
}

void TextItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget)
{
    const bool exporting = AnnotationSceneHost::isExportRendering(scene());
    // An export counts as not editing, so the highlight fill is drawn into the picture even while
    // the editor is open.
    const bool editing = isEditing() && !exporting;
    const QRectF box(QPointF(0, 0), textBoxSize);
    if (!editing && highlighted && m_textColor.isValid()) {
        painter->save();
        painter->setPen(Qt::NoPen);
        painter->setBrush(m_textColor);
        painter->drawRoundedRect(box, 3, 3);
        painter->restore();
    }
    QStyleOptionGraphicsItem plain(*option);
    // With these states set the base class would draw its own outline; clearing them on a copy
    // leaves the frames to the code below.
    plain.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
    QGraphicsTextItem::paint(painter, &plain, widget);
    if (exporting)
        return;
    if (editing) {
        if (!highlighted && m_textColor.isValid()) {
            painter->save();
            QPen pen(m_textColor, 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
            // Cosmetic pens keep their width at any view scale.
            pen.setCosmetic(true);
            painter->setPen(pen);
            painter->setBrush(Qt::NoBrush);
            painter->drawRect(QRectF(-1.5, -1.5, box.width() + 3, box.height() + 3));
            painter->restore();
        }
        return;
    }
    if (isSelected() || data(kItemHoverKey).toInt() == 1) {
        painter->save();
        QPen pen(m_textColor.isValid() ? m_textColor : QColor(0xef, 0x44, 0x44), 1, Qt::DashLine);
        pen.setCosmetic(true);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(QRectF(-3.5, -3.5, box.width() + 7, box.height() + 7));
        painter->restore();
    }
}

// Goes by visibility, not focus: while focus is on the tool bar the editor stays visible, and the
// text still counts as being edited.
bool TextItem::isEditing() const
{
    return textProxyWidget && textProxyWidget->isVisible() && textEdit && textEdit->isVisible();
}

// Reads and clears the flag in one step, so one loss of focus to the tool bar is reported at most
// once.
bool TextItem::consumePendingEditResume()
{
    const bool pending = pendingEditResume;
    pendingEditResume = false;
    return pending;
}

void TextItem::beginTextEdit()
{
    if (!textProxyWidget || !textEdit) {
        qWarning() << "[Screenshot] beginTextEdit aborted: textProxyWidget is null";
        return;
    }
    if (AnnotationSceneHost* s = AnnotationSceneHost::of(scene())) {
        // Stops drawing on the scene while the text is edited; finishEditing sets AllowDraw again.
        s->setIsAllowDraw(StateMachine::Idle);
        s->hideCaptureCursorWidget();
    }
    pendingEditResume = false;
    // The editor shows above whatever was drawn over the text since, until editing ends.
    setZValue(kEditingZ);
    placeProxy();
    // Must come before applyTextStyle, which rebuilds the item from the editor and would otherwise
    // replace the item's text with whatever the editor held before.
    textEdit->setPlainText(toPlainText());
    applyTextStyle(bold, highlighted, m_fontFamily, m_fontSize, m_textColor);
    textProxyWidget->show();
    textEdit->show();
    textEdit->setFocus();
    textEdit->moveCursor(QTextCursor::End);
    setData(kItemHoverKey, 1);
    setSelected(true);
    update();
}

// For an open editor this gives back the focus and leaves text, cursor and selection alone;
// beginTextEdit would reload the text and move the cursor to the end.
void TextItem::keepEditing()
{
    if (!textProxyWidget || !textEdit) {
        qWarning() << "[Screenshot] keepEditing aborted: textProxyWidget is null";
        return;
    }
    pendingEditResume = false;
    if (!isEditing()) {
        beginTextEdit();
        return;
    }
    if (AnnotationSceneHost* s = AnnotationSceneHost::of(scene())) {
        s->setIsAllowDraw(StateMachine::Idle);
        s->hideCaptureCursorWidget();
    }
    placeProxy();
    textEdit->setFocus();
}

// Returns true when it has done the deletion itself; eventFilter then swallows the key, so the
// editor does not delete a second time. During composition it returns false and the key goes on to
// the editor.
bool TextItem::handleEditDeleteKey(int key)
{
    if ((key != Qt::Key_Backspace && key != Qt::Key_Delete) || !isEditing() || isImeComposing())
        return false;
    QTextCursor cursor = textEdit->textCursor();
    if (cursor.hasSelection())
        cursor.removeSelectedText();
    else if (key == Qt::Key_Backspace)
        cursor.deletePreviousChar();
    else
        cursor.deleteChar();
    // textCursor() returns a copy, so the changed cursor has to be handed back.
    textEdit->setTextCursor(cursor);
    syncEditCharFormat();
    updateSize();
    return true;
}

bool TextItem::focusIsMovingToTextToolBar() const
{
    const auto named = [](QWidget* w) {
        for (; w; w = w->parentWidget()) {
            if (w->objectName() == QLatin1String("screenshotTextToolBar"))
                return true;
        }
        return false;
    };
    // Looks at the focused widget and at the one under the pointer, walking up the parents of
    // each. The second test also catches a press on a part of the bar that has not taken the
    // focus.
    return named(QApplication::focusWidget()) || named(QApplication::widgetAt(QCursor::pos()));
}

void TextItem::takeImeEvent(QInputMethodEvent* event)
{
    // Read before imePreedit is overwritten, since the end of a composition shows only as a change
    // from composing to an empty preedit.
    const bool wasComposing = isImeComposing();
    imePreedit = event->preeditString();
    updateSize();
    if (wasComposing && imePreedit.isEmpty()) {
        QPointer<TextItem> self(this);
        // The filter sees the event before the editor does, so committed text is not in the
        // document yet. Waiting for the next turn of the event loop lets it arrive; by then a new
        // composition may have begun, hence the second check.
        QTimer::singleShot(0, this, [self]() {
            if (!self || !self->textEdit || self->isImeComposing())
                return;
            self->syncEditCharFormat();
            self->updateSize();
        });
    }
}

void TextItem::handleInputMethodEvent(QInputMethodEvent* event)
{
    if (!event) {
        qWarning() << "[Screenshot] handleInputMethodEvent aborted: imeEvent is null";
        return;
    }
    takeImeEvent(event);
}

void TextItem::finishEditing()
{
    pendingEditResume = false;
    const QString text = textEdit->toPlainText();
    setPlainText(text);
    // Turns the plain text just stored into styled HTML again and measures the box once more.
    applyTextStyle(bold, highlighted, m_fontFamily, m_fontSize, m_textColor);
    // Back among the other annotations in the order they were drawn: an eraser or a shape drawn
    // later covers the text as it covers a line.
    setZValue(0);
    textProxyWidget->hide();
    update();
    // The user's words stay out of the log.
    qDebug() << "TextEdit lost focus. Current text length:" << text.size();
    AnnotationSceneHost* host = AnnotationSceneHost::of(scene());
    if (!host)
        return;
    host->setIsAllowDraw(StateMachine::AllowDraw);
    // Spaces and line breaks alone count as empty, so such a text is removed as well.
    if (!text.trimmed().isEmpty())
        return;
    QPointer<QGraphicsScene> sceneGuard(scene());
    QPointer<TextItem> self(this);
    // Removal waits for the event loop because this runs inside the editor's own FocusOut, and
    // destroying the item now would take the editor away in the middle of its event. The item or
    // the scene may be gone by then, so both are checked.
    QTimer::singleShot(0, scene(), [sceneGuard, host, self]() {
        if (!sceneGuard) {
            qWarning() << "[Screenshot] removeEmptyTextItem skipped: scene guard is null";
            return;
        }
        if (!self) {
            qWarning() << "[Screenshot] removeEmptyTextItem skipped: textItem is null";
            return;
        }
        host->removeEmptyTextItem(self);
    });
}

bool TextItem::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != textEdit || !textProxyWidget || !textEdit)
        return QGraphicsTextItem::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress:
        if (handleEditDeleteKey(static_cast<QKeyEvent*>(event)->key()))
            return true;
        break;
    case QEvent::InputMethod:
        // Only the preedit is noted here; the event still goes on to the editor, which inserts the
        // text.
        takeImeEvent(static_cast<QInputMethodEvent*>(event));
        break;
    case QEvent::FocusOut:
        // Dropped first, so that finishEditing does not measure the box with text that was never
        // committed.
        imePreedit.clear();
        if (focusIsMovingToTextToolBar()) {
            // Focus went to the tool bar, so the editor stays open and the flag notes that editing
            // may go on after a style is picked.
            pendingEditResume = true;
            return true;
        }
        finishEditing();
        return true;
    default:
        break;
    }
    return QGraphicsTextItem::eventFilter(watched, event);
}

void TextItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event)
{
    beginTextEdit();
    QGraphicsTextItem::mouseDoubleClickEvent(event);
}

void TextItem::applySceneCursor(const QCursor& cursor)
{
    if (!scene()) {
        qWarning() << "[Screenshot] TextItem applySceneCursor aborted: scene is null";
        return;
    }
    for (QGraphicsView* view : scene()->views()) {
        if (view && view->viewport())
            view->viewport()->setCursor(cursor);
    }
}

void TextItem::edgeCheckEvent(MouseEventType type, const QPointF& scenePoint)
{
    const bool inside = boundingRect().contains(mapFromScene(scenePoint));
    if (type == MouseEventType::Move) {
        // 1 means hovered and makes paint draw the dashed frame; 2 means not hovered.
        setData(kItemHoverKey, inside ? 1 : 2);
        // The second condition keeps the move cursor during a drag when the pointer gets ahead of
        // the item.
        if (inside || ((QApplication::mouseButtons() & Qt::LeftButton) && (flags() & QGraphicsItem::ItemIsMovable)))
            applySceneCursor(Qt::SizeAllCursor);
    } else if (type == MouseEventType::Press) {
        // Decided anew at every press: one outside the item switches moving off, so a drag begun
        // elsewhere does not take the text along.
        setFlag(QGraphicsItem::ItemIsMovable, inside);
    }
    update();
}
