/*
 * Hands a child widget's width and painting to its editor; without one it hints zero size and
 * paints nothing.
 */
#include "OcrLineNumberArea.h"

#include "OcrPlainTextEdit.h"

OcrLineNumberArea::OcrLineNumberArea(OcrPlainTextEdit* editor)
    : QWidget(editor)
    , m_editor(editor)
{
}

QSize OcrLineNumberArea::sizeHint() const
{
    return m_editor ? QSize(m_editor->lineNumberAreaWidth(), 0) : QSize(0, 0);
}

void OcrLineNumberArea::paintEvent(QPaintEvent* event)
{
    if (m_editor)
        m_editor->paintLineNumberArea(event);
}
