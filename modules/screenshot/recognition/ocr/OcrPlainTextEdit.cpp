/*
 * A read-only text view that draws a line-number gutter, fills the caret's line and marks other
 * occurrences of the selected text. Mouse presses are counted into streaks: two select a word,
 * three a whole line, and the third also turns on m_wholeLineMode, which changes the selection and
 * line colours to grey. Every selection change arrives at highlightSameWords(), which first trims
 * the selection, then settles the mode, then sets colours, then searches. Setting the cursor there
 * would call it again, so m_adjustingSelection blocks the nested run. The gutter is a child widget
 * whose painting is done here, in the viewport's vertical coordinates.
 */
#include "OcrPlainTextEdit.h"

#include "OcrLineNumberArea.h"

#include <QApplication>
#include <QDebug>
#include <QKeyEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace {

const QColor kTextSelection(117, 217, 117);
const QColor kWholeLineSelection(192, 192, 192);
const QColor kCurrentLine(232, 232, 255);
const QColor kTextSelectionForeground(17, 17, 17);
const QColor kGutterBackground(241, 245, 249);
const QColor kGutterNumber(148, 163, 184);
const QColor kGutterSeparator(226, 232, 240);
// Upper bound on the marks set per selection, so that selecting a single common letter in a long
// text does not build an unlimited list.
constexpr int kMaxSameWordHighlights = 500;

// The left padding is 0 because the gutter already fills that side. The argument is a CSS colour
// and has to match the palette highlight set alongside it.
QString styleSheetFor(const char* selection)
{
    return QStringLiteral("QPlainTextEdit {  border:1px solid #E2E8F0;  border-radius:8px;  background:#FAFBFC;  "
                          "color:#0F172A;  padding:10px 10px 10px 0px;  selection-background-color:%1;  "
                          "selection-color:#111111;}")
        .arg(QLatin1String(selection));
}

// QPalette::All covers the inactive group too, so the selection keeps its colour when the editor
// loses the focus.
void setSelectionPalette(QWidget* widget, const QColor& highlight)
{
    QPalette pal = widget->palette();
    pal.setColor(QPalette::All, QPalette::Highlight, highlight);
    pal.setColor(QPalette::All, QPalette::HighlightedText, kTextSelectionForeground);
    widget->setPalette(pal);
}

// QTextCursor::selectedText() reports a block boundary as U+2029 and a soft line break as U+2028,
// not as '\n', so all four forms are tested.
bool hasLineBreak(const QString& text)
{
    return text.contains(QChar(0x2029)) || text.contains(QChar(0x2028)) || text.contains(QLatin1Char('\n'))
           || text.contains(QLatin1Char('\r'));
}

} // namespace

OcrPlainTextEdit::OcrPlainTextEdit(QWidget* parent)
    : QPlainTextEdit(parent)
{
    // Created before the connections and the first margin change, because the slots and
    // resizeEvent() use it. The parent owns it.
    m_lineNumberArea = new OcrLineNumberArea(this);
    connect(this, &QPlainTextEdit::blockCountChanged, this, &OcrPlainTextEdit::updateLineNumberAreaWidth);
    connect(this, &QPlainTextEdit::updateRequest, this, &OcrPlainTextEdit::updateLineNumberArea);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &OcrPlainTextEdit::highlightCurrentLine);
    connect(this, &QPlainTextEdit::selectionChanged, this, &OcrPlainTextEdit::highlightSameWords);
    connect(this, &QPlainTextEdit::textChanged, this, &OcrPlainTextEdit::highlightSameWords);
    connect(this, &QPlainTextEdit::textChanged, m_lineNumberArea, qOverload<>(&QWidget::update));
    setSelectionPalette(this, kTextSelection);
    setSelectionPalette(viewport(), kTextSelection);
    // setReadOnly() resets the interaction flags, so it has to come before the call that sets
    // them. The keyboard flag keeps selecting with the keys possible.
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setStyleSheet(styleSheetFor("rgb(117,217,117)"));
    updateLineNumberAreaWidth(0);
    viewport()->update();
    m_lineNumberArea->update();
    highlightSameWords();
}

// Counts the decimal digits of the block count: 120 goes to 12, then 1, giving 3 digits. The
// digits get at least 17 pixels, so the gutter does not jump in width between short texts. The
// further 19 pixels hold the insets that paintLineNumberArea() leaves on both sides of the number.
int OcrPlainTextEdit::lineNumberAreaWidth() const
{
    int digits = 1;
    for (int n = std::max(1, blockCount()); n >= 10; n /= 10)
        ++digits;
    const int p = digits * fontMetrics().horizontalAdvance(QLatin1Char('9'));
    return std::max(p, 17) + 19;
}

// The mode flag alone does not prove a selection: a triple click on an empty line sets it but
// selects nothing, and the answer is then false.
bool OcrPlainTextEdit::hasWholeLineSelection() const
{
    return m_wholeLineMode && selectionIsSingleLineText();
}

void OcrPlainTextEdit::updateLineNumberAreaWidth(int)
{
    setViewportMargins(lineNumberAreaWidth(), 0, 0, 0);
}

void OcrPlainTextEdit::updateLineNumberArea(const QRect& rect, int dy)
{
    if (!m_lineNumberArea) {
        qWarning() << "[Screenshot] updateLineNumberArea skipped: line number area is null";
        return;
    }
    // A non-zero dy means the text was scrolled, so the gutter's pixels are moved by the same
    // amount; otherwise just the changed strip is repainted.
    if (dy != 0)
        m_lineNumberArea->scroll(0, dy);
    else
        m_lineNumberArea->update(0, rect.y(), m_lineNumberArea->width(), rect.height());
    if (rect.contains(viewport()->rect()))
        updateLineNumberAreaWidth(0);
}

void OcrPlainTextEdit::highlightCurrentLine()
{
    // The line fill is drawn in paintEvent() across the full width, so both the line the caret
    // left and the one it entered need repainting.
    viewport()->update();
    if (m_lineNumberArea)
        m_lineNumberArea->update();
}

// Must run inside the gutter's own paint event, since it opens a painter on that widget. It walks
// from the first visible block downwards, adding up block heights, and stops at the first block
// below the area to repaint. Blocks above that area are stepped over but still counted in the
// heights.
void OcrPlainTextEdit::paintLineNumberArea(QPaintEvent* event)
{
    if (!event || !m_lineNumberArea)
        return;
    QPainter painter(m_lineNumberArea);
    painter.fillRect(event->rect(), kGutterBackground);
    const int gutterWidth = m_lineNumberArea->width();
    const int cursorBlock = textCursor().blockNumber();
    QTextBlock block = firstVisibleBlock();
    double top = blockBoundingGeometry(block).translated(contentOffset()).top();
    double bottom = top + blockBoundingRect(block).height();
    while (block.isValid() && top <= event->rect().bottom()) {
        if (block.isVisible() && bottom >= event->rect().top()) {
            // The number sits on the block's first text line, which is where the eye looks; the
            // block itself may be taller (the document margin below the last block).
            double lineTop = top, lineBottom = bottom;
            if (const QTextLayout* layout = block.layout(); layout && layout->lineCount() > 0) {
                const QRectF first = layout->lineAt(0).rect();
                lineTop = top + first.top();
                lineBottom = lineTop + first.height();
            }
            const int rowTop = int(std::lround(lineTop));
            const int rowHeight = std::max(1, int(std::lround(lineBottom - lineTop)));
            // Both corners of this QRect are inclusive, so the fill ends at gutterWidth - 2 and
            // leaves the last pixel column to the separator.
            if (block.blockNumber() == cursorBlock)
                painter.fillRect(QRect(QPoint(0, rowTop), QPoint(gutterWidth - 2, rowTop + rowHeight - 1)),
                                 currentLineFill());
            painter.setPen(kGutterNumber);
            painter.drawText(QRect(QPoint(10, rowTop), QPoint(gutterWidth - 6, rowTop + rowHeight - 1)),
                             Qt::AlignRight | Qt::AlignVCenter, QString::number(block.blockNumber() + 1));
        }
        block = block.next();
        top = bottom;
        bottom = top + blockBoundingRect(block).height();
    }
    painter.fillRect(QRect(gutterWidth - 1, 0, 1, m_lineNumberArea->height()), kGutterSeparator);
}

void OcrPlainTextEdit::paintEvent(QPaintEvent* event)
{
    // The fill goes down before the base class paints, so it lies beneath text and selection. The
    // painter's scope ends first, because two painters must not be active on the viewport at once.
    const QTextBlock block = textCursor().block();
    if (block.isValid() && block.isVisible()) {
        QPainter painter(viewport());
        const QRectF geometry = blockBoundingGeometry(block).translated(contentOffset());
        painter.fillRect(QRectF(0, geometry.top(), viewport()->width(), geometry.height()), currentLineFill());
    }
    QPlainTextEdit::paintEvent(event);
}

QColor OcrPlainTextEdit::currentLineFill() const
{
    return m_wholeLineMode && selectionIsSingleLineText() ? kWholeLineSelection : kCurrentLine;
}

// True only if the selection runs from a block's first character to its last, without the
// paragraph separator. For a block at position 10 with 5 characters that is exactly 10 to 15; 10
// to 16 fails, which is why clampTrailingParagraphSeparator() runs before the mode is judged.
bool OcrPlainTextEdit::selectionIsSingleLineText() const
{
    const QTextCursor cursor = textCursor();
    if (!cursor.hasSelection() || !document())
        return false;
    const int s = std::min(cursor.anchor(), cursor.position());
    const int e = std::max(cursor.anchor(), cursor.position());
    const QTextBlock b = document()->findBlock(s);
    if (!b.isValid() || b.position() != s || e != b.position() + b.text().size())
        return false;
    return document()->findBlock(s == e ? e : e - 1).blockNumber() == b.blockNumber();
}

// Returns 1, 2 or 3. A press continues the streak if it comes within the double-click interval, in
// the same block and within the drag distance of the last one; after 3 the count starts again at
// 1. The state is stored on each call, so call it once per press.
int OcrPlainTextEdit::noteClickStreak(const QPoint& position, int block)
{
    int count = 1;
    if (m_clickTimer.isValid() && m_clickTimer.elapsed() <= QApplication::doubleClickInterval()
        && block == m_lastClickBlock
        && (position - m_lastClickPosition).manhattanLength() <= QApplication::startDragDistance())
        count = m_clickCount >= 3 ? 1 : m_clickCount + 1;
    m_clickCount = count;
    m_lastClickPosition = position;
    m_lastClickBlock = block;
    m_clickTimer.restart();
    return count;
}

void OcrPlainTextEdit::selectWordAt(const QPoint& position)
{
    QTextCursor cursor = cursorForPosition(position);
    cursor.select(QTextCursor::WordUnderCursor);
    setTextCursor(cursor);
}

void OcrPlainTextEdit::selectLineTextAt(const QPoint& position)
{
    QTextCursor cursor = cursorForPosition(position);
    cursor.movePosition(QTextCursor::StartOfBlock);
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    // Set before setTextCursor(), which emits selectionChanged synchronously; highlightSameWords()
    // would otherwise treat the line as an ordinary selection and search for its text.
    m_wholeLineMode = true;
    setTextCursor(cursor);
}

void OcrPlainTextEdit::mousePressEvent(QMouseEvent* event)
{
    if (!event || event->button() != Qt::LeftButton) {
        qWarning() << "[Screenshot] mousePressEvent fallback: event is null or button is not left";
        QPlainTextEdit::mousePressEvent(event);
        return;
    }
    const QPoint position = event->position().toPoint();
    const int block = cursorForPosition(position).blockNumber();
    const int count = noteClickStreak(position, block);
    if (count == 1) {
        m_wholeLineMode = false;
        QPlainTextEdit::mousePressEvent(event);
        return;
    }
    if (count == 2) {
        m_wholeLineMode = false;
        selectWordAt(position);
    } else {
        selectLineTextAt(position);
        // Sets the colours even when the line was already selected and no selectionChanged signal
        // follows.
        applySelectionChrome();
    }
    event->accept();
}

void OcrPlainTextEdit::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (!event || event->button() != Qt::LeftButton) {
        qWarning() << "[Screenshot] mouseDoubleClickEvent fallback: event is null or button is not left";
        QPlainTextEdit::mouseDoubleClickEvent(event);
        return;
    }
    const QPoint position = event->position().toPoint();
    // Qt delivers the second press as a double-click event, so the streak is set to 2 by hand. The
    // next press in time then counts as 3 and selects the line.
    m_clickCount = 2;
    m_lastClickPosition = position;
    m_lastClickBlock = cursorForPosition(position).blockNumber();
    m_clickTimer.restart();
    m_wholeLineMode = false;
    selectWordAt(position);
    event->accept();
}

// Drops a paragraph separator caught at the end of a selection within one block. With a block at
// 10 holding 5 characters, 10 to 16 becomes 10 to 15, while 10 to 18 reaches into the next block
// and is left alone. Left in, the separator would count as a line break and suppress the same-word
// marks.
void OcrPlainTextEdit::clampTrailingParagraphSeparator()
{
    if (m_adjustingSelection || !document())
        return;
    const QTextCursor cursor = textCursor();
    if (!cursor.hasSelection())
        return;
    const int start = cursor.selectionStart(), end = cursor.selectionEnd();
    const QTextBlock block = document()->findBlock(start);
    if (!block.isValid()) {
        qWarning() << "[Screenshot] OCR clamp line-end selection skipped: block is invalid";
        return;
    }
    const int textEnd = block.position() + int(block.text().size());
    if (document()->findBlock(end - 1).blockNumber() != block.blockNumber() || end <= textEnd)
        return;
    QTextCursor clamped(document());
    // Keeps anchor and caret on their original sides, so extending the selection with Shift goes
    // on from the same end.
    const bool backward = cursor.position() < cursor.anchor();
    clamped.setPosition(backward ? textEnd : start);
    clamped.setPosition(backward ? start : textEnd, QTextCursor::KeepAnchor);
    m_adjustingSelection = true;
    setTextCursor(clamped);
    m_adjustingSelection = false;
}

// The colour is set both in the palettes and in the style sheet. The rgb strings repeat
// kWholeLineSelection and kTextSelection and must be changed together with them.
void OcrPlainTextEdit::applySelectionChrome()
{
    const bool whole = m_wholeLineMode && selectionIsSingleLineText();
    const QColor highlight = whole ? kWholeLineSelection : kTextSelection;
    setSelectionPalette(this, highlight);
    setSelectionPalette(viewport(), highlight);
    setStyleSheet(styleSheetFor(whole ? "rgb(192,192,192)" : "rgb(117,217,117)"));
}

void OcrPlainTextEdit::highlightSameWords()
{
    if (m_adjustingSelection)
        return;
    clampTrailingParagraphSeparator();
    // Once the selection stops being exactly one line, the mode ends for good; selecting the full
    // line again by dragging does not bring it back, only another triple click does.
    if (m_wholeLineMode && !selectionIsSingleLineText())
        m_wholeLineMode = false;
    applySelectionChrome();
    if (!document()) {
        qWarning() << "[Screenshot] OCR same-word highlight aborted: document is null";
        return;
    }
    const QString needle = textCursor().selectedText();
    if ((m_wholeLineMode && selectionIsSingleLineText()) || needle.isEmpty() || hasLineBreak(needle)) {
        setExtraSelections({});
        return;
    }
    QList<QTextEdit::ExtraSelection> selections;
    selections.reserve(8);
    QTextCharFormat format;
    format.setBackground(kTextSelection);
    format.setForeground(kTextSelectionForeground);
    format.setBaselineOffset(-4.0);
    // The search respects case but not word borders, so "cat" is also marked inside "catalog".
    // Each search resumes after the previous match, so matches do not overlap, and the user's own
    // selection is among them.
    QTextCursor found = document()->find(needle, 0, QTextDocument::FindCaseSensitively);
    while (!found.isNull() && selections.size() < kMaxSameWordHighlights) {
        QTextEdit::ExtraSelection selection;
        selection.cursor = found;
        selection.format = format;
        selections.append(selection);
        found = document()->find(needle, found, QTextDocument::FindCaseSensitively);
    }
    setExtraSelections(selections);
}

// Formats the blocks present at the time of the call. The edit block joins all changes into one
// step, so beginEditBlock() and endEditBlock() must stay paired.
void OcrPlainTextEdit::applyLineSpacing()
{
    QTextDocument* doc = document();
    if (!doc) {
        qWarning() << "[Screenshot] applyLineSpacing skipped: document is null";
        return;
    }
    doc->setDocumentMargin(10);
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    QTextCharFormat lowered;
    lowered.setBaselineOffset(-4.0); // text sits 4 % lower, centred in the extra line height
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        QTextCursor blockCursor(block);
        QTextBlockFormat format = block.blockFormat();
        format.setLineHeight(8, QTextBlockFormat::LineDistanceHeight);
        format.setTopMargin(0);
        format.setBottomMargin(0);
        blockCursor.setBlockFormat(format);
        blockCursor.setBlockCharFormat(lowered);
        // A block's length includes its separator, so an empty line has length 1 and no characters
        // to format. Merging changes the baseline offset and keeps the other character properties.
        if (block.length() > 1) {
            blockCursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
            blockCursor.mergeCharFormat(lowered);
        }
    }
    cursor.endEditBlock();
}

bool OcrPlainTextEdit::event(QEvent* event)
{
    // Alt shortcuts of the window stay live while the editor has the focus.
    if (event && event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Ignoring the override lets the key act as a shortcut instead of being taken as editor
        // input. Alt pressed by itself goes on to the base class.
        if ((key->modifiers() & Qt::AltModifier) && key->key() != Qt::Key_Alt) {
            event->ignore();
            return false;
        }
    }
    return QPlainTextEdit::event(event);
}

// Qt also calls this when the viewport is resized by a margin change, so the gutter follows when
// the line count gains a digit. It sits over the reserved left margin with the viewport's top
// edge, which lets the gutter painting use contentOffset() unchanged.
void OcrPlainTextEdit::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    if (!m_lineNumberArea) {
        qWarning() << "[Screenshot] resizeEvent skipped: line number area is null";
        return;
    }
    const QRect cr = contentsRect();
    m_lineNumberArea->setGeometry(QRect(cr.left(), cr.top(), lineNumberAreaWidth(), cr.height()));
}
