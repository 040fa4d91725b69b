#pragma once

#include <QList>
#include <QMetaType>
#include <QRect>
#include <QRectF>
#include <QString>

// One recognised line: its box in pixels of the recognised image (it may reach past the image's
// edges), its trimmed text and its confidence (recognition stores 1.0).
struct OcrLine {
    QRectF box;
    QString text;
    float score = 0.0f;
};

// The outcome of one recognition. ready is false when no recognition ran (runtime or models not
// available); error is a user-visible text. A result never carries both an error and lines.
struct OcrResult {
    QList<OcrLine> lines;
    QString error;
    bool ready = false;

    QString joinedText() const;
};

// Reading order, block by block: windows side by side (tiled edge to edge, in a grid, of unequal
// heights or with staggered tops: columns many lines wide, each under a row of its own, running
// beside each other) come out window by window, left to right, even when their rows line up;
// lines side by side in separate blocks (windows, panes, a file list beside a page: they run
// beside each other but not on shared rows) come out block after block, left to right; bands divided by a blank of at least 8 px top to bottom. Inside a block,
// lines whose vertical centres lie within max(8, half the smaller height) of each other share a
// row and go left to right; rows go top to bottom.
QList<OcrLine> sortOcrLines(QList<OcrLine> lines);

// Reading order window by window, when the windows the picture shows are known (a capture of the
// desktop): windows are the visible parts of the windows in pixels of the picture, topmost first,
// and a line belongs to the first that holds its centre. Windows side by side read left to right,
// others top to bottom; inside a window the lines read as above. Text on the desktop outside
// every window reads first when it stands above all of them, else last. No windows: as above.
QList<OcrLine> sortOcrLines(QList<OcrLine> lines, const QList<QRect>& windows);

// The lines' trimmed texts, blank ones left out, one line feed between neighbours.
QString joinOcrLines(const QList<OcrLine>& lines);

Q_DECLARE_METATYPE(OcrLine)
Q_DECLARE_METATYPE(OcrResult)
