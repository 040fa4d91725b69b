/*
 * Turns a handle and an item's rotation into one of eight cursor slots and renders that slot on
 * first request. Later requests for the slot return the stored cursor, so the image is loaded at
 * most once per cache object.
 */
#include "RotateCursorCache.h"

#include <QDebug>
#include <QPainter>

#include <cmath>

RotateCursorCache::RotateCursorCache(const QString& sourcePath)
    : m_sourcePath(sourcePath)
{
}

int RotateCursorCache::slotFor(int handle, double angle)
{
    const int step = qBound(0, handle, 7) - 1;
    if (!std::isfinite(angle))
        angle = 0.0;
    // fmod keeps the sign and the fraction, so rounding halves away from zero gives the same turn
    // as on the unreduced value, and a huge angle cannot overflow the conversion.
    const double x = std::fmod((step * 45 + 270 + angle) / 45.0, 8.0);
    const long r = std::lround(x);
    // Rounding yields -8 to 8, folded here into 0 to 7: 7.6 rounds to 8 and becomes 0, while
    // handle 0 at -270 degrees gives -1 and becomes 7.
    return static_cast<int>(((r % 8) + 8) % 8);
}

QCursor RotateCursorCache::cursor(int handle, double angle)
{
    const int index = slotFor(handle, angle);
    if (m_ready[index])
        return m_cursors[index];

    if (!m_sourceLoaded)
        loadSource();
    if (m_source.isNull())
        return QCursor(Qt::ArrowCursor);

    const int side = qMax(m_source.width(), m_source.height());
    QPixmap canvas(side, side);
    canvas.setDevicePixelRatio(1.0);
    canvas.fill(Qt::transparent);
    {
        // The inner scope ends painting before the canvas is handed to the cursor.
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.translate(side / 2.0, side / 2.0);
        painter.rotate(index * 45.0);
        painter.translate(-side / 2.0, -side / 2.0);
        painter.drawPixmap((side - m_source.width()) / 2, (side - m_source.height()) / 2, m_source);
    }
    m_cursors[index] = QCursor(canvas, side / 2, side / 2);
    m_ready[index] = true;
    return m_cursors[index];
}

void RotateCursorCache::loadSource()
{
    // Set before the attempt, so a missing image is not read and warned about again on every call.
    m_sourceLoaded = true;
    QPixmap pixmap(m_sourcePath);
    if (pixmap.isNull()) {
        qWarning() << "[Screenshot] screenshotRotateCursor: cursor-rotate-90 asset missing";
        return;
    }
    pixmap.setDevicePixelRatio(1.0);
    if (pixmap.size() != QSize(kSourceSide, kSourceSide)) {
        // Keeping the ratio can leave one side shorter, 72x36 becoming 36x18; cursor() centres it
        // on a square.
        pixmap = pixmap.scaled(kSourceSide, kSourceSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        pixmap.setDevicePixelRatio(1.0);
    }
    qDebug() << "[Screenshot] screenshotRotateCursor loaded" << pixmap.size() << "dpr" << pixmap.devicePixelRatio();
    m_source = pixmap;
}
