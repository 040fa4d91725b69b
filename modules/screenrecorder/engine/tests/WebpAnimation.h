#pragma once

#include <QSize>
#include <QString>

// The RIFF chunks of an animated WebP: VP8X with the canvas, ANIM with the loop count, one ANMF
// per frame. FFmpeg here has no demuxer for animated WebP, so the tests read the chunks.
struct WebpAnimation
{
    QSize canvas;
    int loopCount = -1;
    int frames = 0;
    int durationMs = 0; // the frames' durations summed

    static WebpAnimation read(const QString& path);
};
