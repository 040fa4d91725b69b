/*
 * Caps a window's preferred size to a share of the screen area found from the pointer.
 */
#include "WindowOpeningSize.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

QSize WindowOpeningSize::fitting(const QSize& preferred, const QSize& minimum, const QRect& available)
{
    if (available.isEmpty())
        return preferred;
    const QSize room(available.width() * 9 / 10, available.height() * 9 / 10);
    // The minimum comes last so it wins: preferred 1200, available 1000, minimum 950 gives 900,
    // then 950.
    return preferred.boundedTo(room).expandedTo(minimum);
}

QRect WindowOpeningSize::availableAreaUnderPointer()
{
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}
