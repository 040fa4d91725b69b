#pragma once

#include "OcrResult.h"

#include <QList>
#include <QRect>

#include <opencv2/core.hpp>

// A selection drawn tight on its text, its edge on the first ink row or column or a pixel off it,
// leaves the lines at that edge no ground: the detector marks a line in the picture's corner
// weakly and cut short, and its crop starts on the first letter's stroke. Read a second time
// within ground of its own beyond each side where text's ink comes that close, the
// lines at those edges read as a looser selection of the same text reads them; on the right, a
// line ending on the edge keeps its last letters. Above and below, only an edge that ends whole
// letters (their tops, their baseline) takes ground: a selection cutting through the middles of a
// line's letters leaves that line out, and given room its halves of letters would read as
// letters. Left and right, lines end raggedly and a cut one is read as it is. The ground beyond an
// edge carries on what that edge shows, run by run (a page, a gutter beside it); ink on the edge
// gives way to the ground beside it. A side that a window's border runs along, or where only a
// title bar's or a bar's own shades come to the edge, holds no cut text: a whole window's grab
// reads as it is, as do a selection with ground all round and a picture detected in tiles (a
// whole screen, whose edges are the screen's).
class OcrSelectionGround
{
public:
    // Rows and columns of ground added beyond a side that needs it.
    static constexpr int kMargin = 8;

    explicit OcrSelectionGround(const cv::Mat& bgr);

    // Whether any side took ground: only then is picture() read as well.
    bool grounded() const { return m_picture.cols != m_selection.width() || m_picture.rows != m_selection.height(); }
    // The picture to read for the lines at the sides that took ground: the selection within it.
    const cv::Mat& picture() const { return m_picture; }
    // Rectangles in pixels of the selection (windows a capture knows), in pixels of picture(): a
    // side on the selection's edge runs on to the picture's, as the window it cut does, so that
    // no line is cut at the selection's edge again.
    QList<QRect> toPicture(const QList<QRect>& rects) const;
    // Lines read in picture(), their boxes in pixels of the selection and within it.
    QList<OcrLine> toSelection(QList<OcrLine> lines) const;
    // The selection's lines as read without ground (plain), but for those within a line's height
    // of a side that took ground, matched by place with picture()'s reading of them (grounded, in
    // pixels of the selection): there the grounded reading is kept where the model is surer of it
    // or it reads whole what plain read a piece of, and a line only it finds is kept where the
    // model is sure of it. Both scored with the model's confidence. Ground changes the picture the
    // detector sees: lines away from the sides it was added for may read worse within it, and so
    // may the line at the edge, where the ground carries a baseline on into the descenders' room.
    QList<OcrLine> withEdgeLines(const QList<OcrLine>& plain, const QList<OcrLine>& grounded) const;

private:
    // Whether box, in pixels of the selection, lies within its own height of a side that took ground.
    bool atGroundedSide(const QRectF& box) const;

    cv::Mat m_picture;
    QRect m_selection; // in pixels of picture()
};
