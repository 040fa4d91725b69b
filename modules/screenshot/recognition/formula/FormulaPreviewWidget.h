#pragma once

#include <QPixmap>
#include <QWidget>

class QLabel;

// The typeset formula of the formula window, scaled to its space (kept at full size for copy
// and export), with a context menu to copy the text or the picture.
class FormulaPreviewWidget : public QWidget
{
    Q_OBJECT

public:
    explicit FormulaPreviewWidget(QWidget* parent = nullptr);

    void setFormulaPixmap(const QPixmap& pixmap);
    QPixmap formulaPixmap() const { return m_pixmap; }
    void updateScaled();
    QLabel* imageLabel() const { return m_label; }

signals:
    void copyTextRequested();
    void copyImageRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QLabel* m_label = nullptr;
    QPixmap m_pixmap;
};
