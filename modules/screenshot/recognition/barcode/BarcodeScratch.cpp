/*
 * Sizes each request in bytes and lays an OpenCV header over one kept block.
 */
#include "BarcodeScratch.h"

#include <algorithm>
#include <climits>

cv::Mat BarcodeScratch::take(int rows, int cols, int type)
{
    const size_t bytes = size_t(std::max(rows, 0)) * size_t(std::max(cols, 0)) * CV_ELEM_SIZE(type);
    if (bytes == 0)
        return cv::Mat(std::max(rows, 0), std::max(cols, 0), type);
    if (m_storage.empty() || m_storage.total() < bytes)
        m_storage.create(1, int(std::min<size_t>(bytes, size_t(INT_MAX))), CV_8U);
    if (m_storage.total() < bytes) // beyond what one block can hold: a picture of its own
        return cv::Mat(rows, cols, type);
    // Borrows the block without owning it: a later take() may overwrite or free these pixels.
    return cv::Mat(rows, cols, type, m_storage.data);
}
