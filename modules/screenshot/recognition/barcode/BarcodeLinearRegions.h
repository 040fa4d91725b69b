#pragma once

#include "BarcodeScratch.h"

#include <opencv2/core.hpp>

#include <vector>

// Where a picture looks like a linear barcode, and that area cut out upright. The working
// pictures are kept between calls (BarcodeScratch); one object serves one thread at a time.
class BarcodeLinearRegions
{
public:
    // Areas dense with parallel edges (bars), as turned rectangles whose width runs across the
    // bars, largest first. Text has edges in every direction and is left out; a picture without
    // such an area gives none. grey is 8-bit, one channel.
    std::vector<cv::RotatedRect> find(const cv::Mat& grey, int maxRegions);

    // The region cut out of grey and turned so that its bars stand upright, with a quiet margin,
    // and scaled by `scale`; transform receives the 2x3 matrix taking grey's coordinates to the
    // cut's. The cut lives in kept storage: valid until the next call.
    cv::Mat uprightCut(const cv::Mat& grey, const cv::RotatedRect& region, double scale, cv::Mat* transform);

private:
    BarcodeScratch m_small;
    BarcodeScratch m_gx;
    BarcodeScratch m_gy;
    BarcodeScratch m_gxy;
    BarcodeScratch m_density;
    BarcodeScratch m_mask;
    BarcodeScratch m_cut;
};
