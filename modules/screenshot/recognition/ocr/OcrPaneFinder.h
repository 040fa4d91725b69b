#pragma once

#include <QList>
#include <QRect>
#include <QRectF>

#include <opencv2/core.hpp>

#include <vector>

// The panes a picture shows apart: a window's text area, a page, a terminal, each on a background
// of its own, parted from its neighbours by what the picture draws between them (window frames
// and title bars, a separator line, a change of background). The gaps between text lines say
// nothing here: a listing's columns and three terminals side by side leave the same gaps.
//
// A pane is an area of one flat colour, all of it joined, that text lines stand on, on more than
// one row; a title bar (one row of text on a band of its own) goes with the pane right under it
// that is as wide. An area that holds another pane (the desktop around its windows) is no pane:
// its lines read around the panes, as the desktop's do around the windows a capture knows.
class OcrPaneFinder
{
public:
    explicit OcrPaneFinder(const cv::Mat& bgr);

    // The panes that hold these text boxes (pixels of the picture), smallest first; nothing when
    // the picture shows none apart.
    QList<QRect> panes(const QList<QRectF>& boxes) const;

    // The panes the known windows show inside them (a viewer, a remote desktop or a virtual
    // machine showing windows of its own), each window's found in its own part of the picture with
    // the boxes whose middle lies there, where a window shows two or more (one is the window's own
    // text area); pixels of the picture, smallest first.
    static QList<QRect> panesInWindows(const cv::Mat& bgr, const QList<QRect>& windows, const QList<QRectF>& boxes);

private:
    // A row's run of pixels of one colour, and the area of one colour it belongs to.
    struct Run {
        int x0;
        int x1; // past the end
        quint32 colour;
        int area;
    };
    struct Area {
        QRect bounds;
    };

    int root(int run) const;
    // The area most of the pixels in a box's middle belong to: the background its text stands on.
    int backgroundOf(const QRectF& box) const;

    int m_width = 0;
    int m_height = 0;
    std::vector<Run> m_runs;
    std::vector<int> m_rowStart; // first run of each row, and one past the last row's
    mutable std::vector<int> m_parent;
    std::vector<Area> m_areas; // by root run
};
