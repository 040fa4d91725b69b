#pragma once

#include <QPoint>
#include <QRect>
#include <QRegion>

#include <functional>
#include <memory>

// A window that takes pointer input over its area and draws nothing: on X11 an InputOnly
// window, which a desktop without a compositor cannot show as black (a translucent window
// would be). Positions are global logical pixels. `create` returns null off X11.
class InputOnlyWindow
{
public:
    struct Handlers {
        std::function<void(const QPoint& global, Qt::MouseButton button)> press;
        std::function<void(const QPoint& global, Qt::MouseButton button)> release;
        std::function<void(const QPoint& global, Qt::MouseButtons buttons)> move;
        std::function<void(const QPoint& global)> enter;
        std::function<void()> leave;
    };

    virtual ~InputOnlyWindow() = default;

    virtual void setGeometry(const QRect& global) = 0;
    virtual QRect geometry() const = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual bool isVisible() const = 0;
    virtual void raise() = 0;
    // Limits input to a region in window coordinates; an empty region means the whole window.
    virtual void setInputRegion(const QRegion& local) = 0;
    virtual void setCursorShape(Qt::CursorShape shape) = 0;
    virtual void unsetCursor() = 0;
    // Ends a pointer grab that this window holds (the implicit one of a pressed button included).
    virtual void releasePointer() = 0;

    static std::unique_ptr<InputOnlyWindow> create(Handlers handlers);
};
