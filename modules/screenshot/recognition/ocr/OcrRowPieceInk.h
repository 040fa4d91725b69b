#pragma once

#include <QRectF>

#include <opencv2/core.hpp>

// A terminal's row in a smoothed monospace face (DejaVu Sans Mono, Liberation Mono) that the
// detector cut at a word space: the blank of one space is a cell and the bearings beside it, which
// after a colon or before an "l" is half a cell more; the detector's box height says nothing of
// it (it changes with the scale a picture is detected at). The two pieces are one line when their
// ink starts on one row and stands on one baseline, and one blank, inked nowhere, lies between
// them no wider than kOcrRowPieceSpace times the height from that top to that baseline, nor more
// than kOcrRowPieceWordSlack times that height wider than the widest blank inside either piece
// (its own word space). A cell is 0.8 to 0.9 of that height in these faces: one space, even
// after a colon, stays under both; columns set two spaces apart (two cells and more) stay over.
constexpr double kOcrRowPieceSpace = 1.45;
constexpr double kOcrRowPieceWordSlack = 0.3;
// How far apart, in pixels, the two pieces' tops and baselines may be on one row.
constexpr int kOcrRowPieceLevel = 1;
// A row of ink holding at least kOcrRowPieceBaseShare of a piece's fullest row is above its
// baseline; descenders below hold far less.
constexpr double kOcrRowPieceBaseShare = 0.4;

// left: the piece that starts further left; both in the picture's pixels.
bool ocrRowPiecesOneSpaceApart(const cv::Mat& bgr, const QRectF& left, const QRectF& right);
