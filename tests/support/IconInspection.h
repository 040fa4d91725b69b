#pragma once

#include <QColor>
#include <QImage>

// What a person sees of an icon image: how much is drawn, in which colour, and whether the
// background around it is see-through.
struct IconInspection
{
    int inkPixels = 0;         // pixels at least half opaque
    int clearPixels = 0;       // fully transparent pixels
    QColor dominantInk;        // most frequent colour among fully opaque pixels (invalid if none)
    bool clearCorners = false; // all four corner pixels fully transparent

    static IconInspection inspect(const QImage& image);
};
