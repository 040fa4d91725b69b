#pragma once

#include "E2eImageWindow.h"

// A managed window on the test desktop whose pixels are a known pattern: each pixel differs
// from its neighbours, so a copy that is off by one pixel or scaled shows.
class E2ePatternWindow : public E2eImageWindow
{
public:
    E2ePatternWindow(const QString& display, const QRect& geometry)
        : E2eImageWindow(display, geometry, pattern(geometry.size()), QStringLiteral("pattern"))
    {
    }

    static QImage pattern(const QSize& size)
    {
        QImage image(size, QImage::Format_RGB32);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                image.setPixel(x, y, qRgb((x * 7) & 0xff, (y * 5) & 0xff, ((x + y) * 3) & 0xff));
        return image;
    }
};
