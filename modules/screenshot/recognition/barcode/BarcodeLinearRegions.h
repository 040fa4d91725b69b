#pragma once

#include <opencv2/core.hpp>

#include <vector>

// Where a picture looks like a linear barcode: areas dense with parallel edges (bars), as turned
// rectangles whose width runs across the bars, largest first. Text has edges in every direction
// and is left out; a picture without such an area gives none. grey is 8-bit, one channel.
std::vector<cv::RotatedRect> barcodeLinearRegions(const cv::Mat& grey, int maxRegions);

// The region cut out of grey and turned so that its bars stand upright, with a quiet margin, and
// scaled by `scale`; transform receives the 2x3 matrix taking grey's coordinates to the cut's.
cv::Mat barcodeUprightCut(const cv::Mat& grey, const cv::RotatedRect& region, double scale, cv::Mat* transform);
