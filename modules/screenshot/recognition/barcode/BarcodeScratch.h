#pragma once

#include <opencv2/core.hpp>

// Storage for one working picture that is kept from reading to reading. Freshly allocated memory
// is slow to touch the first time (on some virtual machines a picture of a few hundred kilobytes
// took tens of milliseconds), and the allocator hands large blocks back after every reading; a
// kept block is touched once. It grows to the largest picture asked for and never shrinks.
class BarcodeScratch
{
public:
    // A continuous rows x cols picture of the given type over the kept storage, grown when too
    // small. Its pixels are whatever the last user left.
    cv::Mat take(int rows, int cols, int type);

    // The same size and type as another picture.
    cv::Mat takeLike(const cv::Mat& other) { return take(other.rows, other.cols, other.type()); }

private:
    cv::Mat m_storage;
};
