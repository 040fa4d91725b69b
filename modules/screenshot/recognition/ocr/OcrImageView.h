/*
 * Holds the marks laid over one picture and lets an owner set them, read them back and hear of the
 * user's changes. A new pixmap drops lines, outline and hits, so the owner sets it before them.
 * Changes to the text selection are reported whether they come from the mouse or from a call here,
 * while setting hits, outline, highlights or the focused line just repaints. A drag is a resize, a
 * text selection or a pan, told apart by m_activeHandle, m_selecting and the base class's pan
 * state.
 */
#pragma once

#include "OcrTextSelection.h"
#include "RecognitionImageView.h"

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
// pixels: the recognised lines (selectable down to characters, the selection kept by an
// OcrTextSelection), one table outline with a caption tab and optional resize handles, and
// numbered region hits. It reports through callbacks.
class OcrImageView : public RecognitionImageView
{
public:
    // One region in source pixels with the text of its tab; without a label just the box is
    // painted.
    struct RegionHit {
        QRectF rect;
        QString label;
    };
    using OcrCaret = OcrTextSelection::Caret;
    using OcrRange = OcrTextSelection::Range;

    explicit OcrImageView(QWidget* parent = nullptr);

    // Each callback has a single listener, which a later call replaces, and may be left empty.
    void setOnSelectionChanged(std::function<void()> callback);
    void setOnCopyRequested(std::function<void()> callback);
    // Runs at the end of a handle drag with the outline in source pixels, not from
    // setTableOverlay.
    void setOnOverlayChanged(std::function<void(const QRectF&)> callback);
    // Runs for a press on a region, not for selectRegionHit.
    void setOnRegionHitSelected(std::function<void(int)> callback);
    void setOverlayInteractive(bool interactive);

    void setSourcePixmap(const QPixmap& pixmap);
    void setLines(const QList<OcrLine>& lines);
    QList<OcrLine> lines() const { return m_text.lines(); }
    void setTableOverlay(const QRectF& rect, const QString& caption);
    // After a handle drag this is the resized outline, no longer the one that was set.
    QRectF tableOverlayRect() const { return m_overlayRect; }
    QString tableOverlayCaption() const { return m_overlayCaption; }
    void setRegionHits(const QList<RegionHit>& hits);
    int regionHitCount() const { return int(m_regionHits.size()); }
    void selectRegionHit(int index);
    int selectedRegionHit() const { return m_selectedRegionHit; }
    QString regionHitLabel(int index) const;
    // An index outside the list gives an invalid colour, as it gives an empty label above.
    QColor regionHitColor(int index) const;

    void setScalePercent(int percent) { m_viewport.setScalePercent(percent); }

    // Text selection on the image.
    bool hasSelection() const { return m_text.hasSelection(); }
    QString selectedText() const { return m_text.selectedText(); }
    void selectLine(int line);
    void selectRange(int a, int b);
    void selectCharRange(int line, int from, int to);
    void setCaretRange(OcrCaret anchor, OcrCaret caret);
    void selectAllLines();
    void clearSelection();
    void setOccurrenceHighlights(const QList<OcrRange>& ranges);
    int occurrenceHighlightCount() const { return int(m_text.occurrences().size()); }
    void setFocusedLine(int line);
    int focusedLine() const { return m_text.focusedLine(); }
    OcrCaret anchorCaret() const { return m_text.anchor(); }
    OcrCaret caretPosition() const { return m_text.caret(); }

    // Widget rectangle of a source rectangle under the current zoom, pan and rotation.
    QRectF mapLineBox(const QRectF& sourceRect) const { return m_viewport.mapBox(sourceRect); }
    // The way back from the widget to source pixels for a point; it may lie outside the image.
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
    // Takes the carets by value because it may swap them.
    void paintCaretSpan(QPainter& painter, OcrCaret a, OcrCaret b);
    void updateHoverCursor(const QPointF& point);

    int hitTest(const QPointF& point) const;
    int nearestLineAt(const QPointF& point) const;
    OcrCaret caretAt(const QPointF& point) const;
    QRectF charRangeRect(int line, int from, int to) const;
    void selectWordAt(const QPointF& point);
    int noteClickStreak(const QPoint& position, int line);
    // Repaints and reports a changed selection.
    void selectionChanged();

    OcrTextSelection m_text;
    // In source pixels; without a positive width and height there is no outline.
    QRectF m_overlayRect;
    QString m_overlayCaption;
    std::function<void()> m_onSelectionChanged;
    std::function<void()> m_onCopyRequested;
    std::function<void(const QRectF&)> m_onOverlayChanged;
    std::function<void(int)> m_onRegionHitSelected;
    QList<RegionHit> m_regionHits;
    // Either -1 or a valid index into m_regionHits, which setRegionHits keeps true when the list
    // shrinks.
    int m_selectedRegionHit = -1;
    // Widget position of the press that began a text selection, from which the drag threshold is
    // measured.
    QPointF m_pressPosition;
    QElapsedTimer m_clickTimer;
    QPoint m_lastClickPosition;
    // 0 before the first press on a line, then 1 to 3.
    int m_clickCount = 0;
    int m_lastClickLine = -1;
    bool m_selecting = false;
    bool m_dragMoved = false;
    bool m_overlayInteractive = false;
    // Handle being dragged, numbered clockwise from the top left, or -1.
    int m_activeHandle = -1;
};
