#pragma once

#include "support/ScreenTextPicture.h"

#include <QList>
#include <QRect>
#include <QString>

// Whole-screen captures drawn in code (ScreenTextPicture), each with its lines and their boxes in
// a reader's order: full-screen terminals (DejaVu Sans Mono and the bitmap font misc-fixed 6x13),
// editors with a file list, a page of mixed Chinese and English, and desktops with several
// windows, light and dark, 12 to 16 px text, at 1920 x 1080 and 2560 x 1440; terminals in the other
// X core fonts (6x13bold, 7x13, 7x14, 8x13, 9x15, 10x20), and two or three terminals side by side
// with their title bars and rows at one height, with and without the windows known; terminals
// tiled edge to edge (three short ones, a 2x2 grid, columns of unequal height, staggered tops) with
// thin dark frames and decorated title bars, read with and without the windows known and scored
// window by window; pages of numbers as plain text writes them (thousands separators, decimal
// points and commas, dates, times, versions, addresses) in UI, code and bitmap fonts; source code
// in every core font, light and reversed. The same set
// comes out on every run.
struct OcrWholeScreenSample {
    QString name; // e.g. "xterm-6x13-light-1920"
    QString kind; // "terminal", "xterm", "editor", "mixed", "desktop", "numbers", "code"
    QImage image;
    QList<ScreenTextPicture::Line> lines;
    // A selection of the kind a user drags over part of the screen (920 x 500), holding whole
    // lines, to read the same text small.
    QRect crop;
    // The windows the capture knows, topmost first (empty: read from the picture alone).
    QList<QRect> windows;
    // The windows drawn, topmost first, whether the reading knows them or not: edge-to-edge tiles
    // are scored window by window. Empty for the other pictures.
    QList<QRect> scoredWindows;
};

class OcrWholeScreenSet
{
public:
    // Samples whose fonts are not installed are left out, with a note on stderr.
    static QList<OcrWholeScreenSample> build();
};
