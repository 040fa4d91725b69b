#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>

class RecorderInputHintEngine;

// The always-on-top window over the desktop while a recording is set up, counted down, runs
// or is paused: it dims everything but the selection (a clear hole), frames the hole with a
// border in the recorder's state colour and shows the countdown. It never takes input. On X11
// nothing can be excluded from a screen grab, so the window's shape leaves the hole out
// entirely: nothing of the overlay reaches the recorded pixels. Without a compositor a
// translucent shade would paint black, so only the border frame is shown.
class RecorderOverlayWidget : public QWidget
{
    Q_OBJECT
public:
    enum BorderVisualState { Selection = 0, Recording = 1, Paused = 2 };

    explicit RecorderOverlayWidget(QWidget* parent = nullptr);
    // For tests: decide the look instead of asking the display.
    RecorderOverlayWidget(bool compositing, QWidget* parent);

    void setSelectionRectChangedHandler(std::function<void(const QRect&)> handler);
    void setSelectionRectGlobal(const QRect& rect);
    QRect selectionRectGlobal() const { return m_selectionRectGlobal; }
    void setCountdownValue(int value);
    int countdownValue() const { return m_countdownValue; }
    void setBorderVisualState(BorderVisualState state);
    BorderVisualState borderVisualState() const { return m_borderVisualState; }
    void setHandlesVisible(bool visible);
    bool handlesVisible() const { return m_handlesVisible; }
    void setInputTransparent(bool transparent);
    bool isInputTransparent() const { return m_inputTransparent; }
    void setInputHintEngine(RecorderInputHintEngine* engine);
    void setInputHintPaintOptions(bool mouse, bool keyboard);
    bool isCompositing() const { return m_compositing; }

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

private:
    void updateShape();

    bool m_compositing = false;
    QPointer<RecorderInputHintEngine> m_inputHintEngine;
    bool m_showMouseHints = false;
    bool m_showKeyboardHints = false;
    std::function<void(const QRect&)> m_selectionRectChangedHandler;
    bool m_inputTransparent = true;
    QRect m_selectionRectGlobal;
    int m_countdownValue = 0;
    bool m_handlesVisible = false;
    BorderVisualState m_borderVisualState = Selection;
};
