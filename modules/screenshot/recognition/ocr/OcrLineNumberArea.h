#pragma once

#include <QWidget>

class OcrPlainTextEdit;

// The line-number gutter of the OCR text pane; the editor paints it and sizes it.
class OcrLineNumberArea : public QWidget
{
public:
    explicit OcrLineNumberArea(OcrPlainTextEdit* editor);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    OcrPlainTextEdit* m_editor = nullptr;
};
