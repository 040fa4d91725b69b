#pragma once

#include "BarcodeHit.h"
#include "RecognitionImageView.h"

#include <QColor>
#include <QList>
#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <functional>

class QPainter;

// The capture with a numbered box over every decoded symbol. Wheel zoom, drag to pan, click a
// box to select it, right-click for copy / open. The window owns the buttons and shortcuts and
// hears about what happens here through the four callbacks.
class BarcodeImageView : public RecognitionImageView
{
public:
    explicit BarcodeImageView(QWidget* parent = nullptr);

    void setOnHitSelected(std::function<void(int)> callback);
    void setOnCopyHitRequested(std::function<void(int)> callback);
    void setOnOpenUrlRequested(std::function<void(int)> callback);

    // Resets scale, pan, rotation, hits and selection around the new image.
    void setSourcePixmap(const QPixmap& pixmap);
    // Keeps a still-valid selection, else selects the first hit; never reports the change.
    void setHits(const QList<BarcodeHit>& hits);
    void selectHit(int index);
    int selectedIndex() const { return m_selectedIndex; }
    const QList<BarcodeHit>& hits() const { return m_hits; }

    QPointF panOffset() const { return m_viewport.pan(); }

    // A hit box in widget coordinates; empty without an image.
    QRectF mapHitBox(const QRectF& sourceBox) const { return m_viewport.mapBox(sourceBox); }
    // The smallest mapped box containing the point, or -1.
    int hitTest(const QPointF& point) const;
    QColor overlayColor(int index) const;
    QString overlayLabel(int index) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void paintHitOverlays(QPainter& painter, int index) const;
    void updateHoverCursor(const QPointF& position);
    void changeSelection(int index);
    void notifyHitSelected();

    QList<BarcodeHit> m_hits;
    int m_selectedIndex = -1;
    std::function<void(int)> m_onHitSelected;
    std::function<void(int)> m_onCopyHitRequested;
    std::function<void(int)> m_onOpenUrlRequested;
};
