/*
 * Serves grabs from a set image or, without one, from the computed pattern, clipped to the root.
 * Setters and grabs may run on different threads, so the mutex guards all the state.
 */
#include "platform/fake/FakeScreenGrabber.h"

#include <QMutexLocker>

FakeScreenGrabber::FakeScreenGrabber(const QSize& rootSize) : m_rootSize(rootSize) {}

void FakeScreenGrabber::setRootSize(const QSize& size)
{
    QMutexLocker lock(&m_mutex);
    m_rootSize = size;
    m_image = QImage();
}

void FakeScreenGrabber::setImage(const QImage& image)
{
    QMutexLocker lock(&m_mutex);
    // Converted once here, so grabs of an image and of the pattern have the same pixel format.
    m_image = image.isNull() ? QImage() : image.convertToFormat(QImage::Format_RGB32);
    if (!m_image.isNull())
        m_rootSize = m_image.size();
}

void FakeScreenGrabber::setUnavailableReason(const QString& reason)
{
    QMutexLocker lock(&m_mutex);
    m_reason = reason;
}

void FakeScreenGrabber::setGrabHook(std::function<void()> hook)
{
    QMutexLocker lock(&m_mutex);
    m_hook = std::move(hook);
}

QString FakeScreenGrabber::unavailableReason() const
{
    QMutexLocker lock(&m_mutex);
    return m_reason;
}

QSize FakeScreenGrabber::rootSize() const
{
    QMutexLocker lock(&m_mutex);
    return m_reason.isEmpty() ? m_rootSize : QSize();
}

QImage FakeScreenGrabber::grab(const QRect& nativeRect)
{
    std::function<void()> hook;
    {
        QMutexLocker lock(&m_mutex);
        // Copied under the lock but run outside it, so the hook may block or call the setters;
        // what it changes counts for this grab, as the state is read afterwards.
        hook = m_hook;
    }
    if (hook)
        hook();

    QMutexLocker lock(&m_mutex);
    if (!m_reason.isEmpty())
        return {};
    // The result may be smaller than asked: 20x5 at (-10, 0) yields 10x5 at (0, 0).
    const QRect rect = nativeRect.intersected(QRect(QPoint(0, 0), m_rootSize));
    if (rect.isEmpty())
        return {};
    if (!m_image.isNull())
        return m_image.copy(rect);
    QImage image(rect.size(), QImage::Format_RGB32);
    for (int y = 0; y < rect.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < rect.width(); ++x)
            line[x] = patternPixel(rect.x() + x, rect.y() + y);
    }
    return image;
}
