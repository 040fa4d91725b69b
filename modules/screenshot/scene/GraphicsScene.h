#pragma once

#include <corelith/EventHandler.h>

#include <QGraphicsScene>
#include <QImage>
#include <QPixmap>
#include <QRect>

#include <functional>

class AppEventBus;
class ScreenDetectServiceInterface;

// The scene of one capture session: the frozen desktop under a shade, the selection and what
// is drawn on it. It reports to the shell only through its signals and the session-end handler.
class GraphicsScene : public QGraphicsScene, public EventHandler
{
    Q_OBJECT
public:
    GraphicsScene(AppEventBus* bus, ScreenDetectServiceInterface* detect, QObject* parent = nullptr);
    ~GraphicsScene() override;

    void setSessionEndHandler(std::function<void()> handler);
    void setCurrentCaptureSource(const QString& source);
    QString currentCaptureSource() const;

    // Freezes every screen into the desktop image; returns the union of the screen geometries.
    QRect captureDesktop();
    void finishCaptureViewSetup();
    void requestEndCaptureSession();
    void prepareForSessionDestroy();
    void detachFromCaptureOverlay();
    // Starts the session with this rectangle selected (scene coordinates).
    void applyPresetSelectionRect(const QRectF& rect, bool lockAspectRatio);

    void handleEvent(const Event& event) override;

signals:
    void screenshotCompleted(const QString& source, const QString& exportAction, const QString& outputPath);
    void ocrWindowRequested(const QPixmap& pixmap);
    void tableWindowRequested(const QPixmap& pixmap);
    void formulaWindowRequested(const QPixmap& pixmap);
    void barcodeWindowRequested(const QPixmap& pixmap);
    void pinWindowRequested(const QPixmap& pixmap, const QRect& globalRect);
    void imageEditWindowRequested();

private:
    std::function<void()> m_sessionEndHandler;
    QString m_captureSource;
};
