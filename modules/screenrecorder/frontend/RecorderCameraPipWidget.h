#pragma once

#include "RecorderCameraLayout.h"

#include <QImage>
#include <QRect>
#include <QWidget>

#include <functional>

// The camera picture floating over the recording selection: top-most, frameless and click-through,
// sized and anchored by the camera geometry. On X11 no window can be kept out of a screen grab, so
// the window's shape is masked to the picture's outline (no black corners without a compositor)
// and the controller paints the same picture at the same place into every frame.
class RecorderCameraPipWidget : public QWidget
{
    Q_OBJECT
public:
    explicit RecorderCameraPipWidget(QWidget* parent = nullptr);
    ~RecorderCameraPipWidget() override;

    void setSelectionRectGlobal(const QRect& rect);
    QRect selectionRectGlobal() const { return m_selectionRect; }
    void setLayoutState(const RecorderCameraLayout& layout);
    RecorderCameraLayout layoutState() const;
    void setShape(RecorderCameraShape shape);
    void setSizePreset(RecorderCameraSizePreset preset);
    void setCornerAnchor(int corner);
    void setCameraFrame(const QImage& frame);
    void setUnavailable(bool unavailable);
    bool isUnavailable() const { return m_unavailable; }
    // The window looks the same while recording.
    void setRecordingChrome(bool) {}
    void setLayoutChangedHandler(std::function<void()> handler) { m_layoutChangedHandler = std::move(handler); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyRect(const QRect& rect, bool notify);
    void relayoutKeepingAnchor();
    void applyExcludeFromCapture();

    QRect m_selectionRect = QRect(0, 0, -1, -1);
    RecorderCameraLayout m_layout;
    QImage m_cameraFrame;
    bool m_unavailable = false;
    std::function<void()> m_layoutChangedHandler;
};
