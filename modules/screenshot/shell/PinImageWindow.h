#pragma once

#include "OcrResult.h"

#include <QList>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QStringList>
#include <QWidget>

class QMenu;
template <typename T>
class QFutureWatcher;

// A captured image kept on screen: a frameless, always-on-top tool window whose image lies
// exactly over the region it was captured from, inside a 16-pixel margin that carries a soft
// shadow (without a compositing manager, an opaque 2-pixel frame instead, so nothing shows black). Dragged with the left button, copied with the Copy keys, everything else through the
// context menu. In the selectable-text mode the image is recognised in the background and its
// lines can be hovered, clicked or rubber-banded to copy their text. Deletes itself when closed.
class PinImageWindow : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kShadowMargin = 16;
    static constexpr int kOpaqueFrameMargin = 2;

    explicit PinImageWindow(QWidget* parent = nullptr);

    // Takes the image, sizes the window and places it; does not show it.
    void startWithCapture(const QPixmap& pixmap, const QRect& globalRect);
    const QPixmap& pinnedPixmap() const { return m_pinnedPixmap; }
    // Space between the window's edge and the image.
    int margin() const { return m_margin; }

    void copyImage();
    void saveImageAs();
    void rotateClockwise();
    void rotateCounterClockwise();
    void flipHorizontal();
    void flipVertical();
    // Installs a transformed image; the window keeps its centre.
    void applyTransformedPixmap(const QPixmap& pixmap);

    // A new menu with every action connected; the caller owns it.
    QMenu* buildContextMenu(QWidget* parent);
    QStringList contextMenuActionTexts();
    void requestRecognition(void (PinImageWindow::*signal)(const QPixmap&));

    QSize logicalPixmapSize() const;
    QSize windowSizeForPixmap() const;
    QRect imageRect() const;

    // Selectable text.
    void setTextSelectable(bool on);
    bool isTextSelectable() const { return m_textSelectable; }
    void startOcrOverlay();
    void clearOcrOverlay();
    const QList<OcrLine>& ocrLines() const { return m_ocrLines; }
    QRectF mappedLineBox(const OcrLine& line) const;
    int hitTestLine(const QPoint& point) const;
    void updateSelectedLinesFromRubberBand();
    QString selectedOverlayText() const;
    void copySelectedText();

signals:
    void ocrRequested(const QPixmap& pixmap);
    void tableOcrRequested(const QPixmap& pixmap);
    void barcodeOcrRequested(const QPixmap& pixmap);
    void formulaOcrRequested(const QPixmap& pixmap);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;

private slots:
    void onOcrFinished();

private:
    void copyForKeySequence();
    void paintShadow(QPainter& painter, const QSize& logical) const;
    void paintTextOverlay(QPainter& painter) const;

    QPixmap m_pinnedPixmap;
    bool m_translucent = true;
    int m_margin = kShadowMargin;
    QPoint m_dragOffset;
    bool m_dragging = false;
    bool m_textSelectable = false;
    bool m_selecting = false;
    QPoint m_rubberBandOrigin;
    QRect m_rubberBand;
    int m_hoveredLine = -1;
    QList<OcrLine> m_ocrLines;
    QList<int> m_selectedLines;
    QFutureWatcher<OcrResult>* m_ocrWatcher = nullptr;
};
