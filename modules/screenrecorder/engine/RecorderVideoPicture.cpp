/*
 * Moves a picture's frame from owner to owner; the source is left null, so its destructor frees
 * nothing.
 */
#include "RecorderVideoPicture.h"

#include "RecorderFfmpegApi.h"

#include <utility>

RecorderVideoPicture::RecorderVideoPicture(AVFrame* frame)
    : m_frame(frame)
{
}

RecorderVideoPicture::~RecorderVideoPicture()
{
    if (m_frame)
        RecorderFfmpegApi::instance()->av_frame_free(&m_frame);
}

RecorderVideoPicture::RecorderVideoPicture(RecorderVideoPicture&& other) noexcept
    : m_frame(std::exchange(other.m_frame, nullptr))
{
}

RecorderVideoPicture& RecorderVideoPicture::operator=(RecorderVideoPicture&& other) noexcept
{
    if (this != &other) {
        // The local takes the old frame and frees it when this block ends.
        RecorderVideoPicture old(std::move(*this));
        m_frame = std::exchange(other.m_frame, nullptr);
    }
    return *this;
}
