#pragma once

#include "RecorderInputHintSnapshot.h"

#include <QObject>

#include <functional>
#include <memory>

class RecorderInputDevice;

// Collects the raw material of the recording's input hints by polling the global input state
// every 16 ms: a short cursor trail, click ripples, the caption of the keys held and the cursor
// picture. Entries expire after fixed lifetimes. Lives on the GUI thread; snapshot(),
// isActive() and isPaused() may be called from any thread.
class RecorderInputHintEngine : public QObject
{
    Q_OBJECT

public:
    explicit RecorderInputHintEngine(QObject* parent = nullptr);
    // A device and a clock (epoch milliseconds) of the caller's choice.
    RecorderInputHintEngine(std::unique_ptr<RecorderInputDevice> device, std::function<qint64()> clock,
                            QObject* parent = nullptr);
    ~RecorderInputHintEngine() override;

    void start();
    void stop();
    void setPaused(bool paused);
    bool isActive() const;
    bool isPaused() const;
    RecorderInputHintSnapshot snapshot(qint64 nowMs) const;

    void injectMouseMove(const QPoint& pos, qint64 nowMs);
    void injectClick(const QPoint& pos, Qt::MouseButton button, qint64 nowMs);
    void injectKey(Qt::Key key, Qt::KeyboardModifiers modifiers, bool pressed, qint64 nowMs);

    void installHooks();
    void uninstallHooks();
    void activateWithoutHooks();

    // Virtual-key code (8..254) to the key the caption names; Key_unknown for codes it does not name.
    static Qt::Key qtKeyFromVk(int vk);

    static constexpr int kPollIntervalMs = 16;
    static constexpr int kTrailLifetimeMs = 400;
    static constexpr int kMaxTrailPoints = 48;
    static constexpr int kRippleLifetimeMs = 400;
    static constexpr int kMaxRipples = 8;
    static constexpr int kKeyTextLifetimeMs = 1200;

private:
    struct State;

    bool hasState(const char* operation) const;
    void ensurePollTimer();
    void pollInputs();
    void seedWinInputBaseline();
    void pollWinButtonsAndKeys(const QPoint& pos, qint64 nowMs);
    void recordMouseMove(const QPoint& pos, qint64 nowMs);
    void recordClick(const QPoint& pos, Qt::MouseButton button, qint64 nowMs);
    void recordKey(Qt::Key key, Qt::KeyboardModifiers modifiers, bool pressed, qint64 nowMs);
    QString composeKeyText() const;
    void pruneLocked(qint64 nowMs) const;
    void refreshCursorShape();
    void refreshFallbackCursor(const QPoint& pos);

    std::unique_ptr<State> d;
};
