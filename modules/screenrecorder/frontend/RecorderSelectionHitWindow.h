#pragma once

#include <QRegion>
#include <QWidget>

#include <memory>

class InputOnlyWindow;
class RecorderOverlayWidget;

// The window over the selection plus a 20-pixel margin through which the user moves and resizes
// an editable recording selection; the overlay itself never takes input. It turns pointer input
// into the overlay's hit calls with global positions and lets nothing through to the windows
// underneath. Drawn at alpha 1 where a compositor makes that invisible; on an X11 desktop
// without one it is an input-only window (a translucent one would show black there), kept in
// step with this widget, which then never appears on screen itself.
class RecorderSelectionHitWindow : public QWidget
{
public:
    explicit RecorderSelectionHitWindow(RecorderOverlayWidget* overlay);
    // For tests: choose the backing instead of asking the display.
    RecorderSelectionHitWindow(RecorderOverlayWidget* overlay, bool inputOnly);
    ~RecorderSelectionHitWindow() override;

    void clearOverlay() { m_overlay = nullptr; }
    bool usesInputOnlyWindow() const { return m_inputOnly != nullptr; }
    // Ends the drag's pointer grab, whichever backing holds it.
    void releasePointerGrab();
    bool holdsPointerGrab() const;
    void takePointerGrab();
    // Where the window takes input, in its own coordinates; elsewhere clicks reach what is below.
    void setInputRegion(const QRegion& local);
    QRegion inputRegion() const { return m_inputRegion; }

    // The handlers of both backings, with global positions.
    void handlePress(const QPoint& global, Qt::MouseButton button);
    void handleRelease(const QPoint& global, Qt::MouseButton button);
    void handleMove(const QPoint& global, Qt::MouseButtons buttons);
    void handleEnter(const QPoint& global);
    void handleLeave();

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool dragActive() const;

    RecorderOverlayWidget* m_overlay = nullptr;
    std::unique_ptr<InputOnlyWindow> m_inputOnly;
    bool m_grabbing = false;
    QRegion m_inputRegion;
};
