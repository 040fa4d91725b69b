#pragma once

#include "platform/ScreenGrabber.h"

#include <QMutex>

#include <functional>

// A screen a test sets up: by default a root of 1920x1080 whose pixel at native (x, y) is
// patternPixel(x, y), so a test can tell exactly which pixels a grab returned; or an image the
// test sets.
class FakeScreenGrabber : public ScreenGrabber
{
public:
    explicit FakeScreenGrabber(const QSize& rootSize = QSize(1920, 1080));

    // Red and green are the low bytes of x and y, blue holds their next four bits each, so every
    // pixel of a 4096x4096 root differs from every other.
    static QRgb patternPixel(int x, int y)
    {
        return qRgb(x & 0xff, y & 0xff, ((x >> 8) & 0x0f) << 4 | ((y >> 8) & 0x0f));
    }

    // Back to the pattern, with this root size.
    void setRootSize(const QSize& size);
    // The root becomes this image (its size); a null image returns to the pattern.
    void setImage(const QImage& image);
    // Non-empty: the grabber behaves as unavailable, with this reason.
    void setUnavailableReason(const QString& reason);
    // Called at the start of every grab, on the grabbing thread, outside the fake's lock: lets a
    // test hold a grab in progress.
    void setGrabHook(std::function<void()> hook);

    QString backendName() const override { return QStringLiteral("fake"); }
    QString unavailableReason() const override;
    QSize rootSize() const override;
    QImage grab(const QRect& nativeRect) override;

private:
    mutable QMutex m_mutex;
    QSize m_rootSize;
    QImage m_image; // Format_RGB32; null: the pattern
    QString m_reason;
    std::function<void()> m_hook;
};
