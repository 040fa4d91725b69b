#pragma once

#include "support/ScreenTextPicture.h"

#include <QImage>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>

// One screen of the matrix: a real program's window grabbed from the X server, with the lines it
// shows (the title bars' too), each with the kind of text it belongs to.
struct OcrMatrixCell {
    QString program; // "xterm", "mousepad", "viewer"
    QString font;    // "6x13", "DejaVu Sans Mono 10", "DejaVu Serif 14px"
    QString theme;   // "light", "dark"
    // The half no rule was tuned on: its fonts and its texts.
    bool heldOut = false;
    QImage screen;
    QList<QRect> frames; // every window's frame, topmost first
    QRect client;        // the window read: its own area inside the frame
    QList<ScreenTextPicture::Line> lines;
    QStringList kinds; // per line: "title", "menu", "listing", "code", "traceback", "diff", "prose"
};

// The matrix of real programs the recognition is measured on, screen by screen: xterm in ten X
// core fonts and in DejaVu Sans Mono, Liberation Mono and Noto Mono at 9 to 12 pt, light and
// dark (Noto Mono where installed), each window showing a listing, code with marks, a Python traceback, a unified diff and
// prose with numbers in both thousands styles; mousepad with prose and code in DejaVu Sans 11 px
// light on dark and DejaVu Serif 14 px dark on light; an image viewer showing a saved capture of
// tiled terminals; a few terminals on a whole 8K screen. Fonts alternate between the two halves
// in the order listed, and each half reads its own texts: the held-out half shares neither fonts
// nor texts with the tuned one. Light and dark come in both.
class OcrRealMatrixSet
{
public:
    struct Options {
        bool screen8k = true;
        bool viewer = true;
        QString only; // cells whose font holds this text
    };
    // Each cell as soon as its screen is grabbed (the screens are too many to hold at once);
    // false with the reason when a desktop does not start or a window does not come as drawn.
    static bool forEachCell(const Options& options, const std::function<void(const OcrMatrixCell&)>& visit,
                            QString* error);
};
