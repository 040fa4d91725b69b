#pragma once

#include <QList>
#include <QRegion>
#include <QRect>
#include <QWidget>

#include <functional>

class RecorderSelectionHitWindow;
class RecorderSelectionHud;

// The always-on-top window over the desktop while a recording is set up, counted down, runs
// or is paused: it dims everything but the selection (a clear hole), frames the hole with a
// border in the recorder's state colour, draws the handles while the selection is editable and
// shows the countdown. It never takes input: the selection is edited through its hit window,
// and its HUD shows the size and the aspect presets. On X11
// nothing can be excluded from a screen grab, so the window's shape leaves the hole out
// entirely: nothing of the overlay reaches the recorded pixels. Without a compositor a
// translucent shade would paint black, so only the border frame is shown.
class RecorderOverlayWidget : public QWidget
{
    Q_OBJECT
public:
    enum BorderVisualState { Selection = 0, Recording = 1, Paused = 2 };
    enum Handle {
        None = -1,
        TopLeft = 0,
        Top = 1,
        TopRight = 2,
        Right = 3,
        BottomRight = 4,
        Bottom = 5,
        BottomLeft = 6,
        Left = 7,
        Move = 8
    };

    explicit RecorderOverlayWidget(QWidget* parent = nullptr);
    // For tests: decide the look instead of asking the display.
    RecorderOverlayWidget(bool compositing, QWidget* parent);
    ~RecorderOverlayWidget() override;

    void setSelectionRectChangedHandler(std::function<void(const QRect&)> handler);
    void setSelectionRectGlobal(const QRect& rect);
    void commitRectChange(QRect rect);
    QRect selectionRectGlobal() const { return m_selectionRectGlobal; }
    void setCountdownValue(int value);
    int countdownValue() const { return m_countdownValue; }
    void setBorderVisualState(BorderVisualState state);
    BorderVisualState borderVisualState() const { return m_borderVisualState; }
    void setHandlesVisible(bool visible);
    bool handlesVisible() const { return m_handlesVisible; }
    void setInputTransparent(bool transparent);
    bool isInputTransparent() const { return m_inputTransparent; }
    bool isCompositing() const { return m_compositing; }

    // Selection editing through the hit window (global positions).
    bool shouldDrawOuterBorder() const;
    QRect interactionBubbleGlobal() const;
    // Windows of ours that lie over the bubble (the tool bar, the camera window) keep their
    // clicks: the hit window takes input only where none of them is.
    void setInputExclusionRectsGlobal(const QList<QRect>& rects);
    QRegion hitRegionGlobal() const;
    QRect holeRectWidget() const { return selectionRectLocal(); }
    static QRect desktopUnionRect();
    void clampRectToDesktop(QRect& rect) const;
    // For tests: the desktop to clamp to instead of the screens' union.
    void setDesktopRectForTesting(const QRect& rect) { m_desktopForTesting = rect; }
    QPointF handleCenterGlobal(Handle handle) const;
    QPoint handleCenterWidget(Handle handle) const;
    Handle hitTestGlobal(const QPoint& globalPos) const;
    void hitPressGlobal(const QPoint& globalPos);
    void hitMoveGlobal(const QPoint& globalPos, Qt::MouseButtons buttons);
    void hitReleaseGlobal(const QPoint& globalPos);
    void hitUpdateCursorGlobal(const QPoint& globalPos);
    void applyMove(const QPoint& delta);
    void applyResize(Handle handle, const QPoint& delta);
    void applySelectionAspectPreset(int preset);
    Handle activeHandle() const { return m_activeHandle; }
    bool isSelectionInteractive() const;
    static Qt::CursorShape cursorForHandle(Handle handle);
    RecorderSelectionHitWindow* hitWindow() const { return m_hitWindow; }
    RecorderSelectionHud* selectionHud() const { return m_selectionHud; }

    static QColor borderColor(int state);
    static QString borderToolTip(int state);
    // The part of the window that is drawn, in window coordinates.
    QRegion visibleRegion() const;
    // The selection in window coordinates.
    QRect selectionRectLocal() const;
    QRect countdownDiscRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateShape();
    void syncHitWindow();
    void updateHitWindowRegion();
    void syncSelectionHud();
    QRect desktopRect() const;

    bool m_compositing = false;
    std::function<void(const QRect&)> m_selectionRectChangedHandler;
    bool m_inputTransparent = true;
    QRect m_selectionRectGlobal;
    int m_countdownValue = 0;
    bool m_handlesVisible = false;
    BorderVisualState m_borderVisualState = Selection;
    RecorderSelectionHitWindow* m_hitWindow = nullptr;
    RecorderSelectionHud* m_selectionHud = nullptr;
    Handle m_activeHandle = None;
    QPoint m_lastDragGlobalPos;
    QRect m_desktopForTesting;
    QList<QRect> m_inputExclusionRectsGlobal;
};
