#pragma once

#include "ImageViewport.h"
#include "OcrResult.h"

#include <QElapsedTimer>
#include <QList>
#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>

class QPainter;

// The image pane of the recognition result windows: the capture on a grey card, zoomable
// (10 % to 800 %), pannable and turnable in quarter turns, with three kinds of marks in source
// pixels: the recognised lines (selectable down to characters), one table outline with a caption
// tab and optional resize handles, and numbered region hits. It reports through callbacks.
class OcrImageView : public QWidget
{
public:
    struct RegionHit {
        QRectF rect;
        QString label;
    };
    struct OcrCaret {
        int line = -1;
        int offset = 0;
        bool isValid() const { return line >= 0 && offset >= 0; }
        bool operator==(const OcrCaret& other) const { return line == other.line && offset == other.offset; }
        bool operator!=(const OcrCaret& other) const { return !(*this == other); }
    };
    struct OcrRange {
        OcrCaret start;
        OcrCaret end;
    };

    explicit OcrImageView(QWidget* parent = nullptr);

    void setOnScaleChanged(std::function<void()> callback);
    void setOnSelectionChanged(std::function<void()> callback);
    void setOnCopyRequested(std::function<void()> callback);
    void setOnOverlayChanged(std::function<void(const QRectF&)> callback);
    void setOnRegionHitSelected(std::function<void(int)> callback);
    void setOverlayInteractive(bool interactive);

    void setSourcePixmap(const QPixmap& pixmap);
    void setLines(const QList<OcrLine>& lines);
    QList<OcrLine> lines() const { return m_lines; }
    void setTableOverlay(const QRectF& rect, const QString& caption);
    QRectF tableOverlayRect() const { return m_overlayRect; }
    QString tableOverlayCaption() const { return m_overlayCaption; }
    void setRegionHits(const QList<RegionHit>& hits);
    int regionHitCount() const { return int(m_regionHits.size()); }
    void selectRegionHit(int index);
    int selectedRegionHit() const { return m_selectedRegionHit; }
    QString regionHitLabel(int index) const;
    QColor regionHitColor(int index) const;

    double effectiveScale() const { return m_viewport.effectiveScale(); }
    int rotationDegrees() const { return m_viewport.rotationDegrees(); }
    void zoomBy(double factor) { m_viewport.zoomBy(factor); }
    void zoomAt(double factor, const QPoint& anchor) { m_viewport.zoomAt(factor, anchor); }
    void resetToOriginalScale() { m_viewport.resetToOriginalScale(); }
    void setScalePercent(int percent) { m_viewport.setScalePercent(percent); }
    void rotateBy(int degrees) { m_viewport.rotateBy(degrees); }
    void rotateClockwise() { rotateBy(90); }

    // Text selection on the image.
    bool hasSelection() const;
    QString selectedText() const;
    void selectLine(int line);
    void selectRange(int a, int b);
    void selectCharRange(int line, int from, int to);
    void setCaretRange(OcrCaret anchor, OcrCaret caret);
    void selectAllLines();
    void clearSelection();
    void setOccurrenceHighlights(const QList<OcrRange>& ranges);
    int occurrenceHighlightCount() const { return int(m_occurrences.size()); }
    void setFocusedLine(int line);
    int focusedLine() const { return m_focusedLine; }
    OcrCaret anchorCaret() const { return m_anchor; }
    OcrCaret caretPosition() const { return m_caret; }

    // Widget rectangle of a source rectangle under the current zoom, pan and rotation.
    QRectF mapLineBox(const QRectF& sourceRect) const { return m_viewport.mapBox(sourceRect); }
    QPointF widgetToSource(const QPointF& point) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    int regionHitTest(const QPointF& point) const;
    int overlayHandleAt(const QPointF& point) const;
    static Qt::CursorShape overlayCursor(int handle);
    void resizeOverlayTo(const QPointF& sourcePoint);
    void notifySelectionChanged();
    void paintTableOverlay(QPainter& painter);
    void paintRegionHits(QPainter& painter);
    void paintRegionHit(QPainter& painter, int index);
    void paintTextOverlays(QPainter& painter);
    void paintCaretSpan(QPainter& painter, OcrCaret a, OcrCaret b);
    void paintCaptionTab(QPainter& painter, const QRectF& box, const QString& text, const QColor& fill,
                         bool belowWhenClipped);
    void updateHoverCursor(const QPointF& point);

    int hitTest(const QPointF& point) const;
    int nearestLineAt(const QPointF& point) const;
    OcrCaret caretAt(const QPointF& point) const;
    QRectF charRangeRect(int line, int from, int to) const;
    void selectWordAt(const QPointF& point);
    int noteClickStreak(const QPoint& position, int line);
    bool isWholeLineSelection() const;
    OcrCaret clampCaret(OcrCaret caret) const;
    static bool sameReadingRow(const OcrLine& a, const OcrLine& b);

    ImageViewport m_viewport{this, "OCR"};
    QList<OcrLine> m_lines;
    QRectF m_overlayRect;
    QString m_overlayCaption;
    std::function<void()> m_onSelectionChanged;
    std::function<void()> m_onCopyRequested;
    std::function<void(const QRectF&)> m_onOverlayChanged;
    std::function<void(int)> m_onRegionHitSelected;
    QList<RegionHit> m_regionHits;
    int m_selectedRegionHit = -1;
    QPointF m_pressPosition;
    QPoint m_lastPanPosition;
    OcrCaret m_anchor;
    OcrCaret m_caret;
    QList<OcrRange> m_occurrences;
    int m_focusedLine = -1;
    QElapsedTimer m_clickTimer;
    QPoint m_lastClickPosition;
    int m_clickCount = 0;
    int m_lastClickLine = -1;
    bool m_panning = false;
    bool m_selecting = false;
    bool m_dragMoved = false;
    bool m_overlayInteractive = false;
    int m_activeHandle = -1;
};
