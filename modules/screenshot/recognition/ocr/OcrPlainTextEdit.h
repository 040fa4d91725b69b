#pragma once

#include <QElapsedTimer>
#include <QPlainTextEdit>

class OcrLineNumberArea;

// The text pane of the OCR result window: read-only, selectable, one recognised line per block,
// with a line-number gutter, a tinted current line, extra line spacing, a triple click that
// selects a line's text (shown grey), and every other occurrence of the selection highlighted.
class OcrPlainTextEdit : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit OcrPlainTextEdit(QWidget* parent = nullptr);

    int lineNumberAreaWidth() const;
    bool hasWholeLineSelection() const;
    void applyLineSpacing();
    void paintLineNumberArea(QPaintEvent* event);
    OcrLineNumberArea* lineNumberArea() const { return m_lineNumberArea; }

public slots:
    void updateLineNumberAreaWidth(int newBlockCount);
    void updateLineNumberArea(const QRect& rect, int dy);
    void highlightCurrentLine();
    void highlightSameWords();

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int noteClickStreak(const QPoint& position, int block);
    void selectWordAt(const QPoint& position);
    void selectLineTextAt(const QPoint& position);
    bool selectionIsSingleLineText() const;
    void clampTrailingParagraphSeparator();
    QColor currentLineFill() const;
    void applySelectionChrome();

    OcrLineNumberArea* m_lineNumberArea = nullptr;
    QElapsedTimer m_clickTimer;
    QPoint m_lastClickPosition;
    int m_clickCount = 0;
    int m_lastClickBlock = -1;
    bool m_wholeLineMode = false;
    bool m_adjustingSelection = false;
};
