#pragma once

#include "OcrWholeScreenSet.h"

#include <QList>
#include <QString>

// Whole screens of real programs, grabbed at benchmark time from xterm windows under openbox on a
// private X server (RealProgramDesktop), with texts nobody here wrote: package, disk and process
// listings (dpkg -l, df -h, ps) in core and FreeType fonts, light and dark; a manual page, a licence
// and a library header; three short terminals tiled edge to edge. Each screen comes twice: with
// the windows a capture of the desktop knows (kind "real-…"), and from the picture alone, as a pin
// or an opened file reads it (kind "real-…-nowin"); tiles also cut to their frames, as a pin of
// the windows alone reads them (kind "real-tiled-cut-nowin"). Tiles are scored window by window.
class OcrRealScreenSet
{
public:
    // Nothing (with a note on stderr) when xterm or the X server cannot start; a screen whose
    // program does not show the lines as drawn (the editor's rows of ink against its lines)
    // stops the benchmark with the reason.
    static QList<OcrWholeScreenSample> build();
};
