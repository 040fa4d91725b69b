#pragma once

#include <QPoint>
#include <QRect>

// Where the n-th open result window of a kind goes: 32 pixels right and down per window before
// it, from the place it chose for itself, but never past the right or bottom edge of the
// screen's available area, so that its title bar and bottom bar stay on the screen.
class ResultWindowCascade
{
public:
    static constexpr int kStep = 32;

    // frame: the window's frame where it placed itself; index: how many of its kind opened
    // before it. An empty area limits nothing.
    static QPoint place(const QRect& frame, int index, const QRect& available);
};
